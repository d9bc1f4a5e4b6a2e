#pragma once
#include "platform/WString.h"

// The directory of the loaded plug-in library, ending in '/'; empty when unknown.
WString GetModuleDirectoryString();
