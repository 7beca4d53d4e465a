// convertDateTimeTest.cpp - dates and timestamps as milliseconds and as
// zelTimestamp records, and intervals: the edges of the supported range,
// parts below a millisecond, negative values, time-zone offsets with
// negative minutes, and the refusals.
#include <cmath>
#include <cstring>

#include "convertTestSupport.h"

namespace {

// Sends dates, timestamps and intervals through the zelConvert functions and compares the results
// with literal values. Many tests write a value, read it back and expect the same, and fixed
// milliseconds keep two matching mistakes from cancelling out. The fixture records each descriptor
// it hands out and frees them after the test, while env and the error record come from its base
// class.
class ZelDateTimeTest : public ZelValueTest {
protected:
    // The base class is torn down last, because the descriptors were allocated from its
    // environment.
    void TearDown() override
    {
        for (auto &[descriptor, type] : descriptors)
            zelVxl_descriptorFree(descriptor, type);
        ZelValueTest::TearDown();
    }

    // T must be the C type that belongs to the descriptor type passed in. Nothing checks the pair,
    // since the library returns a void pointer that is simply cast.
    template <typename T>
    T *newDescriptor(uint32_t type)
    {
        void *descriptor = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so only
        // compiles in functions returning void.
        EXPECT_EQ(zelVxl_descriptorAlloc(env->handle, &descriptor, type,
                "test", error()), 0) << message();
        descriptors.emplace_back(descriptor, type);
        return static_cast<T *>(descriptor);
    }

    // Any number other than the first two kinds falls through to the local-time-zone descriptor,
    // so callers must pass one of the three timestamp types.
    VXLDateTime *newTimestamp(uint32_t dbTypeNum)
    {
        return newDescriptor<VXLDateTime>(
                dbTypeNum == ZEL_DB_TYPE_TIMESTAMP ? VXL_DTYPE_TIMESTAMP :
                dbTypeNum == ZEL_DB_TYPE_TIMESTAMP_TZ ? VXL_DTYPE_TIMESTAMP_TZ :
                VXL_DTYPE_TIMESTAMP_LTZ);
    }

    // The fields of a timestamp, offsets included when it has a time zone.
    zelTimestamp fieldsOf(const VXLDateTime *descriptor, bool withTimeZone)
    {
        // Zeroed first, so a field the conversion does not fill reads as 0 and not as garbage.
        zelTimestamp timestamp = {};
        EXPECT_EQ(zelConvert_timestampFromVxl(descriptor, withTimeZone, env,
                &timestamp, error()), 0) << message();
        return timestamp;
    }

    // The type is kept beside the pointer because freeing a descriptor needs both.
    std::vector<std::pair<void *, uint32_t>> descriptors;
};

const uint32_t zelTestTimestampKinds[] = { ZEL_DB_TYPE_TIMESTAMP,
        ZEL_DB_TYPE_TIMESTAMP_TZ, ZEL_DB_TYPE_TIMESTAMP_LTZ };

}  // namespace

// VXLDate and zelTimestamp values in test expectations
static bool operator==(const VXLDate &a, const VXLDate &b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day &&
            a.hour == b.hour && a.minute == b.minute && a.second == b.second;
}

static std::ostream &operator<<(std::ostream &out, const VXLDate &date)
{
    // The casts make the parts print as numbers; one-byte integers would otherwise be written as
    // characters.
    return out << date.year << "-" << (int) date.month << "-" <<
            (int) date.day << " " << (int) date.hour << ":" <<
            (int) date.minute << ":" << (int) date.second;
}

static bool operator==(const zelTimestamp &a, const zelTimestamp &b)
{
    // Offsets are compared as well, so the same moment written in two time zones counts as
    // different.
    return a.year == b.year && a.month == b.month && a.day == b.day &&
            a.hour == b.hour && a.minute == b.minute &&
            a.second == b.second && a.fsecond == b.fsecond &&
            a.tzHourOffset == b.tzHourOffset &&
            a.tzMinuteOffset == b.tzMinuteOffset;
}

TEST_F(ZelDateTimeTest, DatesConvertBothWaysUpToTheEdgesOfTheRange)
{
    struct Case {
        VXLDate date;
        double ms;
    };
    const Case cases[] = {
        { { 1970, 1, 1, 0, 0, 0 }, 0 },
        { { 1969, 12, 31, 23, 59, 59 }, -1000 },
        { { 2000, 2, 29, 12, 30, 45 }, 951827445000 },
        { { -4712, 1, 1, 0, 0, 0 }, -210863520000000 },
        { { 9999, 12, 31, 23, 59, 59 }, 253402300799000 },
    };
    // The largest value here is far below 2^53, so a double holds these whole milliseconds exactly
    // and comparing with == is sound.
    for (const Case &c : cases) {
        double ms;
        ASSERT_EQ(zelConvert_dateToMs(&c.date, env, &ms, error()), 0)
                << c.date << ": " << message();
        EXPECT_EQ(ms, c.ms) << c.date;
        VXLDate back = {};
        ASSERT_EQ(zelConvert_msToDate(c.ms, env, &back, error()), 0)
                << c.date << ": " << message();
        EXPECT_EQ(back, c.date);
    }
}

TEST_F(ZelDateTimeTest, DatesBeyondTheRangeAreTheLibrarysErrors)
{
    // Each date lies one second outside the range: the first follows 9999-12-31 23:59:59, the
    // second comes just before -4712-01-01 00:00:00.
    const VXLDate tooLate = { 10000, 1, 1, 0, 0, 0 };
    const VXLDate tooEarly = { -4713, 12, 31, 23, 59, 59 };
    double ms;
    VXLDate date;

    for (const VXLDate &outside : { tooLate, tooEarly }) {
        EXPECT_EQ(zelConvert_dateToMs(&outside, env, &ms, error()), -1);
        // Only the prefix is compared, since it shows that the client library raised the error;
        // the rest of the text is the library's own.
        EXPECT_EQ(message().substr(0, 4), "ZKV-") << outside;
        EXPECT_EQ(action(), "construct date");
    }
    // The edges of the first test moved outwards by 1000 ms. This direction fails in another step,
    // when the interval is added to the base date.
    for (double outside : { 253402300800000.0, -210863520001000.0 }) {
        EXPECT_EQ(zelConvert_msToDate(outside, env, &date, error()), -1);
        EXPECT_EQ(message().substr(0, 4), "ZKV-") << outside;
        EXPECT_EQ(action(), "add interval to date");
    }
}

TEST_F(ZelDateTimeTest, PartsBelowAMillisecondAreDropped)
{
    VXLDateTime *timestamp = newTimestamp(ZEL_DB_TYPE_TIMESTAMP);
    double ms;

    // Nanoseconds just short of a full millisecond: 999999 must give 0 and 1999999 must give 1.
    // Rounding would give 1 and 2.
    for (uint32_t fsecond : { 999999u, 1999999u }) {
        ASSERT_EQ(zelVxl_dateTimeConstruct(env->handle, timestamp, 1970, 1, 1,
                0, 0, 0, fsecond, nullptr, 0, error()), 0) << message();
        ASSERT_EQ(zelConvert_timestampToMs(timestamp, ZEL_DB_TYPE_TIMESTAMP,
                env, &ms, error()), 0) << message();
        EXPECT_EQ(ms, fsecond / 1000000);
    }

    VXLDate date;
    // Rounding 999.9 up to 1000 would move the date to the next second.
    ASSERT_EQ(zelConvert_msToDate(999.9, env, &date, error()), 0);
    EXPECT_EQ(date, (VXLDate { 1970, 1, 1, 0, 0, 0 }));
    // Half a millisecond before the base date already belongs to the last second of 1969. Cutting
    // the value to 0 first would wrongly give 1970-01-01.
    ASSERT_EQ(zelConvert_msToDate(-0.5, env, &date, error()), 0);
    EXPECT_EQ(date, (VXLDate { 1969, 12, 31, 23, 59, 59 }));
}

TEST_F(ZelDateTimeTest, NegativeMillisecondsGoBackFromTheBaseDate)
{
    struct Case {
        double ms;
        VXLDate date;
        uint32_t fsecond;
    };
    // The fraction always counts forward from the second below. -90061001 ms is one day, 1:01:01
    // and 1 ms back, which lands on 1969-12-30 22:58:58 with 999000000 ns left over.
    const Case cases[] = {
        { -1, { 1969, 12, 31, 23, 59, 59 }, 999000000 },
        { -1.5, { 1969, 12, 31, 23, 59, 59 }, 998500000 },
        { -86400001, { 1969, 12, 30, 23, 59, 59 }, 999000000 },
        { -90061001, { 1969, 12, 30, 22, 58, 58 }, 999000000 },
    };
    for (uint32_t kind : zelTestTimestampKinds) {
        VXLDateTime *timestamp = newTimestamp(kind);
        for (const Case &c : cases) {
            ASSERT_EQ(zelConvert_msToTimestamp(c.ms, kind, env, timestamp,
                    error()), 0) << c.ms << ": " << message();
            double back;
            ASSERT_EQ(zelConvert_timestampToMs(timestamp, kind, env, &back,
                    error()), 0) << message();
            // The timestamp keeps the half millisecond of -1.5, but reading it back gives whole
            // milliseconds cut toward zero, hence -1 and not -2.
            EXPECT_EQ(back, std::trunc(c.ms)) << kind << " " << c.ms;
            if (kind == ZEL_DB_TYPE_TIMESTAMP_LTZ)
                continue;  // shown in the local time zone
            zelTimestamp fields = fieldsOf(timestamp,
                    kind == ZEL_DB_TYPE_TIMESTAMP_TZ);
            VXLDate date;
            // Moved into a VXLDate so that the comparison and printing operators above can be
            // used; that type has no fraction, so fsecond is checked separately.
            zelConvert_timestampToDate(&fields, &date);
            EXPECT_EQ(date, c.date) << kind << " " << c.ms;
            EXPECT_EQ(fields.fsecond, c.fsecond) << kind << " " << c.ms;
            EXPECT_EQ(fields.tzHourOffset, 0);
            EXPECT_EQ(fields.tzMinuteOffset, 0);
        }
    }
}

TEST_F(ZelDateTimeTest, OffsetsCarryOneSignBothWays)
{
    struct Case {
        int8_t hours;
        // Has the same sign as the hours. With { 0, -30 } the hours cannot show the sign, so the
        // minutes alone must carry it.
        int8_t minutes;
        // The moment in UTC, which is local time minus the offset. 5:30 is 19800000 ms, so
        // 1577836800123 becomes 1577817000123 for +5:30 and 1577856600123 for -5:30.
        double ms;
    };
    // 2020-01-01 00:00:00.123456789 at each offset
    const Case cases[] = {
        { 0, 0, 1577836800123 },
        { 5, 30, 1577817000123 },
        { -5, -30, 1577856600123 },
        { 0, -30, 1577838600123 },
        { -14, 0, 1577887200123 },
    };
    VXLDateTime *timestamp = newTimestamp(ZEL_DB_TYPE_TIMESTAMP_TZ);
    for (const Case &c : cases) {
        const zelTimestamp given = { 2020, 1, 1, 0, 0, 0, 123456789, c.hours,
                c.minutes };
        ASSERT_EQ(zelConvert_timestampToVxl(&given, true, env, timestamp,
                error()), 0) << (int) c.hours << ":" << (int) c.minutes <<
                ": " << message();
        zelTimestamp back = fieldsOf(timestamp, true);
        // EXPECT_TRUE because zelTimestamp has a comparison here but no output operator; the
        // offsets are printed by hand.
        EXPECT_TRUE(back == given) << (int) back.tzHourOffset << ":" <<
                (int) back.tzMinuteOffset;
        double ms;
        ASSERT_EQ(zelConvert_timestampToMs(timestamp,
                ZEL_DB_TYPE_TIMESTAMP_TZ, env, &ms, error()), 0);
        EXPECT_EQ(ms, c.ms) << (int) c.hours << ":" << (int) c.minutes;
    }

    // a timestamp without time zone takes the fields as they are
    VXLDateTime *plain = newTimestamp(ZEL_DB_TYPE_TIMESTAMP);
    // The offset is set on purpose although the target has no time zone. It must be ignored,
    // neither shifting the time nor failing the call, and it reads back as 0.
    const zelTimestamp given = { 2020, 1, 1, 0, 0, 0, 5, -5, -30 };
    ASSERT_EQ(zelConvert_timestampToVxl(&given, false, env, plain, error()),
            0) << message();
    zelTimestamp back = fieldsOf(plain, false);
    EXPECT_EQ(back.fsecond, 5u);
    EXPECT_EQ(back.tzHourOffset, 0);
    EXPECT_EQ(back.tzMinuteOffset, 0);
}

TEST_F(ZelDateTimeTest, Utf16EnvironmentsConvertOffsetsAndMilliseconds)
{
    // Replaced before the first newTimestamp call, because descriptors are allocated from whatever
    // env is at that time.
    env = createEnv("UTF-16");
    ASSERT_EQ(env->charsetId, ZEL_CHARSET_ID_UTF16);
    VXLDateTime *timestamp = newTimestamp(ZEL_DB_TYPE_TIMESTAMP_TZ);
    const zelTimestamp given = { 2020, 1, 1, 0, 0, 0, 123456789, -5, -30 };
    ASSERT_EQ(zelConvert_timestampToVxl(&given, true, env, timestamp,
            error()), 0) << message();
    EXPECT_TRUE(fieldsOf(timestamp, true) == given);
    double ms;
    ASSERT_EQ(zelConvert_timestampToMs(timestamp, ZEL_DB_TYPE_TIMESTAMP_TZ,
            env, &ms, error()), 0) << message();
    // The same moment as the -5:30 case of the previous test: the environment's encoding must not
    // change the result.
    EXPECT_EQ(ms, 1577856600123);
    for (uint32_t kind : zelTestTimestampKinds) {
        VXLDateTime *fromMs = newTimestamp(kind);
        // One millisecond before the base date needs a borrow through all the time fields, so it
        // tests more than a value after 1970 would.
        ASSERT_EQ(zelConvert_msToTimestamp(-1, kind, env, fromMs, error()),
                0) << kind << ": " << message();
        ASSERT_EQ(zelConvert_timestampToMs(fromMs, kind, env, &ms, error()),
                0) << kind << ": " << message();
        EXPECT_EQ(ms, -1) << kind;
    }
}

TEST_F(ZelDateTimeTest, BadKindsAndMillisecondsAreRefused)
{
    VXLDateTime *timestamp = newTimestamp(ZEL_DB_TYPE_TIMESTAMP);
    double ms;

    // The type number passed in decides, not the descriptor: this one is a proper timestamp, yet
    // DATE is refused.
    EXPECT_EQ(zelConvert_timestampToMs(timestamp, ZEL_DB_TYPE_DATE, env, &ms,
            error()), -1);
    EXPECT_EQ(message(), "ZEL-1008: data type 2011 is not supported");
    EXPECT_EQ(action(), "get base date");
    EXPECT_EQ(zelConvert_msToTimestamp(0, ZEL_DB_TYPE_NUMBER, env, timestamp,
            error()), -1);
    EXPECT_EQ(message(), "ZEL-1008: data type 2010 is not supported");

    // None of these can be turned into whole days and seconds, and converting them to an integer
    // is undefined in C++. The ZEL- message shows that the driver stops them itself, before the
    // library is called.
    for (double bad : { std::nan(""), (double) INFINITY, -1e300 }) {
        EXPECT_EQ(zelConvert_msToTimestamp(bad, ZEL_DB_TYPE_TIMESTAMP, env,
                timestamp, error()), -1) << bad;
        EXPECT_EQ(message(), "ZEL-1016: invalid date");
        EXPECT_EQ(action(), "split milliseconds");
    }

    // a time-zone offset the library does not know
    const zelTimestamp farOff = { 2020, 1, 1, 0, 0, 0, 0, 99, 0 };
    // Here the prefix is ZKV-: an offset of 99 hours goes through to the library, which refuses
    // it.
    EXPECT_EQ(zelConvert_timestampToVxl(&farOff, true, env,
            newTimestamp(ZEL_DB_TYPE_TIMESTAMP_TZ), error()), -1);
    EXPECT_EQ(message().substr(0, 4), "ZKV-");
    EXPECT_EQ(action(), "construct date");
}

TEST_F(ZelDateTimeTest, IntervalsKeepTheirComponents)
{
    VXLInterval *daySecond = newDescriptor<VXLInterval>(VXL_DTYPE_INTERVAL_DS);
    VXLInterval *yearMonth = newDescriptor<VXLInterval>(VXL_DTYPE_INTERVAL_YM);

    // The second interval has every part negative, with each part below the day at its largest
    // size: 23 hours, 59 minutes, 59 seconds and 999999999 in the last field.
    for (const zelIntervalDS &given : { zelIntervalDS { 1, 2, 3, 4, 5 },
            zelIntervalDS { -1, -23, -59, -59, -999999999 } }) {
        zelIntervalDS back = {};
        ASSERT_EQ(zelConvert_intervalDSToVxl(&given, daySecond, error()), 0)
                << message();
        ASSERT_EQ(zelConvert_intervalDSFromVxl(daySecond, &back, error()), 0);
        EXPECT_EQ(memcmp(&back, &given, sizeof(back)), 0);
    }
    for (const zelIntervalYM &given : { zelIntervalYM { 3, 7 },
            zelIntervalYM { -3, -7 } }) {
        zelIntervalYM back = {};
        ASSERT_EQ(zelConvert_intervalYMToVxl(&given, yearMonth, error()), 0)
                << message();
        ASSERT_EQ(zelConvert_intervalYMFromVxl(yearMonth, &back, error()), 0);
        EXPECT_EQ(back.years, given.years);
        EXPECT_EQ(back.months, given.months);
    }

    // a descriptor of the other kind is the library's to refuse
    zelIntervalYM yearsMonths;
    // The descriptor holds days to seconds but is read as years and months, so the call has to
    // fail and yearsMonths is not looked at.
    EXPECT_EQ(zelConvert_intervalYMFromVxl(daySecond, &yearsMonths, error()),
            -1);
    EXPECT_EQ(action(), "get interval components");
}
