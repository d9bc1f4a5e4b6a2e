/*
 * Carries out the settings getters and setters, most of them as one round trip to the device
 * service. Getters hand a lambda to WithSetting and setters hand one to ModifySetting; both begin
 * in ReadSetting, which finds the service and fills a record on the stack, and both turn a failure
 * or an exception into -1. Receive mode and automatic cleanup bypass the device and are parsed
 * from text in the host's settings. The atomic instance pointer is the one piece of state kept
 * between calls.
 */
#include "model/SMSSettingImpl.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "common/StringFunctions.h"
#include "model/SMSSettingRecord.h"
#include "platform/HostLookup.h"
#include "platform/JThread.h"
#include "platform/QovaString.h"
#include "platform/Trace.h"

namespace {

std::atomic<CSMSSettingImpl*> g_instance{nullptr};

void Log(const char* text) { TraceSrv_Trace(2, "SMSSERVICE", text); }

// The center field as 8-bit text, never read past the field.
std::string CenterText(const SMS_SETTING& setting) {
    // strnlen stops after 21 bytes, so a field filled to its end without a zero gives a
    // 21-character string.
    return std::string(setting.center, strnlen(setting.center, sizeof(setting.center)));
}

// A setting read as a decimal integer; false when absent or empty.
bool ReadIntSetting(const char* section, const char* key, int* out) {
    try {
        const WString value = GetSettingString(W(section), W(key));
        // Leaves *out as it was, so the caller decides what a missing setting means.
        if (value.empty()) return false;
        *out = QOVA_wtoi(value.c_str());
        return true;
    } JTHREAD_CATCH_ALL {
        return false;
    }
}

}  // namespace

CSMSSettingImpl::~CSMSSettingImpl() {}

CSMSSettingImpl* CSMSSettingImpl::instance() {
    CSMSSettingImpl* current = g_instance.load();
    if (current != nullptr) return current;
    CSMSSettingImpl* made = nullptr;
    try {
        made = new CSMSSettingImpl();
    } catch (const std::bad_alloc&) {
        Log("CSMSSettingImpl::instance error");
        // Another thread may have published its object since the load above, so this can still be
        // non-null.
        return g_instance.load();
    }
    // Two first callers at once: the loser's object goes, both get the winner's.
    if (!g_instance.compare_exchange_strong(current, made)) {
        // The failed exchange has stored the winner's pointer in current, which is why current is
        // returned next.
        delete made;
        return current;
    }
    return made;
}

void CSMSSettingImpl::Destroy() {
    // Taking the pointer out before deleting means that two calls at once cannot delete the same
    // object twice.
    CSMSSettingImpl* current = g_instance.exchange(nullptr);
    if (current == nullptr) return;
    try {
        delete current;
    } JTHREAD_CATCH_ALL {
        Log("CSMSSettingImpl::Destroy Error");
    }
}

bool CSMSSettingImpl::ExistsForTest() { return g_instance.load() != nullptr; }

// Does nothing because callers share the object; Destroy ends its life.
void CSMSSettingImpl::Release() {}

int CSMSSettingImpl::GetLastErrorCode() { return 0; }

bool CSMSSettingImpl::ReadSetting(IQuenloService** service, SMS_SETTING* setting) {
    *service = GetQuenloService();
    if (*service == nullptr) return false;
    ClearSettingForRead(setting);
    int error = 0;
    return (*service)->SMSGetSetting(setting, &error);
}

template <typename Use>
int CSMSSettingImpl::WithSetting(Use use) {
    try {
        IQuenloService* service = nullptr;
        SMS_SETTING setting;
        if (!ReadSetting(&service, &setting)) return -1;
        // The lambda's answer becomes the method's result, so a getter can return a length as well
        // as 0.
        return use(setting);
    } JTHREAD_CATCH_ALL {
        return -1;
    }
}

template <typename Change>
int CSMSSettingImpl::ModifySetting(Change change) {
    try {
        IQuenloService* service = nullptr;
        SMS_SETTING setting;
        if (!ReadSetting(&service, &setting)) return -1;
        // Changes only the local copy; the device sees nothing until the write below.
        change(setting);
        int error = 0;
        return service->SMSSetSetting(&setting, &error) ? 0 : -1;
    } JTHREAD_CATCH_ALL {
        return -1;
    }
}

int CSMSSettingImpl::GetSMSCenter(unsigned short* buffer, int size) {
    return WithSetting([buffer, size](const SMS_SETTING& setting) {
        // The length-only answer counts 8-bit bytes, while the answer after a copy counts the
        // 16-bit units placed in the buffer.
        const std::string center = CenterText(setting);
        // A size of 0 or below, or no buffer, asks for the length only.
        if (buffer == nullptr || size <= 0) return static_cast<int>(center.size());
        const WString wide = MultiByteToWide(center, CP_SYSTEM);
        QOVA_wcsncpy(buffer, wide.c_str(), static_cast<unsigned>(size));
        // Ends a text that was cut to fit: with size 8, a 12-digit center leaves 7 digits and the
        // answer is 7.
        buffer[size - 1] = 0;
        return static_cast<int>(QOVA_wcslen(buffer));
    });
}

int CSMSSettingImpl::SetSMSCenter(const unsigned short* number) {
    if (number == nullptr) return -1;
    try {
        // This conversion runs before ModifySetting's own try block, so the method needs its own
        // catch to answer -1.
        const std::string text = WideToMultiByte(number, CP_SYSTEM);
        return ModifySetting([&text](SMS_SETTING& setting) {
            // At most 20 bytes, zero-filled, so the field stays zero-terminated.
            const size_t max = sizeof(setting.center) - 1;
            std::memset(setting.center, 0, sizeof(setting.center));
            // A 25-byte text keeps its first 20 bytes and still answers 0 when the write succeeds.
            std::memcpy(setting.center, text.data(), text.size() < max ? text.size() : max);
        });
    } JTHREAD_CATCH_ALL {
        return -1;
    }
}

int CSMSSettingImpl::GetConfigValue(int* out) {
    return WithSetting([out](const SMS_SETTING& setting) {
        *out = setting.configValue;
        return 0;
    });
}

int CSMSSettingImpl::SetConfigValue(int value) {
    return ModifySetting([value](SMS_SETTING& setting) { setting.configValue = value; });
}

int CSMSSettingImpl::GetReceiveMode(int* out) {
    // The key is looked up exactly as spelled here; another spelling would name a different
    // setting.
    if (ReadIntSetting("SMSSERVICE", "ReceviceMode", out)) return 0;
    // Callers that ignore the answer treat a missing setting as mode 1.
    *out = 1;
    return -1;
}

int CSMSSettingImpl::GetConfigFlag(int* out) {
    return WithSetting([out](const SMS_SETTING& setting) {
        *out = static_cast<int>(setting.configFlag);
        return 0;
    });
}

int CSMSSettingImpl::SetConfigFlag(int flag) {
    // Any nonzero flag is stored as 1, so 5 reads back as 1.
    return ModifySetting(
        [flag](SMS_SETTING& setting) { setting.configFlag = flag != 0 ? 1 : 0; });
}

int CSMSSettingImpl::GetSMSCenterMaxLength(int* out) {
    *out = SMS_SETTING_CENTER_BYTES - 1;
    // Answers 20, the 21-byte field less its zero, without asking the device.
    return 0;
}

int CSMSSettingImpl::GetAutoCleanup(int* out) {
    // Unlike GetReceiveMode, sets no default: on -1 *out is unchanged.
    return ReadIntSetting("CBSSettingPlugin", "AutoCleanup", out) ? 0 : -1;
}

int CSMSSettingImpl::GetSendPriority(int* out) {
    return WithSetting([out](const SMS_SETTING& setting) {
        *out = setting.sendPriority;
        return 0;
    });
}

int CSMSSettingImpl::SetSendPriority(int value) {
    return ModifySetting([value](SMS_SETTING& setting) { setting.sendPriority = value; });
}
