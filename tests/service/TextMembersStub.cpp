// Stand-ins for the service's text members, linked only while their real file is absent.
#include "service/SMSServiceImpl.h"

int CSMSServiceImpl::GetMsgCount(const unsigned short*, int*) { return 0; }
int CSMSServiceImpl::GetTextLength(const unsigned short*, int, bool, bool*) { return 0; }
int CSMSServiceImpl::GetEncodedLength(const unsigned short*, int, bool, bool) { return 0; }
int CSMSServiceImpl::SplitDispatch(const unsigned short*, int, SMS_PARAM*, int) { return 0; }
void CSMSServiceImpl::SplitContent(const unsigned short*, std::vector<SMS_PARAM>&) {}
WString CSMSServiceImpl::GetModuleDirectoryString() { return WString(); }
