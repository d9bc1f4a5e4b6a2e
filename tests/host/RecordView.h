#pragma once
// A host-side copy of one message, taken through the plug-in's interfaces, and its one-line
// description.
#include <string>
#include <vector>

class ISMSRecord;
class ISMSService;

namespace smshost {

struct RecordView {
    int id = 0;
    std::string number;   // UTF-8
    std::string content;  // UTF-8
    std::string time;     // the fourteen digits as the record holds them
    int unread = 0;
    int initialPosition = 0;
    int position = 0;
    int sendResult = 0;
    int msgType = 0;
    int msgClass = 0;
    int priority = 0;
    int longId = 0;
    int total = 0;
    int part = 0;
};

RecordView ViewOf(const ISMSRecord& record);

// Names of the values, for reading the output.
const char* PositionName(int position);
const char* TypeName(int msgType);
const char* StoreName(int store);   // 0 local store, 1 SIM card, 2 device memory
const char* StatusName(int code);   // ISMSEvent status codes
// "2012-01-04 15:30:45" from "20120104153045"; other texts as they are.
std::string ShowTime(const std::string& time);
// id, box, type, number, time, parts and the text (cut after maxChars, 0: whole).
std::string Describe(const RecordView& view, size_t maxChars = 60);

// Result of reading a store's list.
struct StoreList {
    bool available = false;  // the store handed out a list
    std::vector<RecordView> records;
};

// Walks the store's list by ids and copies of the records, so that a list changing meanwhile
// (other threads, the plug-in's own) never leaves a pointer into it in the host's hands.
StoreList ReadStore(ISMSService& service, int store);

}  // namespace smshost
