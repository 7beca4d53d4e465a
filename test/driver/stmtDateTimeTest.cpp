// stmtDateTimeTest.cpp - dates, timestamps and intervals through the
// driver's statements: bound in arrays of rows and fetched back exactly,
// nulls, milliseconds into columns of every kind, and text that is no date.
#include <cstring>

#include "stmtTestSupport.h"

namespace {

// Times travel from native structs, milliseconds or text into typed columns and back through
// fetch, RETURNING or describe, and the results are checked field by field or as text. Each test
// starts with an empty table dt made by SetUp, and run() executes statements that need no binds.
// The free helpers compare and print timestamps, so a mismatch can be read in the failure message.
// Tests whose results depend on the local time zone set TZ and call tzset before they prepare a
// statement. Bound variables are filled before the execute that reads them, and values are read
// after a successful fetch or execute.
class ZelStmtDateTimeTest : public ZelStmtTestBase {
protected:
    // The base fixture is set up first because run() goes through its prepare(). A fatal failure
    // in here makes GoogleTest skip the test body, so no test runs against a missing table.
    void SetUp() override
    {
        ZelStmtTestBase::SetUp();
        // ValuesComeBackExactly inserts without a column list, so its binds rely on this column
        // order. The precision of 9 is needed too: its rows hold single nanoseconds and intervals
        // of 999999999 years and days, which smaller precisions would round or refuse.
        ASSERT_EQ(run("create table dt (id number(9), d date, ts timestamp(9), "
                "tz timestamp(9) with time zone, "
                "ltz timestamp(9) with local time zone, "
                "ym interval year(9) to month, ds interval day(9) to second(9))"),
                0) << lastMessage();
    }

    // Returns the status of the execute, or -1 when the prepare already gave no statement, so
    // callers check one value for both failures.
    int run(const std::string &sql)
    {
        zelStmt *stmt = prepare(sql);
        return stmt ? zelStmt_execute(stmt, 0, nullptr) : -1;
    }
};

// One row's expected values, named after the columns of dt. The tests fill it by position, each
// timestamp as year, month, day, hour, minute, second, fraction in nanoseconds, offset hours,
// offset minutes.
struct Row {
    zelTimestamp d, ts, tz, ltz;
    zelIntervalYM ym;
    zelIntervalDS ds;
};

// The zone offset counts as part of the value: the same instant written with two different offsets
// is not the same here. A caller that does not care about the offset has to level it first.
bool same(const zelTimestamp &a, const zelTimestamp &b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day &&
            a.hour == b.hour && a.minute == b.minute && a.second == b.second &&
            a.fsecond == b.fsecond && a.tzHourOffset == b.tzHourOffset &&
            a.tzMinuteOffset == b.tzMinuteOffset;
}

// The offset's hours are printed with a sign and its minutes as they are, without padding. So +5
// and 30 give "+5:30", while -5 and -30 give "-5:-30". Expected strings in the tests must follow
// this form, which differs from the text the database makes.
std::string shown(const zelTimestamp &t)
{
    char text[96];
    snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d.%09u %+d:%d",
            t.year, t.month, t.day, t.hour, t.minute, t.second, t.fsecond,
            t.tzHourOffset, t.tzMinuteOffset);
    return text;
}

// Rows of every kind go in with one array execute and come back with
// every field, fractional second and offset, in fetches of 2 and 1; a row
// of nulls stays null.
TEST_F(ZelStmtDateTimeTest, ValuesComeBackExactly)
{
    setenv("TZ", "UTC0", 1); // local time shows the local-time-zone values as bound
    // The C library takes up a changed TZ for certain only when tzset is called, so the pair stays
    // together and comes before any time conversion.
    tzset();
    // The values sit at the edges: a leap day, a fraction of one nanosecond, the years -4712 and
    // 9999, an offset whose hours and minutes are both negative, and intervals that carry the
    // minus sign in each field.
    const Row rows[] = {
        { { 2024, 2, 29, 23, 59, 59, 0, 0, 0 },
          { 1999, 12, 31, 23, 59, 59, 123456789, 0, 0 },
          { 2024, 6, 1, 12, 0, 0, 500000000, -5, -30 },
          { 2024, 1, 1, 0, 0, 0, 1, 0, 0 },
          { -3, -7 }, { 12, 3, 4, 5, 123456789 } },
        { { -4712, 1, 1, 0, 0, 0, 0, 0, 0 },
          { 9999, 12, 31, 23, 59, 59, 999999999, 0, 0 },
          { 1970, 1, 1, 0, 0, 0, 0, 14, 0 },
          { 1850, 7, 14, 6, 30, 15, 250000000, 0, 0 },
          { 999999999, 11 }, { -999999999, -23, -59, -59, -999999999 } },
    };
    // This is one more than rows[] holds. Index 2 has no entry there, so both the filling loop and
    // the checking loop must leave it out before they touch rows.
    const uint32_t n = 3; // the last row is all nulls
    zelStmt *insert = prepare("insert into dt values (:1, :2, :3, :4, :5, :6, "
            ":7)");
    ASSERT_NE(insert, nullptr) << lastMessage();
    zelVar *ids = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, n);
    zelVar *vars[] = {
        newVar(ZEL_DB_TYPE_DATE, ZEL_NATIVE_TIMESTAMP, n),
        newVar(ZEL_DB_TYPE_TIMESTAMP, ZEL_NATIVE_TIMESTAMP, n),
        newVar(ZEL_DB_TYPE_TIMESTAMP_TZ, ZEL_NATIVE_TIMESTAMP, n),
        newVar(ZEL_DB_TYPE_TIMESTAMP_LTZ, ZEL_NATIVE_TIMESTAMP, n),
        newVar(ZEL_DB_TYPE_INTERVAL_YM, ZEL_NATIVE_INTERVAL_YM, n),
        newVar(ZEL_DB_TYPE_INTERVAL_DS, ZEL_NATIVE_INTERVAL_DS, n),
    };
    for (uint32_t i = 0; i < n; i++) {
        ids->buffer.externalData[i].isNull = 0;
        ids->buffer.externalData[i].value.asInt64 = i + 1;
        // Only the id is set for this row. The other variables are left as newVar made them, and
        // the test relies on that state being null. The id still places the row last in the
        // query's order.
        if (i == 2)
            continue;
        const Row &r = rows[i];
        // The order matches vars[0] to vars[3], so one index k picks both the value and its
        // variable. The two intervals follow at 4 and 5 because they use other members of the
        // value union.
        const zelTimestamp *stamps[] = { &r.d, &r.ts, &r.tz, &r.ltz };
        for (int k = 0; k < 4; k++) {
            vars[k]->buffer.externalData[i].isNull = 0;
            vars[k]->buffer.externalData[i].value.asTimestamp = *stamps[k];
        }
        vars[4]->buffer.externalData[i].isNull = 0;
        vars[4]->buffer.externalData[i].value.asIntervalYM = r.ym;
        vars[5]->buffer.externalData[i].isNull = 0;
        vars[5]->buffer.externalData[i].value.asIntervalDS = r.ds;
    }
    ASSERT_EQ(zelStmt_bindByPos(insert, 1, ids), 0) << lastMessage();
    // Positions count from 1 and the ids hold the first, so vars[0] binds at 2 and vars[5] at 7.
    for (uint32_t k = 0; k < 6; k++)
        ASSERT_EQ(zelStmt_bindByPos(insert, k + 2, vars[k]), 0)
                << lastMessage();
    ASSERT_EQ(zelStmt_executeMany(insert, 0, n), 0) << lastMessage();

    zelStmt *query = prepare("select d, ts, tz, ltz, ym, ds from dt order by id");
    // With three rows stored, an array size of 2 forces a second fetch into the same buffers, so
    // rows left over from the first would show up as wrong values.
    ASSERT_EQ(zelStmt_setFetchArraySize(query, 2), 0);
    ASSERT_EQ(zelStmt_execute(query, 0, nullptr), 0) << lastMessage();
    uint32_t row = 0;
    for (;;) {
        uint32_t index = 0, numRows = 0;
        int more = 0;
        ASSERT_EQ(zelStmt_fetchRows(query, 2, &index, &numRows, &more), 0)
                << lastMessage();
        // i is the place in the fetch buffers and starts again at index with each fetch, while row
        // counts on over all fetches and picks the expected values.
        for (uint32_t i = index; i < index + numRows; i++, row++) {
            SCOPED_TRACE(row);
            const zelData *col[6];
            for (int k = 0; k < 6; k++)
                col[k] = &query->queryVars[k]->buffer.externalData[i];
            if (row == 2) {
                for (int k = 0; k < 6; k++)
                    EXPECT_TRUE(col[k]->isNull) << k;
                continue;
            }
            const Row &r = rows[row];
            const zelTimestamp *stamps[] = { &r.d, &r.ts, &r.tz, &r.ltz };
            for (int k = 0; k < 4; k++) {
                ASSERT_FALSE(col[k]->isNull) << k;
                zelTimestamp expected = *stamps[k];
                if (k == 3) { // shown in the local time zone, with its offset
                    zelTimestamp got = col[k]->value.asTimestamp;
                    // Taking over the fetched offset leaves only the date and clock fields to
                    // compare. Those equal the bound ones because the local zone is UTC.
                    expected.tzHourOffset = got.tzHourOffset;
                    expected.tzMinuteOffset = got.tzMinuteOffset;
                }
                EXPECT_TRUE(same(col[k]->value.asTimestamp, expected))
                        << k << ": " << shown(col[k]->value.asTimestamp)
                        << " expected " << shown(expected);
            }
            EXPECT_EQ(col[4]->value.asIntervalYM.years, r.ym.years);
            EXPECT_EQ(col[4]->value.asIntervalYM.months, r.ym.months);
            const zelIntervalDS &ds = col[5]->value.asIntervalDS;
            // Comparing vectors puts all five fields into one failure message. Each field has its
            // own sign, so the second row must give -999999999, -23, -59, -59, -999999999.
            EXPECT_EQ(std::vector<int32_t>({ ds.days, ds.hours, ds.minutes,
                    ds.seconds, ds.fseconds }), std::vector<int32_t>({
                    r.ds.days, r.ds.hours, r.ds.minutes, r.ds.seconds,
                    r.ds.fseconds }));
        }
        if (!more)
            break;
    }
    // Catches a fetch loop that ended early or returned a row twice, which the checks inside the
    // loop could miss.
    EXPECT_EQ(row, 3u);
}

// A JavaScript Date binds as milliseconds into a local-time-zone variable;
// into a DATE column it keeps its seconds, into the others its
// milliseconds, and all of them fetch back as the same instant. (Each
// test runs in a process of its own, so the zone set here stays here.)
TEST_F(ZelStmtDateTimeTest, MillisecondsIntoEveryKind)
{
    setenv("TZ", "UTC0", 1); // the stored forms below are in UTC
    tzset();
    // The instant is 2023-11-14 22:13:20.123 UTC. Its fraction is not zero, so a column that drops
    // milliseconds can be told from one that keeps them.
    const double ms = 1700000000123.0;
    // The four columns share one placeholder name, so the single bind at position 1 supplies them
    // all.
    zelStmt *insert = prepare("insert into dt (id, d, ts, tz, ltz) values "
            "(1, :1, :1, :1, :1)");
    zelVar *value = newVar(ZEL_DB_TYPE_TIMESTAMP_LTZ, ZEL_NATIVE_DOUBLE, 1);
    value->buffer.externalData[0].isNull = 0;
    value->buffer.externalData[0].value.asDouble = ms;
    ASSERT_EQ(zelStmt_bindByPos(insert, 1, value), 0) << lastMessage();
    ASSERT_EQ(zelStmt_execute(insert, 0, nullptr), 0) << lastMessage();

    zelStmt *query = prepare("select d, ts, tz, ltz from dt");
    ASSERT_EQ(zelStmt_execute(query, 0, nullptr), 0) << lastMessage();
    zelVar *fetched[4];
    for (uint32_t k = 0; k < 4; k++) {
        // Defining these variables before the first fetch makes the values arrive as milliseconds,
        // whatever the column's own type is.
        fetched[k] = newVar(ZEL_DB_TYPE_TIMESTAMP_LTZ, ZEL_NATIVE_DOUBLE, 100);
        ASSERT_EQ(zelStmt_define(query, k + 1, fetched[k]), 0) << lastMessage();
    }
    uint32_t index, numRows;
    int more;
    ASSERT_EQ(zelStmt_fetchRows(query, 1, &index, &numRows, &more), 0)
            << lastMessage();
    ASSERT_EQ(numRows, 1u);
    // The DATE column lost the .123 seconds, so 1700000000123 comes back as 1700000000000.
    EXPECT_EQ(fetched[0]->buffer.externalData[index].value.asDouble,
            1700000000000.0);
    for (uint32_t k = 1; k < 4; k++)
        EXPECT_EQ(fetched[k]->buffer.externalData[index].value.asDouble, ms)
                << k;

    // Each column stored its own form of the value (seen as the text of an
    // expression, which is not formatted).
    zelStmt *stored = prepare("select d || '|' || ts || '|' || ltz from dt");
    ASSERT_EQ(zelStmt_execute(stored, 0, nullptr), 0) << lastMessage();
    zelVar *text = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 100, 200);
    ASSERT_EQ(zelStmt_define(stored, 1, text), 0) << lastMessage();
    ASSERT_EQ(zelStmt_fetchRows(stored, 1, &index, &numRows, &more), 0)
            << lastMessage();
    const zelBytes &b = text->buffer.externalData[index].value.asBytes;
    std::string forms(b.ptr, b.length);
    // The text is compared from the first separator on, which leaves out the DATE part. That part
    // is checked by its length alone: "2023-11-14 22:13:20" has 19 characters, so the separator
    // stands at index 19.
    EXPECT_EQ(forms.substr(forms.find('|')), "|2023-11-14 22:13:20.123000000"
            "|2023-11-14 22:13:20.123000000 +00:00") << forms;
    EXPECT_EQ(forms.find('|'), 19u) << forms; // a DATE keeps whole seconds
}

// Text binds into date columns in the session's format; other text fails
// with 1861 and leaves the statement usable; an interval column refuses
// text that is no interval.
TEST_F(ZelStmtDateTimeTest, TextIntoDateColumns)
{
    zelStmt *insert = prepare("insert into dt (id, d, ym) values (1, :1, :2)");
    zelVar *d = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 1, 40);
    zelVar *ym = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 1, 40);
    ASSERT_EQ(zelStmt_bindByPos(insert, 1, d), 0) << lastMessage();
    ASSERT_EQ(zelStmt_bindByPos(insert, 2, ym), 0) << lastMessage();
    // A null error marks the case that must succeed. Each failing case has only one bad value, the
    // date in the first two and the interval in the third, so the error code shows which column
    // refused. The good case comes last to prove that the statement still works after three
    // failures.
    struct Case {
        const char *date, *interval, *error;
    } cases[] = {
        { "2024-13-01 00:00:00", "+01-02", "ZKV-01861" },
        { "01-JAN-2024", "+01-02", "ZKV-01861" },
        { "2024-01-31 10:11:12", "1 year", "ZKV-01867" },
        { "2024-01-31 10:11:12", "+01-02", nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        // The variables stay bound, so new bytes in element 0 are enough for the next execute and
        // no bind is repeated.
        ASSERT_EQ(zelVar_setFromBytes(d, 0, c.date, strlen(c.date)), 0);
        ASSERT_EQ(zelVar_setFromBytes(ym, 0, c.interval, strlen(c.interval)),
                0);
        if (c.error) {
            EXPECT_EQ(zelStmt_execute(insert, 0, nullptr), -1);
            EXPECT_TRUE(failedWith(c.error));
        } else {
            EXPECT_EQ(zelStmt_execute(insert, 0, nullptr), 0) << lastMessage();
        }
    }
    zelStmt *query = prepare("select d, ym from dt");
    ASSERT_EQ(zelStmt_execute(query, 0, nullptr), 0) << lastMessage();
    uint32_t index, numRows;
    int more;
    // Up to ten rows are asked for, so finding exactly one shows that the failed executes stored
    // nothing.
    ASSERT_EQ(zelStmt_fetchRows(query, 10, &index, &numRows, &more), 0)
            << lastMessage();
    ASSERT_EQ(numRows, 1u);
    const zelTimestamp &t = query->queryVars[0]->buffer.externalData[index]
            .value.asTimestamp;
    EXPECT_EQ(shown(t), "2024-01-31 10:11:12.000000000 +0:0");
    const zelIntervalYM &i = query->queryVars[1]->buffer.externalData[index]
            .value.asIntervalYM;
    EXPECT_EQ(i.years, 1);
    EXPECT_EQ(i.months, 2);
}

// In a local time zone east of UTC, an instant bound as milliseconds shows
// its local wall clock in DATE and TIMESTAMP columns and keeps the local
// offset in a zone column; a DATE bound into a local-time-zone column is
// local time. (Each test runs in a process of its own, so the zone set
// here stays here.)
TEST_F(ZelStmtDateTimeTest, LocalTimeZoneBetweenKinds)
{
    // POSIX writes the offset with the opposite sign: -05:30 here means a zone five and a half
    // hours east of UTC.
    setenv("TZ", "XST-05:30", 1);
    tzset();
    zelStmt *insert = prepare("insert into dt (id, d, ts, tz, ltz) values "
            "(:1, :2, :2, :2, :2)");
    zelVar *id = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 1);
    zelVar *ms = newVar(ZEL_DB_TYPE_TIMESTAMP_LTZ, ZEL_NATIVE_DOUBLE, 1);
    id->buffer.externalData[0].isNull = 0;
    id->buffer.externalData[0].value.asInt64 = 1;
    ms->buffer.externalData[0].isNull = 0;
    // Zero is midnight UTC on 1970-01-01, which is 05:30 on the local clock. Each expected value
    // of the first row follows from that.
    ms->buffer.externalData[0].value.asDouble = 0;
    ASSERT_EQ(zelStmt_bindByPos(insert, 1, id), 0) << lastMessage();
    ASSERT_EQ(zelStmt_bindByPos(insert, 2, ms), 0) << lastMessage();
    ASSERT_EQ(zelStmt_execute(insert, 0, nullptr), 0) << lastMessage();

    zelStmt *intoLocal = prepare("insert into dt (id, ltz) values (2, :1)");
    zelVar *date = newVar(ZEL_DB_TYPE_DATE, ZEL_NATIVE_TIMESTAMP, 1);
    date->buffer.externalData[0].isNull = 0;
    // The offset fields are zero but are not read as UTC: noon comes back as 12:00 +5:30. Taken as
    // UTC, it would show 17:30.
    date->buffer.externalData[0].value.asTimestamp =
            { 2024, 6, 1, 12, 0, 0, 0, 0, 0 };
    ASSERT_EQ(zelStmt_bindByPos(intoLocal, 1, date), 0) << lastMessage();
    ASSERT_EQ(zelStmt_execute(intoLocal, 0, nullptr), 0) << lastMessage();

    zelStmt *query = prepare("select d, ts, tz, ltz from dt order by id");
    ASSERT_EQ(zelStmt_execute(query, 0, nullptr), 0) << lastMessage();
    uint32_t index, numRows;
    int more;
    ASSERT_EQ(zelStmt_fetchRows(query, 10, &index, &numRows, &more), 0)
            << lastMessage();
    ASSERT_EQ(numRows, 2u);
    // In the order of the query's columns. DATE and TIMESTAMP hold no zone and show an offset of
    // zero, although their clock is local.
    const char *expected[] = { "1970-01-01 05:30:00.000000000 +0:0",
            "1970-01-01 05:30:00.000000000 +0:0",
            "1970-01-01 05:30:00.000000000 +5:30",
            "1970-01-01 05:30:00.000000000 +5:30" };
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(shown(query->queryVars[k]->buffer.externalData[index]
                .value.asTimestamp), expected[k]) << k;
    // The query orders by id, so the row after the first is the one with id 2. Only its ltz column
    // was given a value.
    EXPECT_EQ(shown(query->queryVars[3]->buffer.externalData[index + 1]
            .value.asTimestamp), "2024-06-01 12:00:00.000000000 +5:30");

    // The zone column as text shows its wall clock and offset.
    zelStmt *text = prepare("select tz from dt where id = 1");
    ASSERT_EQ(zelStmt_execute(text, 0, nullptr), 0) << lastMessage();
    zelVar *chars = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 100, 60);
    ASSERT_EQ(zelStmt_define(text, 1, chars), 0) << lastMessage();
    ASSERT_EQ(zelStmt_fetchRows(text, 1, &index, &numRows, &more), 0)
            << lastMessage();
    const zelBytes &b = chars->buffer.externalData[index].value.asBytes;
    // The database's own text pads the offset to +05:30, unlike shown(), which gives +5:30 for the
    // same value.
    EXPECT_EQ(std::string(b.ptr, b.length),
            "1970-01-01 05:30:00.000000000 +05:30");
}

// A column keeps the fractional digits and interval digits its type
// declares: fractions round half away from zero, a longer interval fails.
TEST_F(ZelStmtDateTimeTest, ColumnPrecisions)
{
    ASSERT_EQ(run("create table p (id number(9), ts timestamp(3), "
            "ds interval day(2) to second(1), ym interval year(2) to month)"), 0)
            << lastMessage();
    // Either error or stored is null. In the first case .12345 becomes .123 at three digits and
    // .25 becomes .3 at one. In the second, .9996 rounds up to a full second and carries into
    // 2025, while -59.94 becomes -59.9. In the third, 59.96 rounds to 60.0 and carries 99 days to
    // 100, too long for day(2). The last has three year digits where the column takes two.
    struct Case {
        const char *values, *error, *stored;
    } cases[] = {
        { "'2024-01-01 00:00:00.12345', '+01 00:00:00.25', '+12-01'", nullptr,
          "2024-01-01 00:00:00.123000000|+01 00:00:00.300000000|+12-01" },
        { "'2024-12-31 23:59:59.9996', '-99 23:59:59.94', '-99-11'", nullptr,
          "2025-01-01 00:00:00.000000000|-99 23:59:59.900000000|-99-11" },
        { "null, '+99 23:59:59.96', null", "ZKV-01873", nullptr },
        { "null, null, '+100-00'", "ZKV-01873", nullptr },
    };
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values);
        // The id grows with each case, failed ones included, so the query below finds just the row
        // of its own case.
        std::string values = std::to_string(++id) + ", " + c.values;
        int status = run("insert into p values (" + values + ")");
        if (c.error) {
            EXPECT_EQ(status, -1);
            EXPECT_TRUE(failedWith(c.error));
            // A failed case has no row to read, and its null stored must not reach the string
            // comparison below.
            continue;
        }
        ASSERT_EQ(status, 0) << lastMessage();
        // Joined into one text, the three values can be compared with a single string. The text
        // shows nine fractional digits whatever the column declares, so .3 reads as .300000000.
        zelStmt *query = prepare("select ts || '|' || ds || '|' || ym from p "
                "where id = " + std::to_string(id));
        ASSERT_EQ(zelStmt_execute(query, 0, nullptr), 0) << lastMessage();
        zelVar *text = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 100, 200);
        ASSERT_EQ(zelStmt_define(query, 1, text), 0) << lastMessage();
        uint32_t index, numRows;
        int more;
        ASSERT_EQ(zelStmt_fetchRows(query, 1, &index, &numRows, &more), 0)
                << lastMessage();
        const zelBytes &b = text->buffer.externalData[index].value.asBytes;
        EXPECT_EQ(std::string(b.ptr, b.length), c.stored);
    }
}

// RETURNING gives times into time variables: the column's stored value and
// an interval computed from it.
TEST_F(ZelStmtDateTimeTest, ReturningTimes)
{
    // The interval runs from midnight on January 1 to 03:04:05.5 on January 2, which makes 1 day,
    // 3 hours, 4 minutes and 5.5 seconds.
    zelStmt *insert = prepare("insert into dt (id, ts) values "
            "(1, timestamp '2024-01-02 03:04:05.5') "
            "returning ts, ts - timestamp '2024-01-01 00:00:00' into :1, :2");
    zelVar *ts = newVar(ZEL_DB_TYPE_TIMESTAMP, ZEL_NATIVE_TIMESTAMP, 1);
    zelVar *ds = newVar(ZEL_DB_TYPE_INTERVAL_DS, ZEL_NATIVE_INTERVAL_DS, 1);
    ASSERT_EQ(zelStmt_bindByPos(insert, 1, ts), 0) << lastMessage();
    ASSERT_EQ(zelStmt_bindByPos(insert, 2, ds), 0) << lastMessage();
    ASSERT_EQ(zelStmt_execute(insert, 0, nullptr), 0) << lastMessage();
    uint32_t numElements = 0;
    zelData *data = nullptr;
    // The 0 picks the first iteration of the execute, the only one here. It inserted one row, so
    // one element is expected. The call for ds reuses data, so the ts value is checked before it.
    ASSERT_EQ(zelVar_getReturnedData(ts, 0, &numElements, &data), 0);
    ASSERT_EQ(numElements, 1u);
    EXPECT_EQ(shown(data[0].value.asTimestamp),
            "2024-01-02 03:04:05.500000000 +0:0");
    ASSERT_EQ(zelVar_getReturnedData(ds, 0, &numElements, &data), 0);
    ASSERT_EQ(numElements, 1u);
    const zelIntervalDS &i = data[0].value.asIntervalDS;
    EXPECT_EQ(std::vector<int32_t>({ i.days, i.hours, i.minutes, i.seconds,
            i.fseconds }), std::vector<int32_t>({ 1, 3, 4, 5, 500000000 }));
}

// Expressions whose values are times describe and fetch as times.
TEST_F(ZelStmtDateTimeTest, TimeExpressionsDescribeAsTimes)
{
    // The to_char column is the counterpart: its argument is a date but its result is text, so it
    // must describe as VARCHAR.
    zelStmt *query = prepare("select date '2024-01-31' + 1, systimestamp, "
            "timestamp '2024-01-02 00:00:00' - timestamp '2024-01-01 12:00:00.5', "
            "to_char(date '2024-01-31', 'YYYY') from dual");
    uint32_t numColumns = 0;
    ASSERT_EQ(zelStmt_execute(query, 0, &numColumns), 0) << lastMessage();
    ASSERT_EQ(numColumns, 4u);
    const uint32_t types[] = { ZEL_DB_TYPE_DATE, ZEL_DB_TYPE_TIMESTAMP_TZ,
            ZEL_DB_TYPE_INTERVAL_DS, ZEL_DB_TYPE_VARCHAR };
    // Column positions count from 1 while types[] counts from 0.
    for (uint32_t pos = 1; pos <= 4; pos++) {
        zelQueryInfo info = {};
        ASSERT_EQ(zelStmt_getQueryInfo(query, pos, &info), 0) << lastMessage();
        EXPECT_EQ(info.typeInfo.dbType, types[pos - 1]) << pos;
    }
    uint32_t index, numRows;
    int more;
    ASSERT_EQ(zelStmt_fetchRows(query, 1, &index, &numRows, &more), 0)
            << lastMessage();
    ASSERT_EQ(numRows, 1u);
    // Adding 1 to a date adds a day, and January 31 carries over into February 1.
    EXPECT_EQ(shown(query->queryVars[0]->buffer.externalData[index].value
            .asTimestamp), "2024-02-01 00:00:00.000000000 +0:0");
    // The current time differs from run to run, so only a lower bound on the year can be checked.
    EXPECT_GE(query->queryVars[1]->buffer.externalData[index].value
            .asTimestamp.year, 2024);
    const zelIntervalDS &ds = query->queryVars[2]->buffer.externalData[index]
            .value.asIntervalDS;
    // From 12:00:00.5 to the next midnight is half a second short of twelve hours, hence 11:59:59
    // and 500000000 nanoseconds.
    EXPECT_EQ(std::vector<int32_t>({ ds.days, ds.hours, ds.minutes, ds.seconds,
            ds.fseconds }), std::vector<int32_t>({ 0, 11, 59, 59, 500000000 }));
}

} // namespace
