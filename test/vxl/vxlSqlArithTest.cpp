// The database's division: decimal quotients of numbers, the doubles' of
// BINARY_DOUBLE values, ZKV-01476 for a zero divisor (in SQL and as a
// block's ZERO_DIVIDE), and `/` taking its place among the other operators.
#include "vxlSqlStmtTestSupport.h"

#include <string>

namespace {

class VxlSqlArithTest : public VxlSqlStmtTest {
protected:
    // The value of a one-value query, or "error N".
    std::string one(const std::string &query)
    {
        VxlRows rows;
        int32_t code = userSql(s.svc, query, &rows);
        if (code)
            return "error " + std::to_string(code);
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "rows";
    }
};

TEST_F(VxlSqlArithTest, QuotientsAreDecimalAndTakeTheirPrecedence)
{
    struct Case {
        const char *expression, *expected;
    } cases[] = {
        {"9/2", "4.5"},
        {"-9/2", "-4.5"},
        {"9 / -2", "-4.5"},
        {"6/3", "2"},
        {"1/3", "0.333333333333333"}, // short operands: the engine's real
        {"1000000000000000000001/3", "333333333333333333333.666666666666666667"}, // 39 digits
        {"-2000000000000000000001/3", "-666666666666666666667"},
        {"12/2/3", "2"},      // left to right, not 12 / (2 / 3)
        {"2*3/4", "1.5"},     // the product divided
        {"7/2*2", "7.0"}, // the engine's product of the real 3.5
        {"1 + 3/2", "2.5"},
        {"(1 + 2)/2", "1.5"},
        {"'10'/4", "2.5"},
        {"abs(-9)/2", "4.5"},
        {"case when 1 = 1 then 9 end/2", "4.5"},
        {"123456789012345678901234567890123/1000", "123456789012345678901234567890.123"},
        {"-123456789012345678901234567890", "-123456789012345678901234567890"},
        {"-123456789012345678901234567890/10", "-12345678901234567890123456789"},
        {"1/1e-100", "1.0e+100"}, // a real: the doubles' quotient
        {"date '2020-01-01' + 1/24", "2020-01-01 01:00:00"}, // days of many digits
        {"(date '2020-01-02' - date '2020-01-01')/2", "0.5"},
        {"(select count(*) from dual)/2", "0.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(one(std::string("select ") + c.expression + " from dual"), c.expected)
            << c.expression;
    Case bad[] = {
        {"1/0", "error 1476"},          {"0/0", "error 1476"},
        {"1/(2-2)", "error 1476"},      {"'5'/'0'", "error 1476"},
        {"'x'/2", "error 1722"},        {"'1e125'/'1e-5'", "error 1426"},
    };
    for (const Case &c : bad)
        EXPECT_EQ(one(std::string("select ") + c.expression + " from dual"), c.expected)
            << c.expression;
    EXPECT_EQ(one("select 1/null from dual"), one("select null from dual"));
}

// Literals with a fraction or an exponent are numbers, not doubles: they
// divide and add as decimals, while BINARY_DOUBLE values keep the
// doubles' rules.
TEST_F(VxlSqlArithTest, FractionLiteralsAreNumbers)
{
    struct Case {
        const char *expression, *expected;
    } cases[] = {
        {"1.5/0", "error 1476"},
        {"1e3/0", "error 1476"},
        {"1/-0.0", "error 1476"},
        {"case when 0.1 + 0.2 = 0.3 then 'yes' else 'no' end", "yes"},
        {"case when 0.3 - 0.1 - 0.2 = 0 then 'yes' else 'no' end", "yes"},
        {"0.5 - 0.2 - 0.1", "0.2"},   // left to right
        {"-0.1 + 0.3", "0.2"},        // a literal with its sign
        {"1 - 0.9 + 2 * 0.5", "1.1"}, // a product in the chain
        {"7.5/2.5", "3"},
        {"12345678901234567890.1 + 0.2", "12345678901234567890.3"},
        {"cast(1.5 as binary_double)/0", "Inf"},
        {"case when cast(0.1 as binary_double) + 0.2 = 0.3 then 'yes' else 'no' end", "no"},
        {"'x' + 0.5", "error 1722"},
        {"null + 0.5", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(one(std::string("select ") + c.expression + " from dual"), c.expected)
            << c.expression;
}

TEST_F(VxlSqlArithTest, NumberColumnsDivideExactlyAndDoublesByTheirRules)
{
    ASSERT_EQ(exec("create table t(n number, d binary_double)"), 0) << vxlTestError(error).message;
    ASSERT_EQ(exec("insert into t values (12345678901234567890123456789, 2)"), 0);
    ASSERT_EQ(exec("insert into t (n) select n / 7 from t"), 0) << vxlTestError(error).message;
    ASSERT_EQ(exec("insert into t values (-98765432109876543210987654321, 1)"), 0);
    EXPECT_EQ(one("select n from t where d = 1"), "-98765432109876543210987654321");
    EXPECT_EQ(one("select n from t where d is null"), "1763668414462081127160493827");
    EXPECT_EQ(one("select n / 3 from t where d = 2"), "4115226300411522630041152263");
    EXPECT_EQ(one("select count(*) from t where 1000 / 3 > 333.3"), "3");
    EXPECT_EQ(one("select count(*) from t where 1000 / 3 < 333.3"), "0");
    EXPECT_EQ(one("select d / 4 from t where d = 2"), "0.5");
    EXPECT_EQ(one("select d / 0 from t where d = 2"), "Inf");
    EXPECT_EQ(one("select n / 0 from t where d = 2"), "error 1476");
    // A whole-number column rounds the quotient, not the engine's integer one.
    ASSERT_EQ(exec("create table w(i integer)"), 0);
    ASSERT_EQ(exec("insert into w values (7 / 2)"), 0) << vxlTestError(error).message;
    EXPECT_EQ(one("select i from w"), "4");
}

TEST_F(VxlSqlArithTest, BlocksDivideAndTakeZeroDivide)
{
    ASSERT_EQ(exec("create table r(v varchar2(60))"), 0);
    EXPECT_EQ(exec("declare n number := 9; begin insert into r values (n / 2); end;"), 0)
        << vxlTestError(error).message;
    EXPECT_EQ(exec("declare n number := 0; begin n := 1 / n; exception when zero_divide then "
                   "insert into r values ('caught ' || sqlcode); end;"),
              0)
        << vxlTestError(error).message;
    EXPECT_EQ(exec("declare n number := 0; begin n := 1 / n; end;"), 1476);
    VxlRows rows;
    ASSERT_EQ(userSql(s.svc, "select v from r order by v", &rows), 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "4.5");
    EXPECT_EQ(rows[1][0], "caught -1476");
}

} // namespace
