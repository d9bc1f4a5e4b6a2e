#pragma once
#include "model/ISMSSetting.h"

struct SMS_SETTING;

// The process-wide settings object. It holds no state: each operation works on its own
// copy of the device's settings record, read afresh (a setter writes the whole record
// back with its one field changed), or reads the host's settings store.
class CSMSSettingImpl : public ISMSSetting {
public:
    void Release() override;
    int GetLastErrorCode() override;
    int GetSMSCenter(unsigned short* buffer, int size) override;
    int SetSMSCenter(const unsigned short* number) override;
    int GetConfigValue(int* out) override;
    int SetConfigValue(int value) override;
    int GetReceiveMode(int* out) override;
    int GetConfigFlag(int* out) override;
    int SetConfigFlag(int flag) override;
    int GetSMSCenterMaxLength(int* out) override;
    int GetAutoCleanup(int* out) override;
    int GetSendPriority(int* out) override;
    int SetSendPriority(int value) override;
    virtual ~CSMSSettingImpl();

    CSMSSettingImpl(const CSMSSettingImpl&) = delete;
    CSMSSettingImpl& operator=(const CSMSSettingImpl&) = delete;

    // The single object, made on the first call; callers racing on the first call all get
    // the same one. Null only when it cannot be allocated.
    static CSMSSettingImpl* instance();
    // Deletes the single object; a later instance() makes a new one.
    static void Destroy();
    // Tests only: whether the single object exists now (instance() would not make one).
    static bool ExistsForTest();

private:
    CSMSSettingImpl() = default;
    // Looks the device service up and reads its record into *setting (kind 4, all else
    // zero before the read); false without a service or when the read is refused.
    static bool ReadSetting(IQuenloService** service, SMS_SETTING* setting);
    // Reads the record and answers use(record); -1 when it cannot be read.
    template <typename Use>
    static int WithSetting(Use use);
    // Read, change one field, write the whole record back; -1 when the read or the
    // write fails.
    template <typename Change>
    static int ModifySetting(Change change);
};
