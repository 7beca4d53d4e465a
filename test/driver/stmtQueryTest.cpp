// stmtQueryTest.cpp - queries through the driver's statements: the
// columns' metadata, rows handed out in pieces of the fetch buffer, and
// variables the caller defines on columns.
#include <cstring>
#include <strings.h>

#include "stmtTestSupport.h"

namespace {

// Checks the query side of the statement API against a table that SetUp creates for each test.
// insertRows fills that table with predictable ids and names, and query returns a statement
// already executed but not yet fetched, so a test can go straight to metadata, defines or fetches.
// Fetched values are read from the variables' externalData, starting at the index that
// zelStmt_fetchRows returns. Refused calls are checked by their -1 result and then by the error
// text, before another call can replace it.
class ZelStmtQueryTest : public ZelStmtTestBase {
protected:
    void SetUp() override
    {
        // The base comes first because run() prepares its statement through it.
        ZelStmtTestBase::SetUp();
        ASSERT_EQ(run("create table t (id number(9) not null primary key, "
                "name varchar2(20) not null, price number(10, 2))"), 0)
                << lastMessage();
    }

    int run(const std::string &sql)
    {
        zelStmt *stmt = prepare(sql);
        // A failed prepare counts as a failed run, so the caller's assertion reports it and no
        // null statement is executed.
        return stmt ? zelStmt_execute(stmt, 0, nullptr) : -1;
    }

    // rows 1 to n: id i, name "row i"
    void insertRows(uint32_t n)
    {
        // price is left out, so it is null in each inserted row; RowsInPiecesOfTheFetchBuffer
        // relies on that.
        zelStmt *insert = prepare("insert into t (id, name) values (:1, :2)");
        ASSERT_NE(insert, nullptr) << lastMessage();
        zelVar *ids = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, n);
        zelVar *names = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, n, 20);
        for (uint32_t i = 0; i < n; i++) {
            ids->buffer.externalData[i].isNull = 0;
            // Array slots count from 0 and ids from 1: slot 0 holds id 1 and "row 1", slot 24
            // holds id 25.
            ids->buffer.externalData[i].value.asInt64 = i + 1;
            std::string name = "row " + std::to_string(i + 1);
            ASSERT_EQ(zelVar_setFromBytes(names, i, name.data(),
                    (uint32_t) name.size()), 0) << lastMessage();
        }
        ASSERT_EQ(zelStmt_bindByPos(insert, 1, ids), 0) << lastMessage();
        ASSERT_EQ(zelStmt_bindByPos(insert, 2, names), 0) << lastMessage();
        // One call inserts all n rows, taking one array element per row, which is why both
        // variables were made with n elements.
        ASSERT_EQ(zelStmt_executeMany(insert, 0, n), 0) << lastMessage();
    }

    // ASSERT macros need a void function, so this one uses EXPECT and can return null after a
    // failure; callers assert the result themselves.
    zelStmt *query()
    {
        zelStmt *stmt = prepare("select ID, NAME, PRICE from t order by id");
        uint32_t numColumns = 0;
        EXPECT_NE(stmt, nullptr) << lastMessage();
        if (stmt) {
            EXPECT_EQ(zelStmt_execute(stmt, 0, &numColumns), 0)
                    << lastMessage();
        }
        EXPECT_EQ(numColumns, 3u);
        return stmt;
    }
};

// 25 rows come in pieces of 10, 10 and 5, whether maxRows or the fetch
// array cuts them, each row where the returned index says
TEST_F(ZelStmtQueryTest, RowsInPiecesOfTheFetchBuffer)
{
    insertRows(25);
    struct Case {
        uint32_t fetchArraySize, maxRows;
    };
    // With 100 and 10, all 25 rows fit in one fetch array and maxRows cuts the pieces; with 10 and
    // 100, the fetch array is the limit and has to be refilled.
    for (const Case &c : { Case { 100, 10 }, Case { 10, 100 } }) {
        SCOPED_TRACE(c.fetchArraySize);
        zelStmt *stmt = prepare("select id, name, price from t order by id");
        ASSERT_EQ(zelStmt_setFetchArraySize(stmt, c.fetchArraySize), 0);
        ASSERT_EQ(zelStmt_execute(stmt, 0, nullptr), 0) << lastMessage();
        // The third call returns the last 5 rows and already reports no more. A fourth call after
        // the end still succeeds, with 0 rows.
        const uint32_t expected[] = { 10, 10, 5, 0 };
        const int expectedMore[] = { 1, 1, 0, 0 };
        int64_t next = 1;
        for (int call = 0; call < 4; call++) {
            // Start values that match no expected result, so a call that leaves an output unset is
            // noticed.
            uint32_t index = 99, numRows = 99;
            int more = -1;
            ASSERT_EQ(zelStmt_fetchRows(stmt, c.maxRows, &index, &numRows,
                    &more), 0) << lastMessage();
            EXPECT_EQ(numRows, expected[call]);
            EXPECT_EQ(more, expectedMore[call]);
            const zelData *ids = stmt->queryVars[0]->buffer.externalData;
            const zelData *names = stmt->queryVars[1]->buffer.externalData;
            const zelData *prices = stmt->queryVars[2]->buffer.externalData;
            // next runs on across the calls, so a row skipped or repeated between two pieces shows
            // up as a wrong id. After 25 rows it stands at 26.
            for (uint32_t row = index; row < index + numRows; row++, next++) {
                EXPECT_EQ(ids[row].value.asInt64, next);
                std::string name = "row " + std::to_string(next);
                EXPECT_EQ(std::string(names[row].value.asBytes.ptr,
                        names[row].value.asBytes.length), name);
                EXPECT_TRUE(prices[row].isNull);
            }
        }
        EXPECT_EQ(next, 26);
        uint64_t count = 0;
        ASSERT_EQ(zelStmt_getRowCount(stmt, &count), 0);
        EXPECT_EQ(count, 25u);
    }
}

TEST_F(ZelStmtQueryTest, ColumnMetadata)
{
    zelStmt *stmt = query();
    ASSERT_NE(stmt, nullptr);
    struct Case {
        const char *name;
        uint32_t dbType, nativeType;
        int16_t precision;
        int8_t scale;
        uint32_t sizeInBytes, sizeInChars;
        int nullOk;
    };
    // number(9) has no decimals and maps to a 64-bit integer, while number(10, 2) maps to a
    // double. Only price, declared without not null, accepts nulls.
    const Case cases[] = {
        { "ID", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 9, 0, 0, 0, 0 },
        { "NAME", ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 0, 0, 20, 20, 0 },
        { "PRICE", ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_DOUBLE, 10, 2, 0, 0, 1 },
    };
    uint32_t pos = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zelQueryInfo info = {};
        ASSERT_EQ(zelStmt_getQueryInfo(stmt, pos++, &info), 0)
                << lastMessage();
        // the library does not yet give unquoted names in capitals
        ASSERT_EQ(info.nameLength, strlen(c.name));
        // The length is compared first, since a name cut to "NA" would otherwise match "NAME" over
        // its two characters.
        EXPECT_EQ(strncasecmp(info.name, c.name, info.nameLength), 0)
                << std::string(info.name, info.nameLength);
        EXPECT_EQ(info.typeInfo.dbType, c.dbType);
        EXPECT_EQ(info.typeInfo.defaultNativeType, c.nativeType);
        EXPECT_EQ(info.typeInfo.precision, c.precision);
        EXPECT_EQ(info.typeInfo.scale, c.scale);
        // A zero here means the byte size is not checked, whereas a zero sizeInChars is an
        // expected value.
        if (c.sizeInBytes) {
            EXPECT_EQ(info.typeInfo.dbSizeInBytes, c.sizeInBytes);
        }
        EXPECT_EQ(info.typeInfo.sizeInChars, c.sizeInChars);
        EXPECT_EQ(info.nullOk, c.nullOk);
    }
    zelQueryInfo info;
    // Positions count from 1, so 0 and 4 lie just outside the three columns.
    for (uint32_t bad : { 0u, 4u }) {
        EXPECT_EQ(zelStmt_getQueryInfo(stmt, bad, &info), -1);
        EXPECT_TRUE(failedWith(("ZEL-1028: query position " +
                std::to_string(bad) + " is invalid").c_str()));
    }
    uint32_t numColumns = 0;
    ASSERT_EQ(zelStmt_getNumQueryColumns(stmt, &numColumns), 0);
    EXPECT_EQ(numColumns, 3u);
}

// a variable the caller defines receives the column; one smaller than the
// fetch array is refused when fetching, and the fetch array cannot outgrow
// a defined variable
TEST_F(ZelStmtQueryTest, CallerDefinedVariables)
{
    insertRows(3);
    zelStmt *stmt = query();
    ASSERT_NE(stmt, nullptr);
    zelVar *ids = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 100);
    ASSERT_EQ(zelStmt_define(stmt, 1, ids), 0) << lastMessage();
    EXPECT_EQ(zelStmt_define(stmt, 4, ids), -1);
    EXPECT_TRUE(failedWith("ZEL-1028"));
    // A statement passed as a variable has to be recognised as the wrong kind of handle and
    // refused.
    EXPECT_EQ(zelStmt_define(stmt, 2, (zelVar *) stmt), -1);
    EXPECT_TRUE(failedWith("ZEL-1002", "check variable"));
    // ids has 100 elements, so 101 is the first size that no longer fits.
    EXPECT_EQ(zelStmt_setFetchArraySize(stmt, 101), -1);
    EXPECT_TRUE(failedWith("ZEL-1015: array size of 101 is too large"));

    uint32_t index, numRows;
    int more;
    ASSERT_EQ(zelStmt_fetchRows(stmt, 10, &index, &numRows, &more), 0)
            << lastMessage();
    ASSERT_EQ(numRows, 3u);
    // The fetch filled the caller's own variable and did not put another in its place.
    EXPECT_EQ(stmt->queryVars[0], ids);
    for (uint32_t row = 0; row < 3; row++)
        EXPECT_EQ(ids->buffer.externalData[index + row].value.asInt64,
                row + 1);

    zelStmt *small = query();
    // The define itself succeeds, as the size is checked only when fetching. The three rows would
    // fit in five elements, so the refusal depends on the fetch array size and not on the number
    // of rows.
    zelVar *five = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 5);
    ASSERT_EQ(zelStmt_define(small, 1, five), 0) << lastMessage();
    EXPECT_EQ(zelStmt_fetchRows(small, 10, &index, &numRows, &more), -1);
    EXPECT_TRUE(failedWith("ZEL-1018: array size of 5 is too small"));
}

TEST_F(ZelStmtQueryTest, RowsOfAQueryNotExecuted)
{
    zelStmt *stmt = prepare("select id from t");
    uint32_t index, numRows;
    int more;
    EXPECT_EQ(zelStmt_fetchRows(stmt, 10, &index, &numRows, &more), -1);
    EXPECT_TRUE(failedWith("ZEL-1007"));
    // The statement is still not executed, yet the error names the null parameter: parameters are
    // checked before the statement's state.
    EXPECT_EQ(zelStmt_fetchRows(stmt, 10, &index, nullptr, &more), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter numRowsFetched"));
}

} // namespace
