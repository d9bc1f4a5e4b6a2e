#pragma once
// Builders and readers of the host records, for configuring the simulated modem and for
// assertions. Texts are UTF-8 here and UCS2 in the records; numbers are 8-bit text.
#include <string>
#include <vector>

#include "model/HostRecords.h"

namespace smssim {

// The date every builder stamps on its record: 2012-01-04 15:30:45.
enum { kSimYear = 2012, kSimMonth = 1, kSimDay = 4, kSimHour = 15, kSimMinute = 30, kSimSecond = 45 };

// An ordinary received message, unread, no class.
SMReadRecord IncomingRecord(const std::string& number, const std::string& text);
// One part of a concatenated received message.
SMReadRecord IncomingPart(const std::string& number, const std::string& text, int reference,
                          int total, int part);
// A status report as delivered with its event (enType 1).
SMReadRecord StatusReportRecord(const std::string& number, const std::string& text);
// A stored outgoing message: status 3 when sent, else 2.
SMReadRecord OutgoingRecord(const std::string& number, const std::string& text, bool sent = true);

// The device's copy of a saved part: the same fields in the read record's shape.
SMReadRecord RecordFromPart(const SMS_PARAM& part);

// A cell-broadcast page as the host delivers it: the header and the zero-terminated text,
// as many bytes as that takes.
std::vector<unsigned char> BroadcastBytes(int reference, int number, int total, int page,
                                          const std::string& text);

// The number and the text of a record or part.
std::string NumberOf(const SMReadRecord& record);
std::string NumberOf(const SMS_PARAM& part);
std::string TextOf(const SMReadRecord& record);
std::string TextOf(const SMS_PARAM& part);

// Copies text into a fixed field, cut to leave the terminating zero.
void SetNumberField(char* field, size_t size, const std::string& number);
void SetTextField(unsigned short* field, size_t units, const std::string& text);

}  // namespace smssim
