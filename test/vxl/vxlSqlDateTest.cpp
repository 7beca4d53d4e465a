// The database's dates in SQL: format pictures, the date functions and
// arithmetic, literals, and time columns that compare and sort by time.
#include "vxlDateFormat.h"
#include "vxlDbTestSupport.h"
#include "vxlTranslate.h"

namespace {

// Checks dates at two levels. The first two tests call vxlDateFormat_write and vxlDateFormat_read
// directly, without a database, and judge them by the text or fields they give and by the code
// left in a VxlErrorRecord. The others open a session and run user SQL; the fixture's value()
// turns a result or a failure into one string, so both kinds stand in the same table. The last
// test stores rows and reads from their order how times are compared.
TEST(VxlDateFormat, WritesAndReadsPictures)
{
    VxlZonedFields value;
    value.fields = {2024, 3, 5, 13, 4, 5, 123456789};
    // The offset is a signed count of minutes, here -330. TZH and TZM both come from it, and the
    // sign is written once, as in -05:30.
    value.offsetMinutes = -(5 * 60 + 30);
    struct Case {
        const char *picture, *text;
    } written[] = {
        {"YYYY-MM-DD HH24:MI:SS.FF", "2024-03-05 13:04:05.123456789"},
        {"FMDay, DD Month YYYY", "Tuesday, 5 March 2024"},
        {"DAY/MONTH/mon/Dy", "TUESDAY  /MARCH    /mar/Tue"},
        {"HH12:MI:SS.FF3 PM a.m.", "01:04:05.123 PM p.m."},
        {"YY RR YYY Y D DDD SSSSS Q", "24 24 024 4 3 065 47045 1"},
        {"\"day\" DD TZH:TZM TZR", "day 05 -05:30 -05:30"},
    };
    VxlErrorRecord error;
    // SSSSS is 13 * 3600 + 4 * 60 + 5 = 47045, and DDD is 31 + 29 + 5 = 65 in a leap year. Day and
    // month names are padded to nine characters; FM drops that padding and the zero of 05. Names
    // take the case of the picture, and FF3 cuts the nine digits of FF to 123.
    for (const Case &c : written) {
        std::string out;
        ASSERT_EQ(vxlDateFormat_write(error, value, c.picture, out), VXL_SUCCESS) << c.picture;
        EXPECT_EQ(out, c.text) << c.picture;
    }
    std::string out;
    EXPECT_EQ(vxlDateFormat_write(error, value, "YYYY-XX", out), VXL_ERROR);
    EXPECT_EQ(error.code, 1816);
}

TEST(VxlDateFormat, ReadsTextOrFailsWithTheFormatErrors)
{
    // A code of 0 means the text must be read into fields; otherwise only the error counts. Day 60
    // of 2024 is 31 + 29, so 29 February. A fraction of 5 is half a second, 500000000 ns.
    // Punctuation may differ from the picture's, and quoted text matches in either case. A picture
    // without a day gives day 1. Q can be written but not read, hence 1816.
    struct Case {
        const char *text, *picture;
        int32_t code;
        VxlDateTimeFields fields;
    } cases[] = {
        {"2024-02-29 23:59:59", "YYYY-MM-DD HH24:MI:SS", 0, {2024, 2, 29, 23, 59, 59, 0}},
        {"31-dec-99", "DD-MON-RR", 0, {1999, 12, 31, 0, 0, 0, 0}},
        {"1 January 2049, 1:02 pm", "DD Month YYYY, HH:MI AM", 0, {2049, 1, 1, 13, 2, 0, 0}},
        {"2024060", "YYYYDDD", 0, {2024, 2, 29, 0, 0, 0, 0}},
        {"2024/01/02 03.04.05,5", "YYYY-MM-DD HH24:MI:SS.FF", 0, {2024, 1, 2, 3, 4, 5, 500000000}},
        {"at 2024", "\"AT\" YYYY", 0, {2024, 0, 1, 0, 0, 0, 0}},
        {"2024-02-30", "YYYY-MM-DD", 1847, {}},
        {"2024-13-01", "YYYY-MM-DD", 1843, {}},
        {"2024-xyz-01", "YYYY-MON-DD", 1843, {}},
        {"abcd", "YYYY", 1858, {}},
        {"2024-01-01 junk", "YYYY-MM-DD", 1830, {}},
        {"2024", "YYYY XX", 1816, {}},
        {"2024 1", "YYYY Q", 1816, {}},
        {"13:00 PM", "HH:MI PM", 1849, {}},
        {"13:00 XX", "HH24:MI PM", 1848, {}},
        {"by 2024", "\"AT\" YYYY", 1861, {}},
        {"2024 2025", "YYYY YYYY", 1813, {}},
        {"2024-01-01 25:00", "YYYY-MM-DD HH24:MI", 1803, {}},
        {"2024-01-01 +16:00", "YYYY-MM-DD TZH:TZM", 1857, {}},
    };
    for (const Case &c : cases) {
        // A fresh record and result for each case, so no code or field is left over from the one
        // before.
        VxlErrorRecord error;
        VxlZonedFields out;
        int status = vxlDateFormat_read(error, c.text, c.picture, out);
        if (c.code) {
            EXPECT_EQ(error.code, c.code) << c.text << ": " << error.message;
            continue;
        }
        ASSERT_EQ(status, VXL_SUCCESS) << c.text << ": " << error.message;
        const VxlDateTimeFields &f = out.fields;
        EXPECT_EQ(std::vector<int>({f.year, f.day, f.hour, f.minute, f.second}),
                  std::vector<int>({c.fields.year, c.fields.day, c.fields.hour, c.fields.minute,
                                    c.fields.second}))
            << c.text;
        if (c.fields.month) { // a picture without month keeps this month
            EXPECT_EQ(f.month, c.fields.month) << c.text;
        }
        EXPECT_EQ(f.fsecond, c.fields.fsecond) << c.text;
    }
}

class VxlSqlDateOnSession : public VxlDbTest {
protected:
    int32_t run(VXLSvcCtx *svc, const std::string &user, VxlRows *rows = nullptr)
    {
        return userSql(svc, user, rows);
    }

    // The one value of a query, or "ZKV-nnnnn" when it fails.
    std::string value(VXLSvcCtx *svc, const std::string &query)
    {
        VxlRows rows;
        // Failures become text with the code padded to five digits: 1847 gives ZKV-01847. The
        // number of zeros is 5 less the code's length, so codes may have five digits at most.
        int32_t code = run(svc, query, &rows);
        if (code != 0)
            return "ZKV-" + std::string(5 - std::to_string(code).size(), '0') +
                   std::to_string(code);
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "(rows)";
    }
};

TEST_F(VxlSqlDateOnSession, FunctionsArithmeticAndLiterals)
{
    VxlTestSession s = connectAs("scott", "tiger");
    // add_months moves 31 January to 29 February, while adding interval '1' month fails with 1847.
    // months_between takes two month ends as whole months and otherwise counts spare days over 31:
    // 15 / 31 = 0.4838. Zoned timestamps subtract as instants: midnight at +02:00 is 22:00 UTC the
    // day before, midnight at -01:00 is 01:00 UTC, so the difference is -3 hours. A plain number
    // added to a date is days.
    struct Case {
        const char *expression, *value;
    } cases[] = {
        {"to_char(date '2024-03-05', 'FMDay, DD Month YYYY')", "Tuesday, 5 March 2024"},
        {"to_char(to_date('31-DEC-99', 'DD-MON-RR'), 'YYYY-MM-DD')", "1999-12-31"},
        {"to_date('2024-01-02 03:04:05')", "2024-01-02 03:04:05"},
        {"to_timestamp('2024-01-02 03:04:05.5', 'YYYY-MM-DD HH24:MI:SS.FF')",
         "2024-01-02 03:04:05.500000000"},
        {"to_char(to_timestamp_tz('2024-01-02 03:04 -05:30', 'YYYY-MM-DD HH24:MI TZH:TZM'),"
         " 'HH24:MI TZR')",
         "03:04 -05:30"},
        {"to_char(timestamp '2024-01-02 03:04:05 +02:00')", "2024-01-02 03:04:05.000000000 +02:00"},
        {"add_months(date '2024-01-31', 1)", "2024-02-29 00:00:00"},
        {"add_months(date '2024-03-15', -15)", "2022-12-15 00:00:00"},
        {"last_day(date '2023-02-10')", "2023-02-28 00:00:00"},
        {"months_between(date '2024-03-31', date '2024-02-29')", "1.0"},
        {"months_between(date '2024-03-16', date '2024-03-01')", "0.483870967741935"},
        {"date '2024-01-31' + 1", "2024-02-01 00:00:00"},
        {"1 + date '2024-01-31'", "2024-02-01 00:00:00"},
        {"date '2024-03-01' - date '2024-02-01'", "29.0"},
        {"date '2024-03-01' - 0.5", "2024-02-29 12:00:00"},
        {"timestamp '2024-01-02 00:00:00' - timestamp '2024-01-01 12:00:00.5'",
         "+00 11:59:59.500000000"},
        {"timestamp '2024-01-01 00:00:00 +02:00' - timestamp '2024-01-01 00:00:00 -01:00'",
         "-00 03:00:00.000000000"},
        {"timestamp '2024-01-01 00:00:00' + interval '1 02:03:04.5' day to second",
         "2024-01-02 02:03:04.500000000"},
        {"date '2024-01-15' + interval '1-2' year to month + 1", "2025-03-16 00:00:00"},
        {"(date '2024-01-15' + 1) - 1", "2024-01-15 00:00:00"},
        {"date '2024-01-31' + interval '1' month", "ZKV-01847"},
        {"date '2024-01-31' - interval '90' minute", "2024-01-30 22:30:00"},
        {"interval '2' day(3) + date '2024-01-31'", "2024-02-02 00:00:00"},
        {"case when 1 = 1 then date '2024-01-31' end + interval '1' day", "2024-02-01 00:00:00"},
        {"interval '1' day + case when 1 = 1 then date '2024-01-31' end", "2024-02-01 00:00:00"},
        {"extract(year from date '2024-05-06')", "2024"},
        {"extract(second from timestamp '2024-05-06 01:02:03.25')", "3.25"},
        {"extract(minute from interval '3 04:05:06' day to second)", "5"},
        {"extract(timezone_hour from timestamp '2024-01-01 00:00:00 -05:30')", "-5"},
        {"extract(hour from date '2024-01-01')", "ZKV-01865"},
        {"interval '1-13' year to month", "ZKV-01867"},
        {"interval '-1 12' day to hour", "-01 12:00:00.000000000"},
        {"to_date('2024-02-30', 'YYYY-MM-DD')", "ZKV-01847"},
        {"to_date('2024-01-01 junk', 'YYYY-MM-DD')", "ZKV-01830"},
        {"to_char(null, 'YYYY')", ""},
        {"trunc(timestamp '2024-05-17 13:45:10.5')", "2024-05-17 00:00:00"},
        {"trunc(to_date('2024-05-17 13:45', 'YYYY-MM-DD HH24:MI'), 'Q')", "2024-04-01 00:00:00"},
        {"round(date '2024-05-16', 'MM')", "2024-06-01 00:00:00"},
        {"round(date '2024-06-30', 'YYYY')", "2024-01-01 00:00:00"},
        {"trunc(date '2024-05-17', 'DAY')", "2024-05-12 00:00:00"},
        {"round(to_date('2024-05-17 13:30', 'YYYY-MM-DD HH24:MI'), 'HH')", "2024-05-17 14:00:00"},
        {"trunc(date '2024-05-17', 'XX')", "ZKV-01816"},
        {"round(2.5, 0)", "3"},
        {"cast('2024-01-31 10:11:12.5' as date)", "2024-01-31 10:11:12"},
        {"cast(timestamp '2024-01-31 10:11:12.34567' as timestamp(2))", "2024-01-31 10:11:12.350000000"},
        {"cast('2024-01-31 10:11:12 +01:00' as timestamp with time zone)",
         "2024-01-31 10:11:12.000000000 +01:00"},
        {"cast('+01-02' as interval year to month)", "+01-02"},
        {"cast('31-JAN-24' as date)", "ZKV-01861"},
        {"cast(42 as date)", "ZKV-01861"},
        {"cast('+100 00:00:00' as interval day to second)", "ZKV-01873"},
        {"add_months(date '2024-01-01', 1e300)", "ZKV-01809"},
        {"date '2024-01-01' + 1e300", "ZKV-01809"},
        {"date '9999-12-31' + 1", "ZKV-01809"},
    };
    // In the rounding cases 'DAY' goes back to Sunday, so Friday 17 May gives the 12th; 'MM'
    // rounds the 16th up, and 30 June still rounds down to its own year. A cast to date drops the
    // fraction, while timestamp(2) rounds .34567 to .35.
    for (const Case &c : cases)
        EXPECT_EQ(value(s.svc, std::string("select ") + c.expression + " from dual"), c.value)
            << c.expression << ": " << vxlTestError(error).message;
    // The clock's values are in the stored forms.
    EXPECT_EQ(value(s.svc, "select to_char(localtimestamp, 'YYYY') - to_char(sysdate, 'YYYY')"
                           " from dual"),
              "0");
    EXPECT_EQ(value(s.svc, "select count(*) from dual where systimestamp - interval '1' day"
                           " < current_timestamp"),
              "1");
    end(s);
}

// Time columns compare and sort by time whatever form a value came in
// (instants for the zone kinds, wall clocks for the others); intervals by
// length, negative ones first; text of no such form is refused.
TEST_F(VxlSqlDateOnSession, ColumnsOrderByTime)
{
    VxlTestSession s = connectAs("scott", "tiger");
    ASSERT_EQ(run(s.svc, "create table tt (id number, tz timestamp with time zone, "
                         "d date, ds interval day to second, ym interval year to month)"),
              0)
        << vxlTestError(error).message;
    // As instants the tz values are 05:00, 06:00 and 04:00 UTC. As wall clocks the d values are
    // 00:30 and 00:00 on 2 January and 00:00 on the 1st, with the +01:00 of the first left out of
    // account. In months ym is -13, 11 and -24.
    const char *rows[] = {
        "1, timestamp '2024-01-01 10:00:00 +05:00', '2024-01-02 00:30:00.000000000 +01:00',"
        " interval '2' day, interval '-1-1' year to month",
        "2, timestamp '2024-01-01 06:00:00 +00:00', date '2024-01-02', interval '-1' second,"
        " interval '0-11' year to month",
        "3, timestamp '2024-01-01 01:00:00 -03:00', '2024-01-01', interval '0 00:00:00.5' day to "
        "second, interval '-2-0' year to month",
    };
    for (const char *row : rows)
        ASSERT_EQ(run(s.svc, std::string("insert into tt values (") + row + ")"), 0)
            << row << ": " << vxlTestError(error).message;
    // Joins the first column of the rows into one string, so an order reads as 312; this works
    // because the ids have one digit. It uses EXPECT because ASSERT cannot stand in a function
    // that returns a value.
    auto ids = [&](const std::string &query) {
        VxlRows result;
        EXPECT_EQ(run(s.svc, query, &result), 0) << query << ": " << vxlTestError(error).message;
        std::string joined;
        for (const auto &r : result)
            joined += r[0];
        return joined;
    };
    EXPECT_EQ(ids("select id from tt order by tz"), "312");
    // 07:00 at +02:00 is 05:00 UTC, the instant of row 1, which was written as 10:00 at +05:00.
    EXPECT_EQ(ids("select id from tt where tz = timestamp '2024-01-01 07:00:00 +02:00'"), "1");
    EXPECT_EQ(ids("select id from tt order by d, id"), "321");
    // Row 1 has the same day but the time 00:30, so equality with midnight finds row 2 alone.
    EXPECT_EQ(ids("select id from tt where d = date '2024-01-02'"), "2");
    EXPECT_EQ(ids("select id from tt order by ds"), "231");
    EXPECT_EQ(ids("select id from tt order by ym desc"), "213");
    EXPECT_EQ(ids("select id from tt where ym < interval '0' month order by id"), "13");
    // Unlike the '2024-01-01' of row 3, '01-JAN-24' is not a form the date column takes.
    EXPECT_EQ(run(s.svc, "insert into tt (id, d) values (4, '01-JAN-24')"), 1861);
    EXPECT_EQ(run(s.svc, "insert into tt (id, ds) values (4, '3 days')"), 1867);
    EXPECT_EQ(run(s.svc, "insert into tt (id, tz) values (4, 42)"), 1861);
    end(s);
}

} // namespace
