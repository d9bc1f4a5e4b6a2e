// The service's text members: each forwards to the text layer, which holds the rules.
#include "service/SMSServiceImpl.h"
#include "text/ModuleDirectory.h"
#include "text/MsgCount.h"
#include "text/SplitDispatch.h"
#include "text/TextLength.h"
#include "text/TextLengthCounter.h"

int CSMSServiceImpl::GetMsgCount(const unsigned short* text, int* parts) {
    // The leading :: picks the free function; without it the name would find this member again and
    // the call would recurse without end. The same holds for the other members here that share a
    // name with their target.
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

// Returns no result, so the caller judges by parts: CDeviceSMSImpl::AddRecord passes an empty
// vector and, when there are recipients, answers -1 if it comes back empty or with more than 255
// entries.
void CSMSServiceImpl::SplitContent(const unsigned short* text, std::vector<SMS_PARAM>& parts) {
    ::SplitContent(text, parts);
}

WString CSMSServiceImpl::GetModuleDirectoryString() { return ::GetModuleDirectoryString(); }
