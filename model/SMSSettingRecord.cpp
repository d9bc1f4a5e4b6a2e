/*
 * Prepares a settings record for reading; a null pointer is ignored.
 */
#include "model/SMSSettingRecord.h"

#include <cstring>

void ClearSettingForRead(SMS_SETTING* setting)
{
    if (!setting)
        return;
    std::memset(setting, 0, sizeof(*setting));
    setting->kind = SMS_SETTING_READ_KIND;
}
