#pragma once
#include <functional>

// One log line: timestamp, level, module, then the text as given. Lines go to the file
// named by $SMS_PLUGIN_TRACE ("-" is stderr; unset: "trace.log" in the user-data
// directory) and are flushed as they are written.
void TraceSrv_Trace(int level, const char* module, const char* text);

// Tests capture lines in-process; an empty sink removes it. The sink runs under the trace
// lock, so it must not log.
using TraceSink = std::function<void(int level, const char* module, const char* text)>;
void TraceSrv_SetSink(TraceSink sink);
