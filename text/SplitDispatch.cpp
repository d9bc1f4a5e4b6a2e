#include "SplitDispatch.h"

#include <memory>
#include <new>

#include "PartFields.h"
#include "SMSSplitter.h"
#include "SplitSettings.h"
#include "platform/HostLookup.h"
#include "platform/JThread.h"
#include "platform/QovaString.h"
#include "platform/Trace.h"

int SplitDispatch(const unsigned short* text, int length, SMS_PARAM* out, int maxParts) {
    if (maxParts < 0) return 0;
    const unsigned max = static_cast<unsigned>(maxParts);
    CSMSSplitter splitter;
    IDeviceInfo* info = GetDeviceInfo();
    // Without the service the text still gets its real parts rather than one empty one.
    const int mode = info != nullptr ? info->GetSystemMode() : 0;
    if (mode != 0 && mode != 2)
        return splitter.SplitWithPageNumber(text, length, out, max, PageSplitLimit());
    if (info != nullptr && IsOperatorSplitBuild())
        return splitter.SplitForOperator(text, length, out, max, 102, false);
    return splitter.SplitStandard(text, length, out, max, true);
}

void SplitContent(const unsigned short* text, std::vector<SMS_PARAM>& parts) {
    try {
        parts.clear();
        if (text == nullptr) return;
        const int length = static_cast<int>(QOVA_wcslen(text));
        if (length == 0) {
            parts.push_back(MakeFreshSmsParam());
            return;
        }
        SMS_PARAM probe = MakeFreshSmsParam();
        const int count = SplitDispatch(text, length, &probe, 0);
        if (count < 1) return;
        std::unique_ptr<SMS_PARAM[]> array;
        try {
            array.reset(new SMS_PARAM[static_cast<size_t>(count)]());
        } catch (const std::bad_alloc&) {
            TraceSrv_Trace(2, "SMSSERVICE", "new SMS_PARAM error");
            return;
        }
        // A second split that disagrees with the count (a setting or the mode changed
        // between the two) hands on only what it wrote, never unwritten parts.
        const int filled = SplitDispatch(text, length, array.get(), count);
        for (int i = 0; i < filled && i < count; ++i) parts.push_back(array[i]);
    } JTHREAD_CATCH_ALL {
        TraceSrv_Trace(2, "SMSSERVICE", "Exception: SplitContent Fail!");
    }
}
