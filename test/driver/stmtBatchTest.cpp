// stmtBatchTest.cpp - what an execute of many iterations leaves: the
// failed iterations as batch errors with their offsets, the rows each
// iteration changed, and the placeholder names of a text.
#include <cstring>
#include <strings.h>

#include "stmtTestSupport.h"

namespace {

class ZelStmtBatchTest : public ZelStmtTestBase {
};

// ids 1, 2, 1, 3, 2 into a table keyed by id: iterations 2 and 4 fail with
// the database's unique constraint error while the others insert
TEST_F(ZelStmtBatchTest, FailedIterationsAndRowsOfEach)
{
    zelStmt *create = prepare("create table t (id number(9) primary key)");
    ASSERT_EQ(zelStmt_execute(create, 0, nullptr), 0) << lastMessage();
    zelStmt *insert = prepare("insert into t (id) values (:id)");
    zelVar *ids = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 5);
    const int64_t values[] = { 1, 2, 1, 3, 2 };
    for (uint32_t i = 0; i < 5; i++) {
        ids->buffer.externalData[i].isNull = 0;
        ids->buffer.externalData[i].value.asInt64 = values[i];
    }
    ASSERT_EQ(zelStmt_bindByPos(insert, 1, ids), 0) << lastMessage();
    ASSERT_EQ(zelStmt_executeMany(insert, ZEL_MODE_EXEC_BATCH_ERRORS |
            ZEL_MODE_EXEC_ARRAY_DML_ROWCOUNTS, 5), 0) << lastMessage();

    uint32_t count = 0;
    ASSERT_EQ(zelStmt_getBatchErrorCount(insert, &count), 0);
    ASSERT_EQ(count, 2u);
    zelErrorInfo errors[2];
    EXPECT_EQ(zelStmt_getBatchErrors(insert, 1, errors), -1);
    EXPECT_TRUE(failedWith("ZEL-1018: array size of 1 is too small"));
    ASSERT_EQ(zelStmt_getBatchErrors(insert, 2, errors), 0) << lastMessage();
    const uint32_t offsets[] = { 2, 4 };
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(errors[i].code, 1);
        EXPECT_EQ(errors[i].offset, offsets[i]);
        EXPECT_GT(errors[i].messageLength, 0u);
    }

    uint32_t numRowCounts = 0;
    uint64_t *rowCounts = nullptr;
    ASSERT_EQ(zelStmt_getRowCounts(insert, &numRowCounts, &rowCounts), 0)
            << lastMessage();
    ASSERT_EQ(numRowCounts, 5u);
    const uint64_t expected[] = { 1, 1, 0, 1, 0 };
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(rowCounts[i], expected[i]) << i;
    uint64_t total = 0;
    ASSERT_EQ(zelStmt_getRowCount(insert, &total), 0);
    EXPECT_EQ(total, 3u);

    // the next execute without batch errors leaves none behind
    ids->buffer.externalData[0].value.asInt64 = 9;
    ASSERT_EQ(zelStmt_executeMany(insert, 0, 1), 0) << lastMessage();
    ASSERT_EQ(zelStmt_getBatchErrorCount(insert, &count), 0);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(zelStmt_getRowCounts(insert, &numRowCounts, &rowCounts), 0)
            << lastMessage();
    EXPECT_EQ(numRowCounts, 0u);
}

// names in order of first appearance, each once, across the library's
// batches of 8
TEST_F(ZelStmtBatchTest, BindNames)
{
    std::string sql = "select :a";
    for (int i = 1; i <= 10; i++)
        sql.append(", :p").append(std::to_string(i)).append(", :a");
    sql += " from dual";
    zelStmt *stmt = prepare(sql);
    ASSERT_NE(stmt, nullptr) << lastMessage();

    const char *names[11];
    uint32_t lengths[11];
    uint32_t numNames = 11;
    ASSERT_EQ(zelStmt_getBindNames(stmt, &numNames, names, lengths), 0)
            << lastMessage();
    ASSERT_EQ(numNames, 11u);
    for (uint32_t i = 0; i < numNames; i++) {
        std::string expected = (i == 0) ? std::string("A") :
                std::string("P").append(std::to_string(i));
        EXPECT_EQ(lengths[i], expected.size());
        EXPECT_EQ(strncasecmp(names[i], expected.data(), lengths[i]), 0)
                << std::string(names[i], lengths[i]);
    }
    uint32_t bindCount = 0;
    ASSERT_EQ(zelStmt_getBindCount(stmt, &bindCount), 0);
    EXPECT_EQ(bindCount, 11u);

    numNames = 10;
    EXPECT_EQ(zelStmt_getBindNames(stmt, &numNames, names, lengths), -1);
    EXPECT_TRUE(failedWith("ZEL-1018: array size of 10 is too small"));

    zelStmt *none = prepare("commit");
    numNames = 11;
    ASSERT_EQ(zelStmt_getBindNames(none, &numNames, names, lengths), 0)
            << lastMessage();
    EXPECT_EQ(numNames, 0u);
}

} // namespace
