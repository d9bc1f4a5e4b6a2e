#pragma once
#include "platform/HostInterfaces.h"

// The SMS settings as the host sees them. Most operations read the device's settings
// record through the device communication service, and the setters write the whole record
// back with one field changed; the receive mode and the broadcast clean-up come from the
// host's settings store instead. Results are 0 for success and -1 for failure; out
// pointers must be valid. Any thread may call any operation.
class ISMSSetting : public IBaseInterface {
public:
    // Does nothing: the object lives until CSMSSettingImpl::Destroy.
    void Release() override = 0;
    // Always 0.
    int GetLastErrorCode() override = 0;
    // The service-centre number. With size 0 or below, or a null buffer, answers the
    // stored number's length in bytes and copies nothing; otherwise copies it,
    // zero-terminated within size units, and answers the length copied.
    virtual int GetSMSCenter(unsigned short* buffer, int size) = 0;
    // Stores at most the first 20 bytes of the number; -1 also when the device refuses.
    virtual int SetSMSCenter(const unsigned short* number) = 0;
    virtual int GetConfigValue(int* out) = 0;
    // -1 when the device refuses the write.
    virtual int SetConfigValue(int value) = 0;
    // "ReceviceMode": 0 keeps received messages on the device, others move them to the
    // local store. Absent or empty: *out is 1 and the answer -1.
    virtual int GetReceiveMode(int* out) = 0;
    // 0 or 1.
    virtual int GetConfigFlag(int* out) = 0;
    // Stores 1 for any flag but 0; -1 when the device refuses the write.
    virtual int SetConfigFlag(int flag) = 0;
    // Always 20; needs no device.
    virtual int GetSMSCenterMaxLength(int* out) = 0;
    // "AutoCleanup": days after which stored broadcasts are deleted. Absent or empty: -1
    // and *out untouched.
    virtual int GetAutoCleanup(int* out) = 0;
    virtual int GetSendPriority(int* out) = 0;
    // -1 when the device refuses the write.
    virtual int SetSendPriority(int value) = 0;
};
