// Values: quoting, UTF-8 storage, and the value queries.
#include "DbFixture.h"

namespace dbtest {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Gives every test two empty tables, with the setup already forgotten, so the trace and statement
// checks start from nothing.
class DbValue : public DbTest {
protected:
    void SetUp() override {
        Open();
        ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a", "b"}));
        // The target of the injection attempt below.
        ASSERT_EQ(DB_OK, m_db.GennerateTable("x", {"keep"}));
        Forget();
    }
};

// Builds a string from raw UTF-16 code units, for characters outside the basic plane that take two
// units each.
WString Units(std::initializer_list<unsigned short> units) { return WString(units); }

TEST_F(DbValue, AwkwardValuesAreStoredAndReadBackUnchanged) {
    const std::vector<std::pair<const char*, WString>> values = {
        {"empty", W("")},
        {"one quote", W("'")},
        {"quotes", W("it's ''quoted'' '")},
        {"injection", W("'; drop table x; --")},
        {"double quotes", W("say \"hi\"")},
        {"latin", W("Grüße, ça va")},
        {"cjk", W("短信测试")},
        {"surrogate pair", Units({'a', 0xD83D, 0xDE00, 'b', 0xD801, 0xDC37})},
        {"long", WString(5000, static_cast<unsigned short>(0x263A))},
    };
    // For every value the loop takes the whole way through the quoting code: insert, read, update,
    // search by value and test for existence.
    for (const auto& v : values) {
        Row row{STFieldValue("a", v.second), STFieldValue("b", W("2"))};
        const int id = Add("t", row);
        const Row back = ReadRow("t", id);
        ASSERT_EQ(2u, back.size()) << v.first;
        EXPECT_EQ("a", back[0].m_strField) << v.first;
        EXPECT_TRUE(back[0].m_strValue == v.second) << v.first;

        // The extra quote gives the update and both value queries something to escape even for
        // values that had no quote, such as the empty one.
        const WString changed = v.second + W("'");
        EXPECT_EQ(DB_OK, m_db.UpdateRecord("t", id, {STFieldValue("a", changed)})) << v.first;
        EXPECT_TRUE(ReadRow("t", id)[0].m_strValue == changed) << v.first;

        std::vector<int> ids;
        EXPECT_EQ(DB_OK, m_db.GetAllRecordIndexByValue("t", "a", changed, ids)) << v.first;
        // Rows pile up over the loop. The empty value's row ends as a single quote, which is also
        // what the next case inserts, but that case is changed to two quotes before the search, so
        // one id is expected each time.
        EXPECT_EQ(std::vector<int>{id}, ids) << v.first;
        EXPECT_TRUE(m_db.IsValueExsist("t", "a", changed)) << v.first;
    }
    // The value that reads like a drop statement was stored as text, so its target table must
    // still be there.
    EXPECT_TRUE(m_db.IsTableExsis("x"));
    EXPECT_TRUE(m_trace.Lines().empty());
}

TEST_F(DbValue, EveryQuoteIsDoubledOnceAndTextGoesInAsUtf8) {
    // The expected text includes the enclosing quotes. One quote becomes two and the enclosing
    // pair makes four; two quotes become four and make six. The surrogate pair D83D DE00 is one
    // character, U+1F600, and must become one UTF-8 sequence of four bytes, not two of three.
    const std::vector<std::pair<WString, std::string>> cases = {
        {W("'"), "''''"},
        {W("''"), "''''''"},
        {W("a'b'c"), "'a''b''c'"},
        {W("é"), "'\xC3\xA9'"},
        {Units({0xD83D, 0xDE00}), "'\xF0\x9F\x98\x80'"},
        {W("'; drop table x; --"), "'''; drop table x; --'"},
    };
    for (const auto& c : cases) {
        Forget();
        int id = 0;
        ASSERT_EQ(DB_OK, m_db.AddRecord("t", {STFieldValue("a", c.first)}, &id));
        EXPECT_EQ(std::vector<std::string>{"insert into t (a) values (" + c.second + ")"},
                  Statements());
    }
}

TEST_F(DbValue, NullCellsReadBackEmpty) {
    // Column a is not named in the insert and so holds NULL. Read through the manager, it looks
    // the same as a stored empty string.
    const int id = Add("t", MakeRow({{"b", "only b"}}));
    EXPECT_EQ((Pairs{{"a", ""}, {"b", "only b"}}), Cells(ReadRow("t", id)));
}

TEST_F(DbValue, FindRecordsByValuesReplacesBothListsWithTheResult) {
    const int first = Add("t", MakeRow({{"a", "1"}, {"b", "x"}}));
    const int second = Add("t", MakeRow({{"a", "2"}, {"b", "x"}}));
    Add("t", MakeRow({{"a", "3"}, {"b", "y"}}));

    // The columns and values go in as pairs, and the flag decides whether a row must match all of
    // them or any one. The same two lists carry the result back.
    struct Case {
        const char* what;
        Names columns;
        std::vector<WString> values;
        bool all;
        std::vector<std::string> cells;  // id, a, b of every row found
    };
    const std::string f = std::to_string(first), s = std::to_string(second);
    const std::vector<Case> cases = {
        {"all pairs", {"a", "b"}, {W("2"), W("x")}, true, {s, "2", "x"}},
        {"any pair", {"a", "a"}, {W("1"), W("2")}, false, {f, "1", "x", s, "2", "x"}},
        {"no match", {"b"}, {W("none")}, true, {}},
    };
    for (const Case& c : cases) {
        // Working copies, because the call overwrites both lists and the case itself is const.
        Names columns = c.columns;
        std::vector<WString> values = c.values;
        ASSERT_EQ(DB_OK, m_db.FindRecordsByValues("t", columns, values, c.all)) << c.what;
        // Without a match the column names are gone as well, so a caller cannot count on finding a
        // header.
        if (c.cells.empty()) {
            EXPECT_TRUE(columns.empty()) << c.what;
        } else {
            EXPECT_EQ((Names{"id", "a", "b"}), columns) << c.what;
        }
        // The cells come back in one flat list, row after row in the order of the columns: two
        // rows of three columns give six entries.
        std::vector<std::string> cells;
        for (const WString& v : values) cells.push_back(WideToMultiByte(v, CP_UTF8_PAGE));
        EXPECT_EQ(c.cells, cells) << c.what;
    }
}

TEST_F(DbValue, RefusedValueQueriesAreLoggedAndLeaveTheLists) {
    Names columns{"nosuch"};
    std::vector<WString> values{W("v")};
    EXPECT_EQ(DB_ERROR, m_db.FindRecordsByValues("t", columns, values, true));
    EXPECT_EQ(Names{"nosuch"}, columns);
    ASSERT_EQ(1u, values.size());
    // The return value is false both for a missing value and for a refused query; only the trace
    // tells the two apart.
    EXPECT_FALSE(m_db.IsValueExsist("t", "nosuch", W("v")));
    std::vector<int> ids{7};
    EXPECT_EQ(DB_ERROR, m_db.GetAllRecordIndexByValue("t", "nosuch", W("v"), ids));
    // The old content survives a failed query, so a caller that ignores the status would go on
    // with stale ids.
    EXPECT_EQ(std::vector<int>{7}, ids);
    EXPECT_EQ(DB_ERROR, m_db.DeleteRecordByValue("t", "nosuch", W("v")));

    // One line for each of the four calls, in call order. FindRecordsByValues logs under the
    // IsValueExsist name, which is why that name comes twice.
    const std::vector<std::string> modules = {
        "LocalDatabaseMgr::IsValueExsist", "LocalDatabaseMgr::IsValueExsist",
        "LocalDatabaseMgr::GetAllRecordIndexByValue", "LocalDatabaseMgr::DeleteRecordByValue"};
    const auto lines = m_trace.Lines();
    // A fatal check, since the loop below uses the index of a trace line to read modules.
    ASSERT_EQ(modules.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(2, lines[i].level);
        EXPECT_EQ(modules[i], lines[i].module);
        EXPECT_EQ("no such column: nosuch", lines[i].text);
    }
}

TEST_F(DbValue, DeleteRecordByValueRemovesOnlyMatchingRows) {
    const int keep = Add("t", MakeRow({{"a", "keep"}}));
    Add("t", MakeRow({{"a", "it's"}}));
    Add("t", MakeRow({{"a", "it's"}}));
    EXPECT_EQ(DB_OK, m_db.DeleteRecordByValue("t", "a", W("it's")));
    // Deleting by a value that no row has is a success, just as with an unknown id.
    EXPECT_EQ(DB_OK, m_db.DeleteRecordByValue("t", "a", W("no row has this")));
    std::vector<int> ids;
    ASSERT_EQ(DB_OK, m_db.GetAllRecordIndex("t", ids));
    EXPECT_EQ(std::vector<int>{keep}, ids);
}

}  // namespace
}  // namespace dbtest
