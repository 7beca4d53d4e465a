// ALTER SESSION SET of the session's conversions: the pictures dates and
// timestamps are written and read with, the decimal and group characters,
// the time zone of local time; each session keeps its own.
#include "vxlSqlStmtTestSupport.h"

namespace {

using VxlSessionSettingsTest = VxlSqlStmtTest;

TEST_F(VxlSessionSettingsTest, FormatsChangeTextOfTimesAndNumbers)
{
    run("create table t(d date, ts timestamp(3), tz timestamp(3) with time zone, n number)");
    run("insert into t values (date '2024-03-05', timestamp '2024-03-05 13:04:05.25',"
        " timestamp '2024-03-05 13:04:05.25 +02:00', 1234.5)");
    run("alter session set nls_date_format = 'DD.MM.YYYY' nls_timestamp_format ="
        " 'DD.MM.YYYY HH24:MI:SS.FF3' nls_timestamp_tz_format = 'HH24:MI TZH:TZM'");
    struct Case {
        const char *query, *expected;
    } cases[] = {
        // Columns fetched as text, TO_CHAR without a picture, and text read
        // into a date by the session's picture (bind, TO_DATE, CAST).
        {"select d, ts, tz from t", "05.03.2024|05.03.2024 13:04:05.250|13:04 +02:00"},
        {"select to_char(d) from t", "05.03.2024"},
        {"select to_char(to_date('31.12.1999')) from dual", "31.12.1999"},
        {"select to_char(cast('01.02.2003' as date), 'YYYY-MM-DD') from dual", "2003-02-01"},
        {"select count(*) from t where d = to_date('05.03.2024')", "1"},
        {"select to_char(d, 'YYYY') from t", "2024"}, // a picture given wins
    };
    for (const Case &c : cases)
        EXPECT_EQ(one(c.query), c.expected) << c.query;
    run("insert into t (d) values ('06.03.2024')");
    EXPECT_EQ(one("select count(*) from t where d > date '2024-03-05'"), "1");

    run("alter session set nls_numeric_characters = ',.'");
    EXPECT_EQ(one("select to_char(n, '9G999D99') from t where n is not null"), " 1.234,50");
    EXPECT_EQ(one("select to_char(n, '9,999.99') from t where n is not null"), " 1,234.50");
    EXPECT_EQ(one("select to_number('1.234,5', '9G999D9') + 1 from dual"), "1235.5");
    EXPECT_EQ(one("select to_number('1,234.5', '9,999.9') from dual"), "1234.5");

    // Another session keeps the defaults.
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    VxlTestSession other = connectAs("scott", "tiger", VXL_AUTH_STMT_CACHE);
    VxlRows values;
    ASSERT_EQ(sql(other.svc, "select to_char(d) from t where d < '2024-03-06'", &values), 0)
        << vxlTestError(error).message;
    EXPECT_EQ(values.at(0).at(0), "2024-03-05 00:00:00");
    end(other);

    struct Bad {
        const char *statement;
        int32_t code;
    } bad[] = {
        {"alter session set nls_date_format = 'YYYY-XX'", 1816},
        {"alter session set nls_numeric_characters = '..'", 12705},
        {"alter session set nls_numeric_characters = '1,'", 12705},
        {"alter session set time_zone = 'Mars/Olympus'", 12705},
        {"alter session set no_such_thing = 'x'", 2248},
        // A statement with one bad setting changes none of them.
        {"alter session set nls_date_format = 'YYYY' nls_numeric_characters = 'xx'", 12705},
    };
    for (const Bad &b : bad)
        EXPECT_EQ(exec(b.statement), b.code) << b.statement << ": " << message;
    EXPECT_EQ(one("select to_char(d) from t where ts is not null"), "05.03.2024");
}

TEST_F(VxlSessionSettingsTest, TimeZoneIsTheSessionsLocalTime)
{
    run("create table t(l timestamp with local time zone)");
    run("alter session set time_zone = '+05:00' nls_timestamp_format = 'HH24:MI'"
        " nls_timestamp_tz_format = 'HH24:MI TZH:TZM'");
    // Text without an offset is the session's local time; a local-time-zone
    // column shows the instant at the session's offset.
    run("insert into t values (timestamp '2024-01-01 10:00:00')");
    EXPECT_EQ(one("select l from t"), "10:00");
    EXPECT_EQ(one("select to_char(to_timestamp_tz('2024-01-01 10:00', 'YYYY-MM-DD HH24:MI'))"
                  " from dual"),
              "10:00 +05:00");
    EXPECT_EQ(one("select to_char(systimestamp, 'TZH:TZM') from dual"), "+05:00");
    run("alter session set time_zone = '-03:00'");
    EXPECT_EQ(one("select l from t"), "02:00");
    run("alter session set time_zone = local");
    EXPECT_EQ(exec("alter session set time_zone = '+25:00'"), 12705);
}

} // namespace
