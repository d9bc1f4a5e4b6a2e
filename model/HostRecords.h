#pragma once
// Every record exchanged with the host's device services, in one include.
#include "model/DeviceRecords.h"
#include "model/EventRecords.h"
#include "model/NetworkInfo.h"
#include "model/SMSMsgList.h"
#include "model/SMSSettingRecord.h"
