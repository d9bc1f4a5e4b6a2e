/*
 * Forwards the two unmangled entry points to the single object that CSMSPluginImpl keeps.
 */
#include "Exports.h"

#include "SMSPluginImpl.h"

extern "C" IBasePlugin* CreatePlugin() { return CSMSPluginImpl::CreateInstance(); }

extern "C" void ReleasePlugin() { CSMSPluginImpl::ReleaseInstance(); }
