// The local database as the user finds it on disk: readable with the sqlite3 tool after a
// session, and found again, message for message, by the next session.
#include <map>

#include "E2eSupport.h"

namespace e2e {
namespace {

// Output of the sqlite3 tool for one statement, one row a line, columns split at '|'.
std::vector<std::vector<std::string>> Sqlite(const std::string& file, const std::string& sql,
                                             int* status) {
    // Stays empty when the statement prints nothing, and also when the tool is not configured; in
    // that second case status is -1.
    std::vector<std::vector<std::string>> rows;
#ifdef SQLITE3_TOOL
    std::string out;
    *status = smstest::RunCommand({SQLITE3_TOOL, "-batch", "-separator", "|", file, sql}, &out);
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        // The last line may lack its newline. It then runs to the end of the output, and start
        // moves past the end and finishes the loop.
        if (end == std::string::npos) end = out.size();
        std::vector<std::string> columns;
        const std::string line = out.substr(start, end - start);
        size_t from = 0;
        // Runs once more than there are bars, so empty columns are kept: "1||x" gives three
        // columns and "1|" gives two. A value that itself contains a bar or a newline would be
        // split, so queries have to avoid such data.
        while (true) {
            const size_t bar = line.find('|', from);
            columns.push_back(line.substr(from, bar == std::string::npos ? std::string::npos
                                                                          : bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        rows.push_back(columns);
        start = end + 1;
    }
#else
    (void)file;
    (void)sql;
    *status = -1;
#endif
    return rows;
}

// Sends one message, receives an ordinary and a concatenated one and keeps a draft.
void FillTheStore(E2eTest* t, ISMSService& service, smssim::SimModem& modem,
                  smshost::HostEvents& events) {
    (void)t;
    // Two recipients in one string, separated by a semicolon; they end up in a single stored
    // record that keeps this text as its number.
    const std::vector<unsigned short> to = smshost::ToUcs2("+491111;+492222");
    const std::vector<unsigned short> text = smshost::ToUcs2("to both of you");
    ASSERT_EQ(service.SendMsg(to.data(), text.data()), 0);
    // Waits for the sent record before any message comes in. The waits and checks here are fatal,
    // so callers wrap this helper in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(events.WaitFor(
        [](const std::vector<Notice>& n) {
            for (const Notice& x : n)
                if (x.kind == Notice::SentSaved) return true;
            return false;
        },
        kWait));
    modem.Receive(smssim::IncomingRecord("+493333", "an ordinary one"));
    modem.ReceiveConcatenated("+494444", {"joined ", "from two"}, 9, {2, 1});
    ASSERT_TRUE(events.WaitFor(
        [](const std::vector<Notice>& n) {
            // Counts instead of looking for one message, so the two may be announced in either
            // order. The concatenated one counts only under its joined text, not as single parts.
            int found = 0;
            for (const Notice& x : n)
                if (x.kind == Notice::NewMessage &&
                    (x.record.content == "an ordinary one" || x.record.content == "joined from two"))
                    ++found;
            return found == 2;
        },
        kWait));
    // The service creates the record and the caller gives it back with Release(), which happens
    // here once AddRecord is done with it.
    ISMSRecord* draft = nullptr;
    ASSERT_EQ(service.CreateRecord(&draft, -1), 0);
    // The quotes take the text through the SQL escaping on its way to the file.
    const std::vector<unsigned short> body = smshost::ToUcs2("unfinished, with 'quotes'");
    draft->SetContent(body.data());
    draft->SetPosition(2);
    draft->SetInitialPosition(2);
    int id = -1, count = 1;
    EXPECT_EQ(service.AddRecord(draft, &id, &count), 0);
    draft->Release();
}

TEST_F(E2eTest, DatabaseIsReadableWithTheSqliteToolAfterTheSession) {
#ifndef SQLITE3_TOOL
    GTEST_SKIP() << "no sqlite3 tool";
#endif
    // A fatal failure inside a helper only leaves that helper. This wrapper makes it end the test
    // too, instead of going on with a half-filled store.
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    ASSERT_NO_FATAL_FAILURE(FillTheStore(this, Service(), Modem(), Events()));
    // Four records: one sent to two recipients, one ordinary, one joined from two parts and one
    // draft.
    ASSERT_TRUE(smstest::WaitUntil([&] { return Local().size() == 4; })) << Local().size();
    // The session ends before the tool opens the file, since the test is about what is left on
    // disk.
    Stop();

    int status = 0;
    const auto columns = Sqlite(DatabaseFile(), "PRAGMA table_info(SmsLocalRecord);", &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> names;
    // Each row of table_info starts with position, name and type, so entries 1 and 2 make a text
    // such as "NUMBER TEXT".
    for (const auto& c : columns)
        if (c.size() > 2) names.push_back(c[1] + " " + c[2]);
    // Names, types and order must all match. Apart from the id every column is TEXT, including
    // those that hold numbers.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "id INTEGER", "NUMBER TEXT", "CONTENT TEXT", "TIME TEXT", "ISREAD TEXT",
                         "POSITION TEXT", "SENDRESULT TEXT", "MSGTYPE TEXT", "LONGSMSID TEXT",
                         "TOTALPACK TEXT", "PACK TEXT", "INITIALPOSITION TEXT", "PRIORITY TEXT"}));

    const auto rows = Sqlite(DatabaseFile(),
                             "SELECT NUMBER, CONTENT, POSITION, TIME FROM SmsLocalRecord ORDER BY id;",
                             &status);
    ASSERT_EQ(status, 0);
    // Keyed by message text, as the four texts differ. Two rows with the same text would fall
    // together, which is why a failure of the size check also prints the real row count.
    std::map<std::string, std::vector<std::string>> byContent;
    for (const auto& r : rows)
        if (r.size() == 4) byContent[r[1]] = r;
    ASSERT_EQ(byContent.size(), 4u) << rows.size() << " rows";
    EXPECT_EQ(byContent["to both of you"][0], "+491111;+492222");
    // POSITION tells the kinds apart: 0 for the sent message here, 1 for the received one and 2
    // for the draft.
    EXPECT_EQ(byContent["to both of you"][2], "0");
    EXPECT_EQ(byContent["an ordinary one"][2], "1");
    EXPECT_EQ(byContent["an ordinary one"][3], "20120104153045");
    EXPECT_EQ(byContent["joined from two"][0], "+494444");
    EXPECT_EQ(byContent["unfinished, with 'quotes'"][2], "2");

    const auto check = Sqlite(DatabaseFile(), "PRAGMA integrity_check;", &status);
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(check.empty());
    // SQLite answers with the single row "ok" when it finds no damage, and with a list of problems
    // otherwise.
    EXPECT_EQ(check[0][0], "ok");
}

TEST_F(E2eTest, RestartFindsEveryStoredMessageAgain) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists());
    ASSERT_NO_FATAL_FAILURE(FillTheStore(this, Service(), Modem(), Events()));
    ASSERT_TRUE(smstest::WaitUntil([&] { return Local().size() == 4; }));
    // A copy of the views, taken while the session still runs, to compare with what the next
    // session loads.
    const std::vector<RecordView> before = Local();
    Stop();

    Restart();
    // Only the local list is waited for, since the comparison concerns nothing but the database.
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists(smshost::kLocalList));
    const std::vector<RecordView> after = Local();
    ASSERT_EQ(after.size(), before.size());
    // Matched by id, so the new session may list the records in another order.
    std::map<int, RecordView> byId;
    for (const RecordView& v : after) byId[v.id] = v;
    for (const RecordView& b : before) {
        // Fatal, because the lookup with [] below would quietly create an empty record for a
        // missing id.
        ASSERT_EQ(byId.count(b.id), 1u) << b.content;
        const RecordView& a = byId[b.id];
        EXPECT_EQ(a.number, b.number);
        EXPECT_EQ(a.content, b.content);
        EXPECT_EQ(a.time, b.time);
        EXPECT_EQ(a.position, b.position);
        EXPECT_EQ(a.unread, b.unread);
        EXPECT_EQ(a.sendResult, b.sendResult);
        EXPECT_EQ(a.msgType, b.msgType);
    }

    // A message of the new session gets an id of its own.
    Modem().Receive(smssim::IncomingRecord("+495555", "after the restart"));
    RecordView fresh;
    ASSERT_TRUE(WaitMessage([](const RecordView& v) { return v.content == "after the restart"; },
                            &fresh));
    // The ids in the file are taken, so the new message must get one that none of the loaded
    // records has.
    EXPECT_EQ(byId.count(fresh.id), 0u);
    EXPECT_EQ(Local().size(), before.size() + 1);
}

TEST_F(E2eTest, RestartReadsADatabaseThatAnotherToolWrote) {
#ifndef SQLITE3_TOOL
    GTEST_SKIP() << "no sqlite3 tool";
#endif
    // The first session is there to create the database file and its table, so that the tool has
    // something to insert into.
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists(smshost::kLocalList));
    Stop();
    int status = 0;
    // The id is left out and the database assigns it. All other values are written as text, like
    // the columns that hold them.
    Sqlite(DatabaseFile(),
           "INSERT INTO SmsLocalRecord (NUMBER, CONTENT, TIME, ISREAD, POSITION, SENDRESULT, MSGTYPE,"
           " LONGSMSID, TOTALPACK, PACK, INITIALPOSITION, PRIORITY) VALUES ('+496666', 'written by"
           " hand', '20200202101010', '1', '1', '0', '0', '0', '0', '0', '1', '0');",
           &status);
    // A failed insert stops the test here rather than showing up later as a record that was not
    // loaded.
    ASSERT_EQ(status, 0);
    Restart();
    ASSERT_NO_FATAL_FAILURE(StartAndWaitLists(smshost::kLocalList));
    const std::vector<RecordView> local = Local();
    // The first session stored no message, so the row written by the tool is the only one to be
    // found.
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].content, "written by hand");
    EXPECT_EQ(local[0].number, "+496666");
    // An ISREAD of '1' in the file comes back as unread equal to 1.
    EXPECT_EQ(local[0].unread, 1);
}

}  // namespace
}  // namespace e2e
