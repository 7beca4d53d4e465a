// stmtTest.cpp - statements of the driver against the library: the kind of
// each statement, rows changed through bound variables, the errors of
// binding and executing, what a failed execute decides about the
// statement cache, and closing (twice, and by the connection).
#include <cstring>

#include "stmtTestSupport.h"

namespace {

// Runs the driver's statement calls against a test database and checks return codes, error texts
// and the fields of the handles. Statements made through prepare join a list that teardown
// releases, so a test may close one but must leave its release to teardown. The helpers turn plain
// values into bind variables and run SQL on the shared connection conn. Tests that drop the last
// reference themselves, or need a threaded connection, prepare directly on a second connection and
// dispose of it at the end.
class ZelStmtTest : public ZelStmtTestBase {
protected:
    // Runs a statement without binds; its row count, or -1 on failure.
    int64_t run(const std::string &sql)
    {
        // The statement is not released here but at teardown, so each run leaves one more open
        // statement on the connection.
        zelStmt *stmt = prepare(sql);
        uint64_t count = 0;
        // The steps short-circuit: a failed prepare or execute skips the row count, and the
        // failing call's message can still be printed by the caller.
        if (!stmt || zelStmt_execute(stmt, 0, nullptr) < 0 ||
                zelStmt_getRowCount(stmt, &count) < 0)
            return -1;
        // The count is returned signed so that -1 for a failure stays distinct from 0, which DDL
        // and commit give.
        return (int64_t) count;
    }

    // An integer NUMBER variable of the values.
    zelVar *numbers(const std::vector<int64_t> &values)
    {
        // The array size is the number of values, so { 1, 2, 3 } gives three elements, and an
        // executeMany on the variable can use at most three iterations.
        zelVar *var = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64,
                (uint32_t) values.size());
        // The var test in the loop condition keeps a failed newVar from being dereferenced; the
        // caller then gets the null pointer. The elements are written straight into the buffer, so
        // the null flag has to be cleared together with setting the value.
        for (size_t i = 0; var && i < values.size(); i++) {
            var->buffer.externalData[i].isNull = 0;
            var->buffer.externalData[i].value.asInt64 = values[i];
        }
        return var;
    }

    // Builds a text variable with one element per string, set with explicit lengths. The element
    // size of 20 matches the varchar2(20) column of createTable.
    zelVar *texts(const std::vector<std::string> &values)
    {
        zelVar *var = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES,
                (uint32_t) values.size(), 20);
        // EXPECT is used because an ASSERT cannot return from a function that has a result; a
        // failed element is reported and the loop goes on.
        for (size_t i = 0; var && i < values.size(); i++)
            EXPECT_EQ(zelVar_setFromBytes(var, (uint32_t) i,
                    values[i].data(), (uint32_t) values[i].size()), 0)
                    << lastMessage();
        return var;
    }

    // The primary key matters to the cache test, which provokes a duplicate on it. The helper
    // returns void so that it can use ASSERT, which on failure leaves only this helper and not the
    // calling test.
    void createTable()
    {
        ASSERT_EQ(run("create table t (id number(9) primary key, "
                "name varchar2(20))"), 0) << lastMessage();
    }

    // For a statement the test has already executed itself; run covers the case where the SQL
    // needs no binds.
    uint64_t rowCount(zelStmt *stmt)
    {
        uint64_t count = 0;
        EXPECT_EQ(zelStmt_getRowCount(stmt, &count), 0) << lastMessage();
        return count;
    }
};

// The statements are prepared but not executed, so neither the table t nor the procedure p has to
// exist: the kind is known from preparing alone.
TEST_F(ZelStmtTest, KindOfEachStatement)
{
    struct Case {
        const char *sql;
        uint16_t type;
        int isQuery, isDML, isDDL, isProcedural, isReturning;
    };
    // The five numbers follow the order of the flags in Case. An update with a returning clause
    // gives 0, 1, 0, 0, 1, so it stays DML and is marked returning as well; commit and rollback
    // set none of the flags.
    const Case cases[] = {
        { "select 1 from dual", ZEL_STMT_TYPE_SELECT, 1, 0, 0, 0, 0 },
        { "with x as (select 1 a from dual) select a from x",
                ZEL_STMT_TYPE_SELECT, 1, 0, 0, 0, 0 },
        { "insert into t values (1, 'a')", ZEL_STMT_TYPE_INSERT,
                0, 1, 0, 0, 0 },
        { "update t set name = 'b'", ZEL_STMT_TYPE_UPDATE, 0, 1, 0, 0, 0 },
        { "delete from t", ZEL_STMT_TYPE_DELETE, 0, 1, 0, 0, 0 },
        { "merge into t using dual on (1 = 1) when matched then update "
                "set name = 'c'", ZEL_STMT_TYPE_MERGE, 0, 1, 0, 0, 0 },
        { "update t set name = 'b' returning id into :id",
                ZEL_STMT_TYPE_UPDATE, 0, 1, 0, 0, 1 },
        { "create table u (a number)", ZEL_STMT_TYPE_CREATE, 0, 0, 1, 0, 0 },
        { "drop table u", ZEL_STMT_TYPE_DROP, 0, 0, 1, 0, 0 },
        { "alter table t add (b number)", ZEL_STMT_TYPE_ALTER,
                0, 0, 1, 0, 0 },
        { "begin null; end;", ZEL_STMT_TYPE_BEGIN, 0, 0, 0, 1, 0 },
        { "declare a number; begin null; end;", ZEL_STMT_TYPE_DECLARE,
                0, 0, 0, 1, 0 },
        { "call p()", ZEL_STMT_TYPE_CALL, 0, 0, 0, 1, 0 },
        { "commit", ZEL_STMT_TYPE_COMMIT, 0, 0, 0, 0, 0 },
        { "rollback", ZEL_STMT_TYPE_ROLLBACK, 0, 0, 0, 0, 0 },
    };
    for (const Case &c : cases) {
        // Every case fails on the same source lines, so the trace adds the SQL that tells them
        // apart.
        SCOPED_TRACE(c.sql);
        zelStmt *stmt = prepare(c.sql);
        ASSERT_NE(stmt, nullptr) << lastMessage();
        zelStmtInfo info = {};
        ASSERT_EQ(zelStmt_getInfo(stmt, &info), 0) << lastMessage();
        EXPECT_EQ(info.statementType, c.type);
        EXPECT_EQ(info.isQuery, c.isQuery);
        EXPECT_EQ(info.isDML, c.isDML);
        EXPECT_EQ(info.isDDL, c.isDDL);
        EXPECT_EQ(info.isProcedural, c.isProcedural);
        EXPECT_EQ(info.isReturning, c.isReturning);
    }
}

// rows inserted by position and by name are found again by the row counts
// of the statements that change them
TEST_F(ZelStmtTest, RowsChangedThroughBoundVariables)
{
    createTable();
    zelStmt *insert = prepare("insert into t (id, name) values (:id, :name)");
    ASSERT_NE(insert, nullptr) << lastMessage();
    uint32_t bindCount = 0;
    // The count comes from the two placeholders in the text, before anything is bound.
    ASSERT_EQ(zelStmt_getBindCount(insert, &bindCount), 0) << lastMessage();
    EXPECT_EQ(bindCount, 2u);

    // Row i takes element i of both variables, giving (1, one), (2, two) and (3, two). The
    // repeated name lets one later delete remove two rows.
    zelVar *ids = numbers({ 1, 2, 3 });
    zelVar *names = texts({ "one", "two", "two" });
    ASSERT_EQ(zelStmt_bindByPos(insert, 1, ids), 0) << lastMessage();
    // The name is given without its colon and with its length, 4. Binding one placeholder by
    // position and the other by name shows that both ways work in one statement.
    ASSERT_EQ(zelStmt_bindByName(insert, "name", 4, names), 0)
            << lastMessage();
    ASSERT_EQ(zelStmt_executeMany(insert, 0, 3), 0) << lastMessage();
    EXPECT_EQ(rowCount(insert), 3u);

    // a second bind of the name replaces the variable, and the statement
    // keeps no reference to the first
    zelStmt *remove = prepare("delete from t where name = :name");
    ASSERT_NE(remove, nullptr) << lastMessage();
    zelVar *first = texts({ "one" });
    zelVar *second = texts({ "two" });
    ASSERT_EQ(zelStmt_bindByName(remove, "name", 4, first), 0);
    ASSERT_EQ(zelStmt_bindByName(remove, "name", 4, second), 0)
            << lastMessage();
    // The test holds one reference to each variable and a bind adds one. After the rebind the
    // first is back at 1, while the second has 2.
    EXPECT_EQ(first->header.refCount, 1u);
    EXPECT_EQ(second->header.refCount, 2u);
    // Starts at 7 so that the 0 expected below must have been written by the execute.
    uint32_t numQueryColumns = 7;
    ASSERT_EQ(zelStmt_execute(remove, 0, &numQueryColumns), 0)
            << lastMessage();
    EXPECT_EQ(numQueryColumns, 0u);
    EXPECT_EQ(rowCount(remove), 2u);
    // Three rows went in and two were removed by name, so one is left.
    EXPECT_EQ(run("delete from t"), 1);
    // a statement that is neither DML nor a block counts no rows
    EXPECT_EQ(run("commit"), 0);
}

// no rowid without a changed row: after a query, or DML that changed none
TEST_F(ZelStmtTest, NoLastRowidWithoutAChangedRow)
{
    // The table stays empty, so the update and the delete succeed without touching a row.
    createTable();
    for (const char *sql : { "update t set name = 'x' where id = 1",
            "delete from t", "select id from t", "commit" }) {
        SCOPED_TRACE(sql);
        zelStmt *stmt = prepare(sql);
        ASSERT_EQ(zelStmt_execute(stmt, 0, nullptr), 0) << lastMessage();
        // Preset to some non-null address, which is not used as a rowid, so that the check proves
        // the call stored a null pointer and did not just leave the variable alone.
        zelRowid *rowid = (zelRowid *) stmt;
        ASSERT_EQ(zelStmt_getLastRowid(stmt, &rowid), 0) << lastMessage();
        EXPECT_EQ(rowid, nullptr);
    }
    zelStmt *stmt = prepare("commit");
    EXPECT_EQ(zelStmt_getLastRowid(stmt, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter rowid"));
}

// Each refused call must leave the statement usable: the valid bind by position works after four
// failed binds, and the table is still empty at the end.
TEST_F(ZelStmtTest, BindAndExecuteErrors)
{
    createTable();
    zelStmt *insert = prepare("insert into t (id) values (:id)");
    ASSERT_NE(insert, nullptr) << lastMessage();
    zelVar *four = numbers({ 1, 2, 3, 4 });

    // An empty name and a null name with a length are different errors: the first is reported as
    // unsupported, the second as a bad parameter.
    EXPECT_EQ(zelStmt_bindByName(insert, "", 0, four), -1);
    EXPECT_TRUE(failedWith("ZEL-1013", "bind zero length name"));
    EXPECT_EQ(zelStmt_bindByName(insert, nullptr, 2, four), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter name"));
    // A connection is a valid handle of the wrong type, so this shows that the check looks at the
    // type and not just for null.
    EXPECT_EQ(zelStmt_bindByPos(insert, 1, (zelVar *) conn), -1);
    EXPECT_TRUE(failedWith("ZEL-1002", "bind by pos"));
    EXPECT_EQ(zelStmt_bindByName(insert, "id", 2, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1002", "bind by name"));

    ASSERT_EQ(zelStmt_bindByPos(insert, 1, four), 0) << lastMessage();
    // Five iterations would read past the four elements of the bound variable, so the call is
    // refused.
    EXPECT_EQ(zelStmt_executeMany(insert, 0, 5), -1);
    EXPECT_TRUE(failedWith("ZEL-1018: array size of 4 is too small"));

    zelStmt *query = prepare("select id from t");
    EXPECT_EQ(zelStmt_executeMany(query, 0, 2), -1);
    EXPECT_TRUE(failedWith("ZEL-1013", "check statement type"));
    // A block is refused for these two modes, each with 2 iterations; both give the same error.
    zelStmt *block = prepare("begin null; end;");
    EXPECT_EQ(zelStmt_executeMany(block, ZEL_MODE_EXEC_BATCH_ERRORS, 2), -1);
    EXPECT_TRUE(failedWith("ZEL-1063"));
    EXPECT_EQ(zelStmt_executeMany(block, ZEL_MODE_EXEC_ARRAY_DML_ROWCOUNTS,
            2), -1);
    EXPECT_TRUE(failedWith("ZEL-1063"));

    // nothing was inserted by the refused calls
    EXPECT_EQ(run("delete from t"), 0);
}

TEST_F(ZelStmtTest, PrepareErrors)
{
    zelStmt *stmt = nullptr;
    // A null text with a length of 4 is refused.
    EXPECT_EQ(zelConn_prepareStmt(conn, nullptr, 4, &stmt), -1);
    EXPECT_TRUE(failedWith("ZEL-1053"));
    EXPECT_EQ(zelConn_prepareStmt(conn, "commit", 6, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter stmt"));
    // The close comes last because the argument checks above need a connected conn.
    ASSERT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr, 0),
            0) << lastMessage();
    EXPECT_EQ(zelConn_prepareStmt(conn, "commit", 6, &stmt), -1);
    EXPECT_TRUE(failedWith("ZEL-1010"));
}

// a failure that only concerns the data keeps the statement fit for the
// cache; any other drops it from the cache when it closes
TEST_F(ZelStmtTest, FailedExecuteDecidesAboutTheCache)
{
    createTable();
    EXPECT_EQ(run("insert into t (id) values (1)"), 1) << lastMessage();

    // Id 1 already exists, so the primary key rejects the row with database error 1. The SQL
    // itself is fine and worth caching, so the flag stays unset.
    zelStmt *duplicate = prepare("insert into t (id) values (1)");
    EXPECT_EQ(zelStmt_execute(duplicate, 0, nullptr), -1);
    EXPECT_EQ(lastError().code, 1) << lastMessage();
    EXPECT_FALSE(duplicate->deleteFromCache);

    // Here the statement itself is at fault, as its table does not exist, so the flag is set.
    // Closing it must still succeed.
    zelStmt *missing = prepare("insert into nowhere (id) values (1)");
    EXPECT_EQ(zelStmt_execute(missing, 0, nullptr), -1);
    EXPECT_NE(lastError().code, 0) << lastMessage();
    EXPECT_TRUE(missing->deleteFromCache);
    EXPECT_EQ(zelStmt_close(missing), 0) << lastMessage();
}

TEST_F(ZelStmtTest, ClosingTwiceAndCallsAfterClose)
{
    zelStmt *stmt = prepare("commit");
    ASSERT_NE(stmt, nullptr) << lastMessage();
    ASSERT_EQ(zelStmt_close(stmt), 0) << lastMessage();
    // The second close is a successful no-op. The memory stays valid because the reference
    // released at teardown is still held, which also permits the calls below.
    EXPECT_EQ(zelStmt_close(stmt), 0) << lastMessage();
    zelStmtInfo info;
    EXPECT_EQ(zelStmt_getInfo(stmt, &info), -1);
    EXPECT_TRUE(failedWith("ZEL-1039: statement was already closed",
            "check closed"));
    EXPECT_EQ(zelStmt_execute(stmt, 0, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1039"));
    EXPECT_EQ(conn->openStmts->numUsedSlots, 0u);
}

// closing the connection closes its statements, which then refuse calls
// and release cleanly
TEST_F(ZelStmtTest, ClosingTheConnectionClosesItsStatements)
{
    createTable();
    // The statement createTable ran is still open until teardown, so the check below is relative
    // to this count.
    uint32_t before = conn->openStmts->numUsedSlots;
    zelStmt *insert = prepare("insert into t (id) values (:1)");
    ASSERT_NE(insert, nullptr) << lastMessage();
    // The bound variable gives the close something to let go of, which the later check for no bind
    // variables relies on.
    ASSERT_EQ(zelStmt_bindByPos(insert, 1, numbers({ 1 })), 0)
            << lastMessage();
    zelStmt *other = prepare("commit");
    ASSERT_NE(other, nullptr) << lastMessage();
    EXPECT_EQ(conn->openStmts->numUsedSlots, before + 2);

    ASSERT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr, 0),
            0) << lastMessage();
    // Zero and not the earlier count: the close also ends the statements opened before this test's
    // two.
    EXPECT_EQ(conn->openStmts->numUsedSlots, 0u);
    EXPECT_EQ(insert->handle, nullptr);
    EXPECT_EQ(insert->numBindVars, 0u);
    EXPECT_EQ(zelStmt_execute(insert, 0, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1039"));
    // Closing a statement the connection has already closed succeeds, like a second close.
    EXPECT_EQ(zelStmt_close(other), 0) << lastMessage();
}

// the last releases of statements racing with their connection's close
// (in a threaded environment): each statement is closed once, never while
// the session ends, and freed only after the close is done with it
TEST_F(ZelStmtTest, LastReleaseRacingTheConnectionClose)
{
    // The outcome depends on thread timing, so the race is repeated on a fresh connection each
    // round.
    for (int round = 0; round < 20; round++) {
        zelConn *other = connectThreaded();
        ASSERT_NE(other, nullptr) << lastMessage();
        std::vector<zelStmt *> racing;
        for (int i = 0; i < 8; i++) {
            zelStmt *stmt = nullptr;
            ASSERT_EQ(zelConn_prepareStmt(other, "commit", 6, &stmt), 0)
                    << lastMessage();
            // Kept out of the teardown list, since the race drops these references and a second
            // release would be one too many.
            racing.push_back(stmt);
        }
        closeWhileReleasing(other, racing, zelStmt_release);
        EXPECT_EQ(other->openStmts->numUsedSlots, 0u);
        dispose(other);
    }
}

// a cursor whose last reference is its variable's, bound only to a
// statement, is freed by the connection's close while it closes that
// statement: the close finishes and closes both
TEST_F(ZelStmtTest, ClosingTheConnectionFreesACursorOnlyItsStatementHolds)
{
    zelConn *other = connect();
    ASSERT_NE(other, nullptr) << lastMessage();
    const char sql[] = "begin open :c for select 1 from dual; end;";
    zelStmt *block = nullptr;
    // The size less one leaves out the terminating null of the array.
    ASSERT_EQ(zelConn_prepareStmt(other, sql, sizeof(sql) - 1, &block), 0)
            << lastMessage();
    zelVar *cursor = nullptr;
    zelData *data = nullptr;
    ASSERT_EQ(zelConn_newVar(other, ZEL_DB_TYPE_CURSOR, ZEL_NATIVE_STMT, 1, 0,
            false, nullptr, &cursor, &data), 0) << lastMessage();
    ASSERT_EQ(zelStmt_bindByName(block, "c", 1, cursor), 0) << lastMessage();
    // Gives up the test's own reference, so the bind in the block is the only thing keeping the
    // cursor variable alive.
    ASSERT_EQ(zelVar_release(cursor), 0);
    ASSERT_EQ(zelStmt_execute(block, 0, nullptr), 0) << lastMessage();
    // One slot is the block, the other the cursor's statement.
    EXPECT_EQ(other->openStmts->numUsedSlots, 2u);

    ASSERT_EQ(zelConn_close(other, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr, 0),
            0) << lastMessage();
    EXPECT_EQ(other->openStmts->numUsedSlots, 0u);
    EXPECT_EQ(block->numBindVars, 0u);
    // The test still holds its reference to the block, so the block outlives the close and is
    // released here.
    EXPECT_EQ(zelStmt_release(block), 0);
    dispose(other);
}

// Setting 10 first makes the final 100 meaningful: it shows that 0 restores the default, neither
// keeping the old size nor being stored as zero.
TEST_F(ZelStmtTest, FetchArraySizeZeroMeansTheDefault)
{
    zelStmt *stmt = prepare("select 1 from dual");
    ASSERT_NE(stmt, nullptr) << lastMessage();
    uint32_t size = 0;
    ASSERT_EQ(zelStmt_setFetchArraySize(stmt, 10), 0);
    ASSERT_EQ(zelStmt_getFetchArraySize(stmt, &size), 0);
    EXPECT_EQ(size, 10u);
    ASSERT_EQ(zelStmt_setFetchArraySize(stmt, 0), 0);
    ASSERT_EQ(zelStmt_getFetchArraySize(stmt, &size), 0);
    EXPECT_EQ(size, 100u);
}

} // namespace
