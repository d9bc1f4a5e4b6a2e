// Creating and upgrading tables, the field order they register, and row operations by id.
#include <cstdint>

#include "ConvertingSqlite.h"
#include "DbFixture.h"

namespace dbtest {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Runs LocalDatabaseMgr against a real SQLite file and checks each behaviour from several sides:
// the returned status, the rows read back, and the statements and log lines captured by the
// fixture. Forget() stands between the set-up and the step under test, because the captured lists
// would otherwise include the set-up's own statements. Tables and rows that the manager under test
// should find rather than make come from an earlier manager or from a second connection to the
// same file. The column list a manager registers lives in that manager and not in the file, so a
// table found this way has no list until ConvertTable gives it one.
class DbTable : public DbTest {
protected:
    // A table made by an earlier manager, as the local store finds it after a restart.
    void MakeTableWithAnotherManager(const std::string& table, const Names& columns,
                                     const Row& row) {
        // Local to this helper, so it is gone before the test opens m_db. The table and its row
        // stay in the file, the registered column list does not.
        LocalDatabaseMgr earlier;
        ASSERT_EQ(DB_OK, earlier.OpenConnection(kFile));
        ASSERT_EQ(DB_OK, earlier.GennerateTable(table, columns));
        int id = 0;
        ASSERT_EQ(DB_OK, earlier.AddRecord(table, row, &id));
        // The tests that use this helper read the row back as id 1, so any other id has to stop
        // here.
        ASSERT_EQ(1, id);
    }
    // Gives the ids in the order of the index. A failed read is recorded as a test failure but
    // does not stop the test; the caller then gets whatever was collected.
    std::vector<int> Ids(const std::string& table) {
        std::vector<int> ids;
        EXPECT_EQ(DB_OK, m_db.GetAllRecordIndex(table, ids));
        return ids;
    }
};

// The second call names the same columns in the reverse order. Had it replaced the registered
// list, the row would read back as b, a instead of a, b.
TEST_F(DbTable, GennerateOnAnExistingTableFailsAndKeepsTheFirstList) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a", "b"}));
    const int id = Add("t", MakeRow({{"a", "1"}, {"b", "2"}}));
    Forget();

    EXPECT_EQ(DB_ERROR, m_db.GennerateTable("t", {"b", "a"}));
    const auto lines = m_trace.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(2, lines[0].level);
    // The comparison is exact, and the trailing space is part of the module text.
    EXPECT_EQ("LocalDatabaseMgr::GennerateTable ", lines[0].module);
    EXPECT_EQ("table t already exists", lines[0].text);
    EXPECT_EQ((Pairs{{"a", "1"}, {"b", "2"}}), Cells(ReadRow("t", id)));
}

// ConvertTable does not look up which columns exist. It tries to add each one and takes the
// refusal of an existing column as success, so with a and b both present the two alter statements
// fail, nothing is logged, and the transaction still commits.
TEST_F(DbTable, ConvertWithExistingColumnsRunsOneSilentFailurePerColumnAndRegisters) {
    MakeTableWithAnotherManager("t", {"a", "b"}, MakeRow({{"a", "1"}, {"b", "2"}}));
    Open();
    // This manager did not create the table itself, so the answer has to come from the file.
    ASSERT_TRUE(m_db.IsTableExsis("t"));
    Forget();

    EXPECT_EQ(DB_OK, m_db.ConvertTable("t", {"b", "a"}));
    // Both alter statements are refused while being prepared. They show up here because the
    // recorder also listens to the library's error log, not only to statements that run.
    EXPECT_EQ((std::vector<std::string>{"begin transaction", "alter table t add b TEXT",
                                        "alter table t add a TEXT", "commit transaction"}),
              Statements());
    EXPECT_TRUE(m_trace.Lines().empty());
    // The file's order is a, b; the order b, a shows that the list passed to ConvertTable was
    // registered.
    EXPECT_EQ((Pairs{{"b", "2"}, {"a", "1"}}), Cells(ReadRow("t", 1)));
}

// A column added without a default is NULL in rows that were there before, and the manager hands
// NULL over as an empty text. A column left out of a later insert reads back the same way.
TEST_F(DbTable, ConvertAddsMissingColumnsThatReadBackEmptyInOlderRows) {
    MakeTableWithAnotherManager("t", {"a"}, MakeRow({{"a", "old"}}));
    Open();

    EXPECT_EQ(DB_OK, m_db.ConvertTable("t", {"c", "a", "b"}));
    EXPECT_TRUE(m_trace.Lines().empty());
    EXPECT_EQ((Pairs{{"c", ""}, {"a", "old"}, {"b", ""}}), Cells(ReadRow("t", 1)));

    const int id = Add("t", MakeRow({{"b", "B"}, {"c", "C"}}));
    // The cells were given as b, c and the file holds a first, yet the row reads c, a, b: neither
    // the insert nor the file sets the order once a list is registered.
    EXPECT_EQ((Pairs{{"c", "C"}, {"a", ""}, {"b", "B"}}), Cells(ReadRow("t", id)));
}

// The counterpart of the silent case above: a column that already exists is the one refusal that
// is forgiven, and other errors undo the whole conversion. The table is made once, before the
// loop, so each case also relies on the one before it having rolled back completely.
TEST_F(DbTable, ConvertFailsOnEveryRefusalButAColumnThatExists) {
    struct Case {
        const char* name;
        std::string table;
        Names columns;
        std::string error;
    };
    // The offending column is the last one in each case, so the expected statements are the
    // complete list of columns. In the third case the refusal of a is forgiven and only the one
    // for "b,c" is logged. With no table name the text becomes "alter table  add z TEXT", and the
    // parser complains at add.
    const Case cases[] = {
        {"no such table", "nosuch", {"z"}, "no such table: nosuch"},
        {"bad column name", "t", {"z", "b,c"}, "near \",\": syntax error"},
        {"existing, then a bad name", "t", {"a", "b,c"}, "near \",\": syntax error"},
        {"no table name", "", {"z"}, "near \"add\": syntax error"},
    };
    MakeTableWithAnotherManager("t", {"a"}, MakeRow({{"a", "old"}}));
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        EXPECT_EQ(DB_ERROR, m_db.ConvertTable(c.table, c.columns));
        std::vector<std::string> expected{"begin transaction"};
        for (const std::string& column : c.columns)
            expected.push_back("alter table " + c.table + " add " + column + " TEXT");
        expected.push_back("rollback transaction");
        EXPECT_EQ(expected, Statements());
        const auto lines = m_trace.Lines();
        // One line for the whole conversion, even in the case where two alter statements were
        // refused: the forgiven refusal leaves no trace.
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ("LocalDatabaseMgr::ConvertTable", lines[0].module);
        EXPECT_EQ(c.error, lines[0].text);
        // SQLite reports 1 when no transaction is open. One left open would make the next case's
        // "begin transaction" fail.
        EXPECT_EQ(1, sqlite3_get_autocommit(m_db.ConnectionForDiagnostics()));
        // Rolled back and nothing registered: the row reads in file order, without z.
        Forget();
        EXPECT_EQ((Pairs{{"a", "old"}}), Cells(ReadRow("t", 1)));
        // The star is the sign that no list is registered; with one, the statement names its
        // columns.
        EXPECT_EQ(std::vector<std::string>{"select * from t where id = 1"}, Statements());
    }
}

// The file keeps a, b and c throughout. Converting to a shorter list drops no column, it narrows
// what a read returns, which is why b still reads as 2 after the list c, a had left it out.
TEST_F(DbTable, RegisteredListAloneDecidesWhatARowReads) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a", "b", "c"}));
    const int id = Add("t", MakeRow({{"a", "1"}, {"b", "2"}, {"c", "3"}}));

    ASSERT_EQ(DB_OK, m_db.ConvertTable("t", {"c", "a"}));
    EXPECT_EQ((Pairs{{"c", "3"}, {"a", "1"}}), Cells(ReadRow("t", id)));
    // A later list replaces it.
    ASSERT_EQ(DB_OK, m_db.ConvertTable("t", {"b"}));
    EXPECT_EQ((Pairs{{"b", "2"}}), Cells(ReadRow("t", id)));
}

// The cells are inserted as a, x, but the table was made with x first, and that is the order of
// the result. The star also brings the id column, which the manager leaves out of the fields.
TEST_F(DbTable, WithoutARegisteredListARowReadsInFileOrderWithoutId) {
    MakeTableWithAnotherManager("t", {"x", "a"}, MakeRow({{"a", "A"}, {"x", "X"}}));
    Open();
    Forget();
    EXPECT_EQ((Pairs{{"x", "X"}, {"a", "A"}}), Cells(ReadRow("t", 1)));
    EXPECT_EQ(std::vector<std::string>{"select * from t where id = 1"}, Statements());
}

// The list is not cleared first. A caller that reuses one Row for several reads gets the fields of
// all of them, one after the other.
TEST_F(DbTable, GetOneRecordAppendsToTheCallersList) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    const int id = Add("t", MakeRow({{"a", "1"}}));
    Row row = MakeRow({{"kept", "k"}});
    ASSERT_EQ(DB_OK, m_db.GetOneRecord("t", id, row));
    EXPECT_EQ((Pairs{{"kept", "k"}, {"a", "1"}}), Cells(row));
}

TEST_F(DbTable, AddRecordHandsBackTheRowIdTheDatabaseGave) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    const int first = Add("t", MakeRow({{"a", "one"}}));
    const int second = Add("t", MakeRow({{"a", "two"}}));
    // Deleting the newest row gives the last check its weight: a plain INTEGER PRIMARY KEY takes
    // the largest id plus one, so with row 2 gone it would give 2 to the third insert.
    ASSERT_EQ(DB_OK, m_db.DeleteRecord("t", second));
    const int third = Add("t", MakeRow({{"a", "three"}}));

    // The ids are looked up by the rows' text on a separate connection, so the manager's answer is
    // compared with the file and not with itself.
    OtherConnection outside(FilePath());
    EXPECT_EQ(std::vector<std::string>{std::to_string(first)},
              outside.Column("select id from t where a = 'one'"));
    EXPECT_EQ(std::vector<std::string>{std::to_string(third)},
              outside.Column("select id from t where a = 'three'"));
    EXPECT_GT(third, second);  // the key never hands out a deleted row's id again
    EXPECT_EQ((std::vector<int>{first, third}), Ids("t"));
}

// Every row as GetAllRecords hands it over: (id, cells).
using VisitedRows = std::vector<std::pair<int, Pairs>>;

// Collects what GetAllRecords hands its visitor and passes the status out through `status`. The
// row that reaches the limit is still kept: with stopAfter 2 the first row returns 1 < 2, so the
// read goes on, and the second returns 2 < 2, so it stops with two rows. The default limit is
// never reached.
VisitedRows ReadAll(LocalDatabaseMgr& db, const std::string& table, int* status,
                    size_t stopAfter = SIZE_MAX) {
    VisitedRows rows;
    *status = db.GetAllRecords(table, [&](int id, const Row& fields) {
        rows.emplace_back(id, Cells(fields));
        return rows.size() < stopAfter;
    });
    return rows;
}

// The expected rows are built by reading the index and then each id on its own, so the two ways of
// reading are held against each other. The texts cover a quote, characters outside ASCII and an
// empty value.
TEST_F(DbTable, ReadAllGivesTheRowsOfTheIndexWithTheFieldsOfAReadByIdInOneStatement) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a", "b"}));
    Add("t", MakeRow({{"a", "first"}, {"b", "it's"}}));
    Add("t", MakeRow({{"a", "Grüße ☺"}, {"b", ""}}));
    {
        OtherConnection outside(FilePath());
        // These ids are set by hand, out of order and one of them negative, so insertion order and
        // id order differ. One row has b as NULL and another leaves it out; both must read the
        // same on either road.
        ASSERT_EQ(SQLITE_OK, outside.Exec("insert into t (id, a, b) values (500, 'late', NULL)"));
        ASSERT_EQ(SQLITE_OK, outside.Exec("insert into t (id, a, b) values (200, 'early', 'x')"));
        ASSERT_EQ(SQLITE_OK, outside.Exec("insert into t (id, a) values (-3, 'negative')"));
    }
    // Registered in an order other than the file's: the fields follow the list.
    ASSERT_EQ(DB_OK, m_db.ConvertTable("t", {"b", "a"}));
    VisitedRows byId;
    for (int id : Ids("t")) byId.emplace_back(id, Cells(ReadRow("t", id)));
    ASSERT_EQ(5u, byId.size());
    // The index read and five reads by id have been recorded by now; without this the single
    // statement below could not be told apart.
    Forget();

    int status = -1;
    EXPECT_EQ(byId, ReadAll(m_db, "t", &status));
    EXPECT_EQ(DB_OK, status);
    // The id is put in front of the registered columns, which gives the visitor its key without
    // making it one of the fields.
    EXPECT_EQ(std::vector<std::string>{"select id,b,a from t"}, Statements());
    EXPECT_TRUE(m_trace.Lines().empty());

    // Stopped by the visitor: the rows so far, and no failure.
    EXPECT_EQ(VisitedRows(byId.begin(), byId.begin() + 2), ReadAll(m_db, "t", &status, 2));
    EXPECT_EQ(DB_OK, status);
}

TEST_F(DbTable, ReadAllWithoutARegisteredListReadsInFileOrderWithoutId) {
    MakeTableWithAnotherManager("t", {"x", "a"}, MakeRow({{"a", "A"}, {"x", "X"}}));
    Open();
    Forget();
    int status = -1;
    EXPECT_EQ((VisitedRows{{1, Pairs{{"x", "X"}, {"a", "A"}}}}), ReadAll(m_db, "t", &status));
    EXPECT_EQ(DB_OK, status);
    // The id comes twice in this result, once by name and once through the star. The first is the
    // row's key, and the second is left out of the fields.
    EXPECT_EQ(std::vector<std::string>{"select id,* from t"}, Statements());
}

// A row whose id does not fit an int is still handed over, as id 0 with no fields, so the visitor
// sees that it exists and the read goes on to the rows after it.
TEST_F(DbTable, ReadAllHandsOverRowsWhoseIdIsNoIntWithoutFields) {
    Open();
    {
        OtherConnection outside(FilePath());
        // A key beyond 32 bits, and a table whose id is a plain column of anything.
        ASSERT_EQ(SQLITE_OK, outside.Exec("create table k (id INTEGER PRIMARY KEY, a TEXT)"));
        ASSERT_EQ(SQLITE_OK, outside.Exec("insert into k values (3000000000, 'huge')"));
        ASSERT_EQ(SQLITE_OK, outside.Exec("insert into k values (-2147483648, 'least')"));
        ASSERT_EQ(SQLITE_OK, outside.Exec("insert into k values (-2147483649, 'below')"));
        // No primary key here, so an id may repeat, be NULL or hold another type: INTEGER affinity
        // leaves 'abc' as text and 2.5 as a real.
        ASSERT_EQ(SQLITE_OK, outside.Exec("create table p (id INTEGER, a TEXT)"));
        ASSERT_EQ(SQLITE_OK, outside.Exec("insert into p values (7, 'seven'), ('abc', 'text'),"
                                          " (NULL, 'null'), (2.5, 'real'), (7, 'again')"));
    }
    ASSERT_EQ(DB_OK, m_db.ConvertTable("k", {"a"}));
    ASSERT_EQ(DB_OK, m_db.ConvertTable("p", {"a"}));
    int status = -1;
    // The rows come in key order: -2147483649 is one below the smallest int, -2147483648 just
    // fits, and 3000000000 is above 2147483647. The smallest int is written as a subtraction
    // because the literal 2147483648 does not fit an int.
    EXPECT_EQ((VisitedRows{{0, {}}, {-2147483647 - 1, Pairs{{"a", "least"}}}, {0, {}}}),
              ReadAll(m_db, "k", &status));
    EXPECT_EQ(DB_OK, status);
    EXPECT_EQ((VisitedRows{{7, Pairs{{"a", "seven"}}},
                           {0, {}},
                           {0, {}},
                           {0, {}},
                           {7, Pairs{{"a", "again"}}}}),
              ReadAll(m_db, "p", &status));
    EXPECT_EQ(DB_OK, status);
}

// Reading an id as a number would turn '7abc' into 7 and '12' into 12, so the value alone cannot
// tell a real integer. The stored type can, but only when it is asked for before the value is
// converted. The second pass turns on the double, under which a type asked for too late would come
// back as integer and such a row would wrongly get its fields.
TEST_F(DbTable, ReadAllTellsAnIdByItsStoredTypeAlsoWhenReadingAValueConvertsItInPlace) {
    struct IdCase {
        const char* literal;  // as another program wrote it
        bool usable;
        int id;
    };
    // An id column without a type keeps every value as written: '12' stays text.
    const std::vector<IdCase> cases = {
        {"7", true, 7},
        {"0", true, 0},
        {"'7abc'", false, 0},
        {"'12'", false, 0},
        {"2.5", false, 0},
        {"NULL", false, 0},
        {"3000000000", false, 0},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483647", true, 2147483647},
    };
    Open();
    VisitedRows expected;
    {
        OtherConnection outside(FilePath());
        ASSERT_EQ(SQLITE_OK, outside.Exec("create table SmsLocalRecord (id, a)"));
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::string a = "row " + std::to_string(i);
            // The literal goes in unquoted, so the quotes inside the table of cases decide whether
            // SQLite stores a number or a text.
            ASSERT_EQ(SQLITE_OK, outside.Exec(std::string("insert into SmsLocalRecord values (") +
                                              cases[i].literal + ", '" + a + "')"))
                << cases[i].literal;
            expected.emplace_back(cases[i].id, cases[i].usable ? Pairs{{"a", a}} : Pairs{});
        }
    }
    ASSERT_EQ(DB_OK, m_db.ConvertTable("SmsLocalRecord", {"a"}));

    int status = -1;
    EXPECT_EQ(expected, ReadAll(m_db, "SmsLocalRecord", &status));
    EXPECT_EQ(DB_OK, status);

    ConvertInPlace strict;
    EXPECT_EQ(expected, ReadAll(m_db, "SmsLocalRecord", &status));
    EXPECT_EQ(DB_OK, status);
    // Guards against passing for the wrong reason: if the wrapped functions were not linked in,
    // the second read would simply repeat the first.
    EXPECT_GT(strict.Conversions(), 0) << "the read-all's calls did not reach the double";
}

TEST_F(DbTable, ReadAllOfAMissingTableIsRefusedAndLogged) {
    Open();
    Forget();
    int status = -1;
    // The statement is refused before there is a row, so the visitor is not called.
    EXPECT_TRUE(ReadAll(m_db, "nosuch", &status).empty());
    EXPECT_EQ(DB_ERROR, status);
    const auto lines = m_trace.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(2, lines[0].level);
    EXPECT_EQ("LocalDatabaseMgr::GetAllRecords", lines[0].module);
    EXPECT_EQ("no such table: nosuch", lines[0].text);
}

TEST_F(DbTable, RefusedInsertLeavesTheIdUnwritten) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    Forget();
    // A value no insert here would give. It has to survive the failure, so a caller cannot take a
    // changed id as a sign of success, nor an unchanged one as a fresh id.
    int id = 12345;
    EXPECT_EQ(DB_ERROR, m_db.AddRecord("t", MakeRow({{"nosuch", "v"}}), &id));
    EXPECT_EQ(12345, id);
    const auto lines = m_trace.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("LocalDatabaseMgr::AddRecord", lines[0].module);
    EXPECT_EQ("table t has no column named nosuch", lines[0].text);
    EXPECT_TRUE(Ids("t").empty());
}

// Id 0 is turned away by update and delete as an invalid parameter, without a log line, while a
// read of it merely finds nothing. Ids that match no row give DB_OK everywhere, so DB_OK does not
// mean that a row was found or changed.
TEST_F(DbTable, IdZeroAndMissingIds) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    const int id = Add("t", MakeRow({{"a", "kept"}}));
    Forget();

    struct Case {
        int id;
        int update, erase;
    };
    for (const Case& c : {Case{0, DB_INVALID_PARAM, DB_INVALID_PARAM}, Case{-1, DB_OK, DB_OK},
                          Case{id + 1000, DB_OK, DB_OK}}) {
        Row row;
        EXPECT_EQ(DB_OK, m_db.GetOneRecord("t", c.id, row)) << c.id;
        EXPECT_TRUE(row.empty()) << c.id;
        EXPECT_EQ(c.update, m_db.UpdateRecord("t", c.id, MakeRow({{"a", "changed"}}))) << c.id;
        EXPECT_EQ(c.erase, m_db.DeleteRecord("t", c.id)) << c.id;
    }
    EXPECT_TRUE(m_trace.Lines().empty());
    // The one real row must come through all three rounds untouched, which also shows that no
    // update or delete ran without its id condition.
    EXPECT_EQ((Pairs{{"a", "kept"}}), Cells(ReadRow("t", id)));
    EXPECT_EQ(std::vector<int>{id}, Ids("t"));
}

// The two calls meet an empty list at different places. AddRecord turns it away before any
// statement reaches the database and logs nothing; UpdateRecord builds a statement with nothing
// between set and where, and SQLite refuses it.
TEST_F(DbTable, EmptyFieldList) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    const int id = Add("t", MakeRow({{"a", "1"}}));
    Forget();

    int newId = -1;
    EXPECT_EQ(DB_INVALID_PARAM, m_db.AddRecord("t", {}, &newId));
    EXPECT_EQ(-1, newId);
    EXPECT_TRUE(Statements().empty());
    EXPECT_TRUE(m_trace.Lines().empty());

    EXPECT_EQ(DB_ERROR, m_db.UpdateRecord("t", id, {}));
    const auto lines = m_trace.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("LocalDatabaseMgr::UpdateRecord", lines[0].module);
    EXPECT_EQ("near \"where\": syntax error", lines[0].text);
    EXPECT_EQ(std::vector<int>{id}, Ids("t"));
}

TEST_F(DbTable, UpdateRewritesOnlyTheNamedColumns) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a", "b"}));
    const int id = Add("t", MakeRow({{"a", "1"}, {"b", "2"}}));
    // The second row is there to show that the update is limited to the given id as well as to the
    // given column.
    const int other = Add("t", MakeRow({{"a", "3"}, {"b", "4"}}));
    EXPECT_EQ(DB_OK, m_db.UpdateRecord("t", id, MakeRow({{"b", "new"}})));
    EXPECT_EQ((Pairs{{"a", "1"}, {"b", "new"}}), Cells(ReadRow("t", id)));
    EXPECT_EQ((Pairs{{"a", "3"}, {"b", "4"}}), Cells(ReadRow("t", other)));
}

TEST_F(DbTable, NestedBeginIsRefusedAndTheFirstTransactionStaysOpen) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    ASSERT_EQ(DB_OK, m_db.BeginTransaction());
    Forget();

    EXPECT_EQ(DB_ERROR, m_db.BeginTransaction());
    const auto lines = m_trace.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(2, lines[0].level);
    EXPECT_EQ("LocalDatabaseMgr::BeginTransaction", lines[0].module);
    EXPECT_EQ("cannot start a transaction within a transaction", lines[0].text);

    // This insert still belongs to the first transaction. The rollback below takes it away, which
    // shows that the refused begin neither committed nor ended anything.
    Add("t", MakeRow({{"a", "inside"}}));
    ASSERT_EQ(DB_OK, m_db.RollBack());
    EXPECT_TRUE(Ids("t").empty());
}

TEST_F(DbTable, RefusedStatementInsideATransactionDoesNotEndIt) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    ASSERT_EQ(DB_OK, m_db.BeginTransaction());
    const int id = Add("t", MakeRow({{"a", "1"}}));
    int ignored = 0;
    EXPECT_EQ(DB_ERROR, m_db.AddRecord("t", MakeRow({{"nosuch", "v"}}), &ignored));
    // 0 means that a transaction is still open. Ending it after a refused statement stays with the
    // caller, and the row added before the refusal is kept by the commit.
    EXPECT_EQ(0, sqlite3_get_autocommit(m_db.ConnectionForDiagnostics()));
    ASSERT_EQ(DB_OK, m_db.EndTransaction());
    EXPECT_EQ(std::vector<int>{id}, Ids("t"));
}

TEST_F(DbTable, FailedCommitInConvertRollsBackAndRegistersNothing) {
    Open();
    ASSERT_EQ(DB_OK, m_db.GennerateTable("t", {"a"}));
    const int id = Add("t", MakeRow({{"a", "1"}}));
    OtherConnection reader(FilePath());
    // A read transaction elsewhere keeps the commit from taking its exclusive lock.
    ASSERT_EQ(SQLITE_OK, reader.Exec("begin"));
    // A plain "begin" takes no lock yet; this first read takes the shared lock, and the open
    // transaction holds it until the commit below.
    ASSERT_EQ(std::vector<std::string>{"1"}, reader.Column("select a from t"));
    Forget();

    EXPECT_EQ(DB_ERROR, m_db.ConvertTable("t", {"z", "a"}));
    // Adding z works, adding a is refused and forgiven, and then the commit fails. SQLite leaves
    // the transaction open after a commit that found the database locked, so the manager has to
    // roll back itself.
    EXPECT_EQ((std::vector<std::string>{"begin transaction", "alter table t add z TEXT",
                                        "alter table t add a TEXT", "commit transaction",
                                        "rollback transaction"}),
              Statements());
    const auto lines = m_trace.Lines();
    // The failure is logged twice, first by EndTransaction with the library's message and then by
    // ConvertTable, which called it.
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("LocalDatabaseMgr::EndTransaction", lines[0].module);
    EXPECT_EQ("database is locked", lines[0].text);
    EXPECT_EQ(2, lines[1].level);
    EXPECT_EQ("LocalDatabaseMgr::ConvertTable", lines[1].module);
    EXPECT_EQ(1, sqlite3_get_autocommit(m_db.ConnectionForDiagnostics()));

    // Ends the read transaction and with it the lock, before the table is looked at again.
    ASSERT_EQ(SQLITE_OK, reader.Exec("commit"));
    Forget();
    EXPECT_EQ((Pairs{{"a", "1"}}), Cells(ReadRow("t", id)));
    // Column a by name, not a star and not z: the list from GennerateTable is still the registered
    // one.
    EXPECT_EQ(std::vector<std::string>{"select a from t where id = " + std::to_string(id)},
              Statements());
    EXPECT_TRUE(reader.Column("select name from pragma_table_info('t') where name = 'z'").empty());
}

}  // namespace
}  // namespace dbtest
