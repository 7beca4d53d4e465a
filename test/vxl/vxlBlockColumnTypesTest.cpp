// SQL in procedural blocks reads the column types of its tables as a
// statement does: arithmetic on time columns, values stored into
// whole-number columns, and a block made anew when a table it read is
// re-created with other types.
#include "vxlSqlStmtTestSupport.h"

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

// Holds one row in t, whose date is at midnight, timestamp at 10:00 and interval one day and two
// hours, and an empty r to store into. Since r.v is text, a stored value shows the type it was
// computed as: a date prints no fraction, a timestamp nine digits of one.
class VxlBlockColumnTypesTest : public VxlSqlStmtTest {
protected:
    void SetUp() override
    {
        VxlSqlStmtTest::SetUp();
        run("create table t (d date, ts timestamp, iv interval day to second, n number(5), i integer)");
        run("insert into t values (date '2024-01-31', timestamp '2024-01-31 10:00:00',"
            " interval '1 02:00:00' day to second, 7, 7)");
        run("create table r (v varchar2(100))");
    }

    // What a block's INSERT ... SELECT of `expression` from t stores.
    Rows fromBlock(const std::string &expression)
    {
        // Emptied first, so that several calls in one test each return just the row of their own
        // expression.
        run("delete from r");
        run("begin insert into r select " + expression + " from t; end;");
        return rows("select v from r");
    }
};

TEST_F(VxlBlockColumnTypesTest, ArithmeticOnTimeColumnsAsInAStatement)
{
    struct {
        const char *expression;
        const char *value;
    } cases[] = {
        {"d + 1", "2024-02-01 00:00:00"},
        {"ts + 1", "2024-02-01 10:00:00.000000000"},
        {"ts + iv", "2024-02-01 12:00:00.000000000"},
        {"d + iv", "2024-02-01 02:00:00"},
        {"d - date '2024-01-01'", "30.0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fromBlock(c.expression), Rows{c.value}) << c.expression;
        // The same expression as a plain query has to give the same text as the block did.
        EXPECT_EQ(rows(std::string("select ") + c.expression + " from t"), Rows{c.value}) << c.expression;
    }
}

TEST_F(VxlBlockColumnTypesTest, StoredProceduresReadColumnTypesToo)
{
    run("create procedure next_day is begin insert into r select d + 1 from t; end;");
    run("begin next_day; end;");
    EXPECT_EQ(rows("select v from r"), Rows{"2024-02-01 00:00:00"});
}

TEST_F(VxlBlockColumnTypesTest, StoresIntoWholeNumberAndDateColumnsAsAStatement)
{
    // Rounding goes to the nearest whole number with 2.5 going up to 3, and 1.5 days after
    // midnight of January 31 is noon of February 1.
    run("begin update t set n = 3.7, i = 2.5, d = d + 1.5; end;");
    EXPECT_EQ(rows("select n, i, d from t"), Rows{"4|3|2024-02-01 12:00:00"});
}

TEST_F(VxlBlockColumnTypesTest, BlockIsMadeAnewWhenItsTableChangesTypes)
{
    // One prepared handle serves both executes, so the second has to notice by itself that d is
    // now a number: 5 + 1 gives 6.
    VXLStmt *block = prepared("begin insert into r select d + 1 from t; end;");
    auto execute = [&] { return VXLStmtExecute(s.svc, block, error, 1, 0, nullptr, nullptr, 0); };
    ASSERT_EQ(execute(), VXL_SUCCESS) << vxlTestError(error).message;
    EXPECT_EQ(rows("select v from r"), Rows{"2024-02-01 00:00:00"});
    run("delete from r");
    run("drop table t");
    run("create table t (d number(5))");
    run("insert into t values (5)");
    ASSERT_EQ(execute(), VXL_SUCCESS) << vxlTestError(error).message;
    EXPECT_EQ(rows("select v from r"), Rows{"6"});
    VXLStmtRelease(block, error, nullptr, 0, VXL_STRLS_DROP);
}

} // namespace
