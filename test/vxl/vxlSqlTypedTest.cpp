// The database's SQL where the translation reads the column types of the
// tables a statement names: arithmetic on time columns, values of
// whole-number columns, and statements translated again when those types
// change.
#include "vxlSqlStmtTestSupport.h"

#include <string>
#include <vector>

namespace {

// Runs SQL whose meaning depends on the declared column types and compares the resulting rows.
// `SetUp` leaves one row in `tc`, with dates, timestamps, intervals, a number and a text, on which
// the arithmetic tests work. Another test replaces that table under cached statements to see that
// they follow the new types. The last one writes fractions to whole-number columns through
// inserts, updates, a merge and array binds.
class VxlSqlTypedTest : public VxlSqlStmtTest {
protected:
    void SetUp() override
    {
        // The base opens the session that the statements below need.
        VxlSqlStmtTest::SetUp();
        run("create table tc (id number, d1 date, d2 date, t1 timestamp, t2 timestamp,"
            " ym interval year to month, ds interval day to second, n number, s varchar2(20))");
        // The values are picked for easy sums: February 2024 has 29 days, so d1 - d2 is 29, and t2
        // lies 12 hours less half a second before t1.
        run("insert into tc values (1, date '2024-03-01', date '2024-02-01',"
            " timestamp '2024-01-02 00:00:00', timestamp '2024-01-01 12:00:00.5',"
            " interval '1-2' year to month, interval '1 02:00:00' day to second, 2, '2024')");
    }
};

// `+` and `-` with a time column are time sums, however the column is
// named; other columns keep the engine's arithmetic.
TEST_F(VxlSqlTypedTest, TimeColumnsAddAndSubtract)
{
    // Worked from the row in `SetUp`: t1 - t2 is 11:59:59.5, d2 + ym adds one year and two months
    // to reach 2025-04-01, and d1 - 0.5 goes back twelve hours to noon on the leap day. In s + 1
    // the text '2024' is used as a number, which gives 2025.
    struct Case {
        const char *query, *value;
    } cases[] = {
        {"select d1 - d2 from tc", "29.0"},
        {"select d1 + 1 from tc", "2024-03-02 00:00:00"},
        {"select 1 + d1 from tc", "2024-03-02 00:00:00"},
        {"select x.d1 - 0.5 from tc x", "2024-02-29 12:00:00"},
        {"select tc.d1 + n from tc", "2024-03-03 00:00:00"},
        {"select scott.tc.d1 + n from scott.tc", "2024-03-03 00:00:00"},
        {"select \"D1\" + 1 from tc", "2024-03-02 00:00:00"},
        {"select t1 - t2 from tc", "+00 11:59:59.500000000"},
        {"select d2 + ym from tc", "2025-04-01 00:00:00"},
        {"select t1 + ds from tc", "2024-01-03 02:00:00.000000000"},
        {"select t1 - interval '1' day from tc", "2024-01-01 00:00:00.000000000"},
        {"select d1 + 1 - 1 from tc", "2024-03-01 00:00:00"},
        {"select trunc(t2) from tc", "2024-01-01 00:00:00"},
        {"select a.d1 - b.d2 from tc a join tc b on a.id = b.id", "29.0"},
        {"select s.d1 + 1 from (select d1 from tc) s", "2024-03-02 00:00:00"},
        {"select n + 1 from tc", "3"},
        {"select s + 1 from tc", "2025"},
        {"select id from tc where d1 - 1 > d2 and t1 - t2 < interval '1' day", "1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(one(c.query), c.value) << c.query;
}

TEST_F(VxlSqlTypedTest, TimeColumnsInChanges)
{
    // d1 - d2 is 29, so the row matches. d2 moves on to February 2, and t1 goes back 1 day and 2
    // hours, from midnight on January 2 to 22:00 on December 31.
    run("update tc set d2 = d2 + 1, t1 = t1 - ds where d1 - d2 > 1");
    // Reads and writes the same table: the one existing row gives one new row, dated 7 days later,
    // whose unnamed columns are null.
    run("insert into tc (id, d1) select 2, d1 + 7 from tc");
    EXPECT_EQ(rows("select id, d1, d2, t1 from tc order by id"),
              (std::vector<std::string>{"1|2024-03-01 00:00:00|2024-02-02 00:00:00|"
                                        "2023-12-31 22:00:00.000000000",
                                        "2|2024-03-08 00:00:00|~|~"}));
}

// A cached statement whose table is made again with other types is
// translated again: DML and WHERE clauses take the new types, a query
// whose select list changed fails once with ZKV-01007.
TEST_F(VxlSqlTypedTest, RecreatedTablesTranslateAgain)
{
    // These texts stay the same throughout, because the cache finds a statement again by its text.
    const std::string update = "update tc set n = 5 where d1 + 1 = date '2024-03-02'";
    const std::string sum = "select d1 + 1 from tc";
    const std::string query = "select d1 from tc where d1 + 1 = date '2024-03-02'";
    const std::string insert = "insert into tc (n) values (1.5)";
    // Released into the statement cache, so that the next prepare takes it.
    auto executed = [&](const std::string &sql) {
        VXLStmt *stmt = prepared(sql);
        // One iteration also fetches a first row from a query, so a query with a match counts 1
        // and one without ends in status 100.
        int32_t result = VXLStmtExecute(s.svc, stmt, error, 1, 0, nullptr, nullptr, 0);
        uint64_t count = 0;
        VXLAttrGet(stmt, VXL_HTYPE_STMT, &count, nullptr, VXL_ATTR_UB8_ROW_COUNT, error);
        int32_t code = result == VXL_ERROR ? lastCode() : result;
        // The default release leaves the statement in the cache, unlike the helpers of the base
        // fixture, which drop it.
        VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DEFAULT);
        return code ? "error " + std::to_string(code) : std::to_string(count);
    };
    run("drop table tc");
    run("create table tc (d1 varchar2(20), n number)");
    run("insert into tc values ('2024-03-01', 1)");
    // d1 is text here, so d1 + 1 is plain arithmetic and not the next day; no row matches.
    EXPECT_EQ(executed(update), "0");
    EXPECT_EQ(executed(sum), "1");
    EXPECT_EQ(executed(query), "error 100"); // no row
    EXPECT_EQ(executed(insert), "1");
    // The insert names only `n`, so a null d1 picks out its row. `n` has no precision yet and
    // keeps 1.5.
    EXPECT_EQ(one("select n from tc where d1 is null"), "1.5");
    run("drop table tc");
    run("create table tc (d1 date, n number(3))");
    run("insert into tc values (date '2024-03-01', 1)");
    // With d1 a DATE the same text now means the next day, and the row matches.
    EXPECT_EQ(executed(update), "1");
    EXPECT_EQ(one(sum), "2024-03-02 00:00:00");
    // The select list has changed from text to a date, which is reported once; the second run
    // works with the new type.
    EXPECT_EQ(executed(query), "error 1007");
    EXPECT_EQ(executed(query), "1");
    EXPECT_EQ(executed(insert), "1");
    // The same insert now goes to a NUMBER(3), so 1.5 is rounded to 2.
    EXPECT_EQ(one("select n from tc where d1 is null"), "2");
}

// NUMBER(p) and INTEGER columns keep whole numbers, rounded half away
// from zero, by every write the translation sees the target of.
TEST_F(VxlSqlTypedTest, WholeNumberColumnsRoundTheirValues)
{
    run("create table w (id integer, p number(5), q number(6, 1), r number, c char(3))");
    // Run in order, as later writes use earlier rows. Row 3 starts with p = 8 from '7.5', and
    // adding 0.5 gives 8.5, stored as 9. The merge takes row 2 from -3 to -2.5, stored as -3
    // again, and inserts 9 + 1.5 = 10.5 as id 11. Column lists in another order, aliases and a
    // CASE check that each value is matched with its target column.
    const char *writes[] = {
        "insert into w values (1, 1.5, 1.25, 1.5, 'a')",
        "insert into w (p, id) values (-2.5, 2.4)",
        "insert into w (id, p) values (3, '7.5'), (4, 2 * 1.25)",
        "insert into w (id, p) select 5 + 0.5, case when 1 = 1 then 8.5 end as x from dual",
        "insert into w (id, p) select 6, p + 0.5 from w where id = 1",
        "update w set p = p + 0.5, r = r + 0.5 where id = 3",
        "update w as x set p = 10.5 where x.id = 4",
        "merge into w t using (select 2 id, 0.5 v from dual union all select 9, 1.5 from dual) s"
        " on (t.id = s.id) when matched then update set t.p = t.p + s.v"
        " when not matched then insert (t.id, t.p) values (s.id + s.v, s.v)",
    };
    for (const char *write : writes)
        run(write);
    // q keeps one decimal, so 1.25 becomes 1.3, while r has no precision and keeps 1.5. CHAR(3)
    // pads 'a' with blanks.
    EXPECT_EQ(rows("select id, p, q, r, c from w order by id"),
              (std::vector<std::string>{"1|2|1.3|1.5|a  ", "2|-3|~|~|~", "3|9|~|~|~",
                                        "4|11|~|~|~", "6|9|~|~|~", "6|3|~|~|~",
                                        "11|2|~|~|~"}));
    // Bound doubles, an array of them in one execute.
    run("delete from w");
    VXLStmt *insert = prepared("insert into w (id, p) values (:id, :p)");
    int32_t ids[3] = {1, 2, 3};
    // Expected as 1, -2 and 12345: halves go away from zero on both sides, and .4 goes down.
    double values[3] = {0.5, -1.5, 12345.4};
    VXLBind *bind = nullptr;
    ASSERT_EQ(VXLBindByPos(insert, &bind, error, 1, ids, 4, VXL_TYPE_INTEGER, nullptr, nullptr,
                           nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    ASSERT_EQ(VXLBindByPos(insert, &bind, error, 2, values, 8, VXL_TYPE_DOUBLE, nullptr, nullptr,
                           nullptr, 0, nullptr, 0),
              VXL_SUCCESS);
    // Three iterations, each taking the next element of both arrays.
    EXPECT_EQ(VXLStmtExecute(s.svc, insert, error, 3, 0, nullptr, nullptr, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    VXLStmtRelease(insert, error, nullptr, 0, VXL_STRLS_DROP);
    // The largest p is 12345, and 12345.5 just fits the six digits of NUMBER(6, 1), so nothing is
    // rounded away.
    run("update w set q = (select max(p) from w) + 0.5 where id = 1");
    EXPECT_EQ(rows("select id, p, q from w order by id"),
              (std::vector<std::string>{"1|1|12345.5", "2|-2|~", "3|12345|~"}));
    EXPECT_EQ(exec("insert into w (id, p) values (7, 'x')"), 1722);
    // The precision is checked after rounding: 99999.5 becomes 100000, which has six digits and is
    // too large for NUMBER(5).
    EXPECT_EQ(exec("insert into w (id, p) values (7, 99999.5)"), 1438);
}

} // namespace
