#pragma once
// The process-wide surroundings of the fuzz targets: a private directory for user data,
// settings and database files (removed at exit), the trace sent nowhere unless
// $SMS_PLUGIN_TRACE says otherwise, and a host whose device-information service answers
// a chosen system mode.
#include <cstddef>
#include <string>

#include "platform/HostInterfaces.h"

namespace smsfuzz {

// The private directory, ending in '/'; made at the first call.
const std::string& WorkDir();
// Writes the file whole; aborts when it cannot.
void WriteFile(const std::string& path, const void* data, size_t size);
void WriteFile(const std::string& path, const std::string& text);
// Replaces the settings file at once.
void WriteSettings(const std::string& ini);

// The host's plug-in manager: with the device-information service (answering mode) or
// without it.
void UseDeviceInfo(int mode);
void UseNoDeviceInfo();

}  // namespace smsfuzz
