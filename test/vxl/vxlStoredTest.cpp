// Stored forms: NUMBER values come back exactly and order by value, dates
// and timestamps keep their fields and sort in time order, on the engine.
#include "vxlDbTestSupport.h"
#include "vxlStored.h"
#include "vxlTranslate.h"

namespace {

// Checks the conversions between stored text and the number, date and timestamp structs, first by
// direct calls and then through tables on a session. The direct tests pass no error handle and
// look at the status alone. canonical sends a text through VXLNumber and back, so differing
// spellings of one value can be compared, and both groups use it. The session tests create a
// table, fill it with run, and read one column back with column to see the order the engine gives.
std::string canonical(const std::string &stored)
{
    VXLNumber number;
    std::string text;
    EXPECT_EQ(vxlStored_numberFromText(nullptr, stored, &number), VXL_SUCCESS) << stored;
    EXPECT_EQ(vxlStored_numberToText(nullptr, &number, text), VXL_SUCCESS) << stored;
    return text;
}

TEST(VxlStored, NumberTextsReadBackExactly)
{
    // The expected text has no exponent and no trailing fraction zeros: 1.0e+20 becomes a 1 with
    // 20 zeros, and 1e-130 becomes 129 zeros after the point and then the 1.
    struct Case {
        std::string stored, canonical;
    } cases[] = {
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
        {"-1234567890123456789012345678901234567.8", "-1234567890123456789012345678901234567.8"},
        {"9999999999999999999999999999999999999999", "9999999999999999999999999999999999999999"},
        {"1.0e+20", "100000000000000000000"},
        {"-0.5", "-0.5"},
        {"100.0", "100"},
        {"1e-130", "0." + std::string(129, '0') + "1"},
        {"0", "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(canonical(c.stored), c.canonical);
    VXLNumber number;
    // 1e200 is well formed and still refused, so the range is checked as well as the spelling. The
    // others are empty, not numeric, cut off after the exponent sign, or followed by a stray
    // letter.
    for (const char *bad : {"", "abc", "1e", "12a", "1e200"})
        EXPECT_EQ(vxlStored_numberFromText(nullptr, bad, &number), VXL_ERROR) << bad;
}

TEST(VxlStored, NumbersCompareByValue)
{
    // In ascending order; equal neighbours marked.
    // Whole numbers of differing lengths and signs, and ones of 38 and 39
    // digits beside other forms, since whole numbers compare without a parse.
    const char *ascending[] = {"-99999999999999999999999999999999999999", "-1e20",
                               "-99999999999999999999", "-100", "-99", "-10", "-9", "-1", "-0.5",
                               "0", "1e-130", "0.5", "9", "10", "99", "100", "1e20",
                               "99999999999999999999999999999999999999",
                               "123456789012345678901234567890123456789"};
    size_t count = sizeof ascending / sizeof *ascending;
    // Taking the pairs in both orders shows that swapping the arguments flips the sign, and i == j
    // that a text equals itself. The 19 entries make 361 comparisons.
    for (size_t i = 0; i < count; i++)
        for (size_t j = 0; j < count; j++) {
            int expected = i < j ? -1 : i > j ? 1 : 0;
            EXPECT_EQ(vxlStored_compareNumbers(ascending[i], ascending[j]), expected)
                << ascending[i] << " vs " << ascending[j];
        }
    EXPECT_EQ(vxlStored_compareNumbers("5", "5.0"), 0);
    // The sign of a zero does not count, nor do leading zeros in the next case.
    EXPECT_EQ(vxlStored_compareNumbers("-0", "0"), 0);
    EXPECT_EQ(vxlStored_compareNumbers("007", "7"), 0);
    EXPECT_EQ(vxlStored_compareNumbers("-12", "-12"), 0);
    EXPECT_EQ(vxlStored_compareNumbers("1.0e+20", "100000000000000000000"), 0);
    // texts of one length that only look like whole numbers
    EXPECT_EQ(vxlStored_compareNumbers("1e5", "100"), 1);
    // 1e5 is 100000, so the shorter-looking exponent form is the greater although both texts have
    // three characters.
    EXPECT_EQ(vxlStored_compareNumbers("100", "1e5"), -1);
    // The trailing letter makes 12a no number at all, which puts it after 123.
    EXPECT_EQ(vxlStored_compareNumbers("12a", "123"), 1);
    // Text that is no number sorts after every number.
    EXPECT_EQ(vxlStored_compareNumbers("abc", "1e125"), 1);
    // Two texts that are both no numbers fall back to text order.
    EXPECT_EQ(vxlStored_compareNumbers("abc", "abd"), -1);
}

std::vector<int> fields(const VXLDate &d)
{
    // As a vector the six fields compare in one expectation, and a failure prints them all.
    return {d.year, d.month, d.day, d.hour, d.minute, d.second};
}

TEST(VxlStored, DatesAndTimestampsKeepTheirFieldsAndSortInTimeOrder)
{
    // The dates stand in ascending order, which the loop relies on. The years below zero matter
    // most: with a plainly printed sign, "-4712" would sort after "-0001", so the stored form has
    // to arrange negative years differently.
    const VXLDate dates[] = {
        {-4712, 1, 1, 0, 0, 0}, {-1, 12, 31, 23, 59, 59}, {0, 1, 1, 0, 0, 0},
        {1969, 12, 31, 23, 59, 59}, {2024, 2, 29, 12, 0, 0}, {9999, 12, 31, 23, 59, 59},
    };
    // The empty string is less than any other text, so the first date passes the order check
    // without a special case.
    std::string before;
    for (const VXLDate &date : dates) {
        std::string stored;
        vxlStored_dateToText(date, stored);
        // This is a plain string comparison, so it shows that the stored texts can be sorted
        // without being parsed.
        EXPECT_LT(before, stored);
        before = stored;
        VXLDate back{};
        ASSERT_EQ(vxlStored_dateFromText(nullptr, stored, &back), VXL_SUCCESS) << stored;
        EXPECT_EQ(fields(back), fields(date)) << stored;
    }
    std::string stored;
    vxlStored_dateToText(VXLDate{2024, 5, 6, 7, 8, 9}, stored);
    EXPECT_EQ(stored, "2024-05-06 07:08:09");

    // A timestamp with time zone keeps the wall clock at its offset, and the offset.
    VXLDateTime value;
    value.seconds = 1700000000; // 2023-11-14 22:13:20 UTC
    value.nanoseconds = 123456789;
    // The minus covers hours and minutes together, giving -330. Taking 5:30 from 22:13:20 UTC
    // gives the 16:43:20 expected below.
    value.offsetMinutes = -(5 * 60 + 30);
    vxlStored_timestampToText(value, VxlStoredTime::timestampTz, stored);
    EXPECT_EQ(stored, "2023-11-14 16:43:20.123456789 -05:30");
    VXLDateTime back;
    ASSERT_EQ(vxlStored_timestampFromText(nullptr, stored, VxlStoredTime::timestampTz, &back),
              VXL_SUCCESS);
    // The seconds are UTC, so reading has to add the 5:30 back to the wall clock in the text.
    EXPECT_EQ(back.seconds, value.seconds);
    EXPECT_EQ(back.nanoseconds, value.nanoseconds);
    EXPECT_EQ(back.offsetMinutes, value.offsetMinutes);
    // The same value written as a plain timestamp ignores its offset and shows the UTC clock.
    vxlStored_timestampToText(value, VxlStoredTime::timestamp, stored);
    EXPECT_EQ(stored, "2023-11-14 22:13:20.123456789");

    // The entries fail for different reasons: a day that does not exist, a missing time, a
    // trailing space, hour 24, a fraction of two digits where nine are stored, a missing offset,
    // and an offset out of range.
    struct Bad {
        const char *text;
        VxlStoredTime kind;
    } bad[] = {
        {"2024-02-30 00:00:00", VxlStoredTime::date},
        {"2024-01-01", VxlStoredTime::date},
        {"2024-01-01 00:00:00 ", VxlStoredTime::date},
        {"2024-01-01 24:00:00.000000000", VxlStoredTime::timestamp},
        {"2024-01-01 00:00:00.12", VxlStoredTime::timestamp},
        {"2024-01-01 00:00:00.000000000", VxlStoredTime::timestampTz},
        {"2024-01-01 00:00:00.000000000 +16:00", VxlStoredTime::timestampTz},
    };
    for (const Bad &b : bad) {
        VXLDate date{};
        // Dates have a struct and a reader of their own. The two timestamp kinds share one reader,
        // which needs the kind to know whether an offset must follow.
        int status = b.kind == VxlStoredTime::date
                         ? vxlStored_dateFromText(nullptr, b.text, &date)
                         : vxlStored_timestampFromText(nullptr, b.text, b.kind, &back);
        EXPECT_EQ(status, VXL_ERROR) << b.text;
    }
}

// The same on the engine: a NUMBER column keeps its values and the engine
// orders and compares them numerically.
class VxlStoredOnSession : public VxlDbTest {
protected:
    int32_t run(VXLSvcCtx *svc, const std::string &user, VxlRows *rows = nullptr)
    {
        return userSql(svc, user, rows);
    }
    std::vector<std::string> column(VXLSvcCtx *svc, const std::string &query)
    {
        // A failed query is reported without stopping the test, so callers must be ready for fewer
        // values than they expect, even none.
        VxlRows rows;
        EXPECT_EQ(run(svc, query, &rows), 0) << query << ": " << vxlTestError(error).message;
        std::vector<std::string> values;
        for (const auto &row : rows)
            values.push_back(row[0]);
        return values;
    }
};

TEST_F(VxlStoredOnSession, NumbersAreExactAndOrderedNumerically)
{
    VxlTestSession s = connectAs("scott", "tiger");
    // The rows inserted first leave u null. Nulls do not collide in a unique column, so the nine
    // inserts pass.
    ASSERT_EQ(run(s.svc, "create table n (id integer, v number, u number(3) unique)"), 0)
        << vxlTestError(error).message;
    const char *inserts[] = {
        "insert into n (id, v) values (1, '12345678901234567890123456789012345678')",
        "insert into n (id, v) values (2, '-12345678901234567890123456789012345678')",
        "insert into n (id, v) values (3, 10)",
        "insert into n (id, v) values (4, 9)",
        "insert into n (id, v) values (5, 1e20)",
        "insert into n (id, v) values (6, -1)",
        "insert into n (id, v) values (7, -0.5)",
        "insert into n (id, v) values (8, '9999999999999999999999999999999999999999')",
        "insert into n (id, v) values (9, '1e-130')",
    };
    for (const char *insert : inserts)
        ASSERT_EQ(run(s.svc, insert), 0) << insert << ": " << vxlTestError(error).message;
    // Exactly as given.
    EXPECT_EQ(value(s.svc, "select v from n where id = 1"),
              "12345678901234567890123456789012345678");
    // Compared through canonical, so the value has to match but not the spelling the engine
    // returns. Row 1 above is compared as raw text.
    EXPECT_EQ(canonical(value(s.svc, "select v from n where id = 8")),
              "9999999999999999999999999999999999999999");
    // ORDER BY, comparisons with literals, MIN/MAX and BETWEEN go by value.
    std::vector<std::string> ordered = column(s.svc, "select id from n order by v");
    // By value the rows run from the large negative (2) over -1, -0.5, 1e-130, 9, 10 and 1e20 to
    // the two largest (1, 8). A text sort would put 10 before 9.
    EXPECT_EQ(ordered, (std::vector<std::string>{"2", "6", "7", "9", "4", "3", "5", "1", "8"}));
    // Both bounds are exclusive, which drops row 3 (10) and row 6 (-1).
    EXPECT_EQ(column(s.svc, "select id from n where v < 10 and v > -1 order by v"),
              (std::vector<std::string>{"7", "9", "4"}));
    EXPECT_EQ(column(s.svc, "select id from n where v = 9.0"), (std::vector<std::string>{"4"}));
    // BETWEEN includes its ends, so 9 (row 4) and 1e20 (row 5) both match.
    EXPECT_EQ(column(s.svc, "select id from n where v between 9 and 1e20 order by id"),
              (std::vector<std::string>{"3", "4", "5"}));
    // A quoted literal is matched by value too: '1.0e1' finds row 3, which was inserted as 10.
    EXPECT_EQ(column(s.svc, "select id from n where v in (9.0, '1.0e1', 1e-130) order by id"),
              (std::vector<std::string>{"3", "4", "9"}));
    // The condition keeps out row 8, whose value is larger than that of row 1.
    EXPECT_EQ(value(s.svc, "select max(v) from n where id < 8"),
              "12345678901234567890123456789012345678");
    EXPECT_EQ(canonical(value(s.svc, "select min(v) from n")),
              "-12345678901234567890123456789012345678");
    // Arithmetic is the engine's: exact within 64-bit integers.
    EXPECT_EQ(value(s.svc, "select v * 2 + 1 from n where id = 3"), "21");
    // A unique key holds values, not spellings.
    ASSERT_EQ(run(s.svc, "insert into n (id, u) values (10, 5)"), 0);
    // The 1 is the error code for a duplicate key, not a row count.
    EXPECT_EQ(run(s.svc, "insert into n (id, u) values (11, '5.0')"), 1);
    end(s);
}

TEST_F(VxlStoredOnSession, DatesSortInTimeOrder)
{
    VxlTestSession s = connectAs("scott", "tiger");
    ASSERT_EQ(run(s.svc, "create table d (id number, d date, t timestamp)"), 0)
        << vxlTestError(error).message;
    // Deliberately out of time order, so the ids alone cannot produce the expected result.
    const VXLDate dates[] = {{2024, 1, 2, 0, 0, 0}, {-44, 3, 15, 12, 0, 0}, {1999, 12, 31, 23, 59, 59},
                             {-4712, 1, 1, 0, 0, 0}, {10, 10, 10, 10, 10, 10}};
    int id = 0;
    for (const VXLDate &date : dates) {
        std::string stored;
        vxlStored_dateToText(date, stored);
        // Ids count from 1 in array order, so id 4 is the year -4712 and id 1 is 2024.
        ASSERT_EQ(run(s.svc, "insert into d (id, d) values (" + std::to_string(++id) + ", '" +
                                 stored + "')"),
                  0);
    }
    EXPECT_EQ(column(s.svc, "select id from d order by d"),
              (std::vector<std::string>{"4", "2", "5", "3", "1"}));
    // Of the five dates, the one in 2024 alone is not before 2000.
    EXPECT_EQ(column(s.svc, "select count(*) from d where d < date '2000-01-01'"),
              (std::vector<std::string>{"4"}));
    // Fractional seconds order too, and come back with all their digits.
    ASSERT_EQ(run(s.svc, "insert into d (id, t) values (6, timestamp '2024-01-01 00:00:00.5')"), 0);
    // .25 must sort before .5, so the digits count as a fraction and not as the whole numbers 25
    // and 5.
    ASSERT_EQ(run(s.svc, "insert into d (id, t) values (7, timestamp '2024-01-01 00:00:00.25')"), 0);
    ASSERT_EQ(run(s.svc, "insert into d (id, t) values (8, timestamp '2023-12-31 23:59:59.999999999')"), 0);
    // The first five rows have no t, hence the condition.
    EXPECT_EQ(column(s.svc, "select id from d where t is not null order by t"),
              (std::vector<std::string>{"8", "7", "6"}));
    EXPECT_EQ(column(s.svc, "select t from d where id = 8"),
              (std::vector<std::string>{"2023-12-31 23:59:59.999999999"}));
    // SYSDATE and SYSTIMESTAMP are in the stored forms, so they read back.
    VXLDate now{};
    // at(0) throws if the query returned no row, so the test fails there instead of reading past
    // the end.
    EXPECT_EQ(vxlStored_dateFromText(error, column(s.svc, "select sysdate from dual").at(0), &now),
              VXL_SUCCESS);
    VXLDateTime stamp;
    EXPECT_EQ(vxlStored_timestampFromText(error, column(s.svc, "select systimestamp from dual").at(0),
                                          VxlStoredTime::timestampTz, &stamp),
              VXL_SUCCESS);
    // The clock's value is unknown, so a lower bound shows that the year was really filled in; now
    // started as zeros.
    EXPECT_GE(now.year, 2024);
    end(s);
}

} // namespace
