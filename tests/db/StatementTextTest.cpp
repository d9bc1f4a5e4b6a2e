// The exact SQL text that each operation hands to the database, blanks included.
#include <functional>

#include "DbFixture.h"

namespace dbtest {
namespace {

// One call with the answer and the complete, ordered list of statements it must send. A statement
// too many, or in another order, fails the step just as a wrong character does.
struct Step {
    const char* what;
    std::function<int(LocalDatabaseMgr&)> call;  // a status, or 0/1 for the two tests
    int expected;
    std::vector<std::string> statements;
};

// The steps share one database and build on each other: the table comes from the second step, its
// row with id 1 from AddRecord, and later steps read what UpdateRecord wrote. Moving or removing a
// step can change the results of those after it.
TEST_F(DbTest, EveryOperationSendsItsStatementText) {
    Open();
    const std::vector<Step> steps = {
        {"IsTableExsis before",
         [](LocalDatabaseMgr& db) { return db.IsTableExsis("tbl") ? 1 : 0; },
         0,
         {"select name from sqlite_master where type ='table' and name ='tbl'"}},
        {"GennerateTable",
         [](LocalDatabaseMgr& db) {
             return db.GennerateTable("tbl", {"a", "b"});
         },
         DB_OK,
         {"create table tbl (id INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE NOT NULL , a TEXT, b "
          "TEXT)"}},
        {"IsTableExsis after",
         [](LocalDatabaseMgr& db) { return db.IsTableExsis("tbl") ? 1 : 0; },
         1,
         {"select name from sqlite_master where type ='table' and name ='tbl'"}},
        {"ConvertTable",
         [](LocalDatabaseMgr& db) {
             // Columns a and b exist already, so SQLite refuses their two statements while
             // preparing them, and they reach the list through the error log. Only c is really
             // added, yet the transaction is committed and the answer is DB_OK.
             return db.ConvertTable("tbl", {"a", "b", "c"});
         },
         DB_OK,
         {"begin transaction", "alter table tbl add a TEXT", "alter table tbl add b TEXT",
          "alter table tbl add c TEXT", "commit transaction"}},
        {"AddRecord",
         [](LocalDatabaseMgr& db) {
             int id = 0;
             // The columns follow the order of the row as given, b before a, and not the order in
             // the table. The quote in it's is doubled to stay inside its literal.
             return db.AddRecord("tbl", MakeRow({{"b", "x"}, {"a", "it's"}}), &id);
         },
         DB_OK,
         {"insert into tbl (b,a) values ('x','it''s')"}},
        {"GetAllRecordIndex",
         [](LocalDatabaseMgr& db) {
             std::vector<int> ids;
             return db.GetAllRecordIndex("tbl", ids);
         },
         DB_OK,
         {"select id from tbl"}},
        {"GetOneRecord registered",
         [](LocalDatabaseMgr& db) {
             Row row;
             return db.GetOneRecord("tbl", 1, row);
         },
         DB_OK,
         {"select a,b,c from tbl where id = 1"}},
        {"GetOneRecord unregistered",
         [](LocalDatabaseMgr& db) {
             Row row;
             // No column list is registered for this table, so the statement falls back to "*". It
             // fails in preparation and is recorded through the error log.
             return db.GetOneRecord("other", -5, row);
         },
         DB_ERROR,  // no such table
         {"select * from other where id = -5"}},
        {"UpdateRecord",
         [](LocalDatabaseMgr& db) {
             // The value z' becomes 'z''': an opening quote, z, the doubled quote and the closing
             // one.
             return db.UpdateRecord("tbl", 1, MakeRow({{"a", "y"}, {"c", "z'"}}));
         },
         DB_OK,
         {"update tbl SET a = 'y',c = 'z''' where id = 1"}},
        {"UpdateRecord no fields",
         [](LocalDatabaseMgr& db) { return db.UpdateRecord("tbl", 1, {}); },
         DB_ERROR,
         {"update tbl SET  where id = 1"}},
        {"DeleteRecord",
         [](LocalDatabaseMgr& db) { return db.DeleteRecord("tbl", -7); },
         DB_OK,
         {"delete from tbl where id = -7"}},
        {"IsValueExsist",
         [](LocalDatabaseMgr& db) { return db.IsValueExsist("tbl", "a", W("y")) ? 1 : 0; },
         1,
         {"select id from tbl where a ='y'"}},
        {"FindRecordsByValues all",
         [](LocalDatabaseMgr& db) {
             Names columns{"a", "b"};
             std::vector<WString> values{W("y"), W("o'k")};
             return db.FindRecordsByValues("tbl", columns, values, true);
         },
         DB_OK,
         {"select * from tbl where a = 'y' and b = 'o''k'"}},
        {"FindRecordsByValues any",
         [](LocalDatabaseMgr& db) {
             Names columns{"a", "b", "c"};
             std::vector<WString> values{W("y"), W("x"), W("")};
             // The last argument picks the joining word: true gives "and", false gives "or". An
             // empty value is compared as '' and is not skipped.
             return db.FindRecordsByValues("tbl", columns, values, false);
         },
         DB_OK,
         {"select * from tbl where a = 'y' or b = 'x' or c = ''"}},
        {"FindRecordsByValues no pairs",
         [](LocalDatabaseMgr& db) {
             Names columns;
             std::vector<WString> values;
             // With no pairs the where clause is left out altogether, so the search covers the
             // whole table.
             return db.FindRecordsByValues("tbl", columns, values, true);
         },
         DB_OK,
         {"select * from tbl"}},
        {"GetAllRecordIndexByValue",
         [](LocalDatabaseMgr& db) {
             std::vector<int> ids;
             return db.GetAllRecordIndexByValue("tbl", "b", W("x"), ids);
         },
         DB_OK,
         {"select id from tbl where b = 'x'"}},
        {"DeleteRecordByValue",
         [](LocalDatabaseMgr& db) { return db.DeleteRecordByValue("tbl", "b", W("'")); },
         DB_OK,
         {"delete from tbl where b = ''''"}},
        {"BeginTransaction",
         [](LocalDatabaseMgr& db) { return db.BeginTransaction(); },
         DB_OK,
         {"begin transaction"}},
        {"RollBack",
         [](LocalDatabaseMgr& db) { return db.RollBack(); },
         DB_OK,
         {"rollback transaction"}},
        {"BeginTransaction again",
         [](LocalDatabaseMgr& db) { return db.BeginTransaction(); },
         DB_OK,
         {"begin transaction"}},
        {"EndTransaction",
         [](LocalDatabaseMgr& db) { return db.EndTransaction(); },
         DB_OK,
         {"commit transaction"}},
    };
    for (const Step& step : steps) {
        // Clears the recorded list, so the comparison below sees this step's statements only.
        Forget();
        EXPECT_EQ(step.expected, step.call(m_db)) << step.what;
        EXPECT_EQ(step.statements, Statements()) << step.what;
    }
}

TEST_F(DbTest, IdsAreWrittenInDecimal) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "1"}, {-1, "-1"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (const auto& c : cases) {
        Forget();
        Row row;
        // The table is empty, so none of these ids exists. All three calls still answer DB_OK,
        // which leaves the text of the statements as the point of the test.
        EXPECT_EQ(DB_OK, m_db.GetOneRecord("t", c.first, row));
        EXPECT_EQ(DB_OK, m_db.UpdateRecord("t", c.first, MakeRow({{"a", "v"}})));
        EXPECT_EQ(DB_OK, m_db.DeleteRecord("t", c.first));
        EXPECT_EQ((std::vector<std::string>{"select a from t where id = " + c.second,
                                            "update t SET a = 'v' where id = " + c.second,
                                            "delete from t where id = " + c.second}),
                  Statements());
    }
}

}  // namespace
}  // namespace dbtest
