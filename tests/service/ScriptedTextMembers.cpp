// The service's text members for tests that choose the parts of a send: SplitContent hands
// out the scripted parts while a script is set, and every member otherwise forwards to the
// text layer as the service's own file does.
#include "ScriptedTextMembers.h"

#include <mutex>

#include "text/ModuleDirectory.h"
#include "text/MsgCount.h"
#include "text/SplitDispatch.h"
#include "text/TextLength.h"
#include "text/TextLengthCounter.h"

namespace {
std::mutex g_mutex;
bool g_scripted = false;
std::vector<SMS_PARAM> g_parts;
}  // namespace

void sendtest::ScriptSplit(const std::vector<SMS_PARAM>& parts) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_scripted = true;
    g_parts = parts;
}

void sendtest::EndSplitScript() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_scripted = false;
    g_parts.clear();
}

int CSMSServiceImpl::GetMsgCount(const unsigned short* text, int* parts) {
    return ::GetMsgCount(text, parts);
}

int CSMSServiceImpl::GetTextLength(const unsigned short* text, int length, bool gsm,
                                   bool* isUcs2) {
    return ::GetTextLength(text, length, gsm, isUcs2);
}

int CSMSServiceImpl::GetEncodedLength(const unsigned short* text, int length, bool gsm,
                                      bool compress) {
    return CTextLengthCounter().GetEncodedLength(text, length, gsm, compress);
}

int CSMSServiceImpl::SplitDispatch(const unsigned short* text, int length, SMS_PARAM* out,
                                   int maxParts) {
    return ::SplitDispatch(text, length, out, maxParts);
}

void CSMSServiceImpl::SplitContent(const unsigned short* text, std::vector<SMS_PARAM>& parts) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_scripted) {
            parts = g_parts;
            return;
        }
    }
    ::SplitContent(text, parts);
}

WString CSMSServiceImpl::GetModuleDirectoryString() { return ::GetModuleDirectoryString(); }
