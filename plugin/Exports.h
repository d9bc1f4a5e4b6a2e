#pragma once
#include "platform/HostInterfaces.h"

#if defined(_WIN32)
#define SMS_EXPORT __declspec(dllexport)
#else
#define SMS_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// The single plug-in object, made on the first call; null when it cannot be made.
SMS_EXPORT IBasePlugin* CreatePlugin();
// Deletes the plug-in object; does nothing when there is none.
SMS_EXPORT void ReleasePlugin();
}
