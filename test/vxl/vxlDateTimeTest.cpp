// Dates and times: the calendar, time-zone texts, the three timestamp kinds
// and their arithmetic.
#include "vxlDateTime.h"
#include "vxlTestSupport.h"

#include <cstring>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Sets the process's time zone (a POSIX rule, so no zone files are needed)
// for the life of the object.
class ScopedTimeZone {
public:
    // The setting is made in the initializer list, so that the rule is already in the environment
    // when tzset() in the body reads it.
    explicit ScopedTimeZone(const char *rule) : setting_(std::in_place, "TZ", rule) { tzset(); }
    ~ScopedTimeZone()
    {
        // The setting has to end before tzset() runs. A plain member would be destroyed only after
        // this body, and the C library would go on using the rule that is being withdrawn; the
        // optional exists to allow this early end.
        setting_.reset();
        tzset();
    }

private:
    std::optional<ScopedSetting> setting_;
};

// The calendar fields of a value, as one object that tests can compare and print. The fields are
// wider than those of the calls, so a table can also hold refused values such as month 13 or
// VXL_YEAR_MAX + 1. fsecond counts nanoseconds: 999999999 is its largest valid value.
struct Shown {
    int year, month, day, hour, minute, second;
    uint32_t fsecond;
    bool operator==(const Shown &) const = default;
};

// Prints the fields without padding for failure messages and SCOPED_TRACE. It stands in the same
// namespace as Shown so that argument-dependent lookup finds it from inside the test library.
std::ostream &operator<<(std::ostream &out, const Shown &s)
{
    return out << s.year << '-' << s.month << '-' << s.day << ' ' << s.hour << ':' << s.minute << ':'
               << s.second << '.' << s.fsecond;
}

} // namespace

TEST(VxlCivil, EveryDayOfTheRangeRoundTrips)
{
    EXPECT_EQ(vxlCivil_daysFromDate(1970, 1, 1), 0);
    // From 1970 to 2000 there are 30 years of 365 days and 7 leap days, 10957 in all; January and
    // February 2000 add 31 and 29, which gives 11017. The sum is right only if 2000 counts as a
    // leap year.
    EXPECT_EQ(vxlCivil_daysFromDate(2000, 3, 1), 11017);
    EXPECT_EQ(vxlCivil_daysFromDate(1969, 12, 31), -1);
    EXPECT_EQ(vxlCivil_daysFromDate(VXL_YEAR_MIN, 1, 1), -2440550);
    EXPECT_EQ(vxlCivil_daysFromDate(VXL_YEAR_MAX, 12, 31), 2932896);

    // Walking day by day, each date follows the one before it.
    int year = VXL_YEAR_MIN, month = 1, day = 1;
    // The walk covers 5373447 days. The checks inside are ASSERTs so that the first wrong day ends
    // the test instead of adding a failure for each day after it.
    for (int64_t days = -2440550; days <= 2932896; days++) {
        int y, m, d;
        vxlCivil_dateFromDays(days, &y, &m, &d);
        ASSERT_TRUE(y == year && m == month && d == day) << days << ": " << y << '-' << m << '-' << d;
        ASSERT_EQ(vxlCivil_daysFromDate(y, m, d), days);
        // The expected date is carried forward by hand from vxlCivil_daysInMonth and not from the
        // conversions, so the month lengths and both conversions are checked against each other.
        if (++day > vxlCivil_daysInMonth(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                year++;
            }
        }
    }
    // Years are counted with a year 0, so the rule of 4, 100 and 400 goes on below it: 0 and -4
    // are leap years and -1 is not. 1900 is divisible by 100 but not by 400.
    EXPECT_TRUE(vxlCivil_isLeapYear(0) && vxlCivil_isLeapYear(-4) && vxlCivil_isLeapYear(2000));
    EXPECT_FALSE(vxlCivil_isLeapYear(1900) || vxlCivil_isLeapYear(-1) || vxlCivil_isLeapYear(2023));
}

TEST(VxlTimeZone, ParsesOffsetTexts)
{
    // The result is one signed number of minutes, with the sign applied to hours and minutes
    // alike: -05:30 is -(5 * 60 + 30) = -330. The hour takes one or two digits and the minute
    // exactly two. Minute 60 makes the text invalid, while a well-formed text of 16 hours or more
    // is out of range and still yields its minutes, as +16:00 yields 960.
    const struct {
        const char *text;
        VxlTimeZoneStatus status;
        int minutes;
    } cases[] = {
        {"+00:00", VxlTimeZoneStatus::ok, 0},
        {"-00:00", VxlTimeZoneStatus::ok, 0},
        {"-05:30", VxlTimeZoneStatus::ok, -330},
        {"-00:30", VxlTimeZoneStatus::ok, -30},
        {"+5:45", VxlTimeZoneStatus::ok, 345},
        {"+15:59", VxlTimeZoneStatus::ok, 959},
        {"-15:59", VxlTimeZoneStatus::ok, -959},
        {"+16:00", VxlTimeZoneStatus::outOfRange, 960},
        {"-99:00", VxlTimeZoneStatus::outOfRange, -5940},
        {"05:30", VxlTimeZoneStatus::invalid, 0},
        {"+0530", VxlTimeZoneStatus::invalid, 0},
        {"+5", VxlTimeZoneStatus::invalid, 0},
        {"+05:3", VxlTimeZoneStatus::invalid, 0},
        {"+05:60", VxlTimeZoneStatus::invalid, 0},
        {"+ab:cd", VxlTimeZoneStatus::invalid, 0},
        {"+123:00", VxlTimeZoneStatus::invalid, 0},
        {"+05:30 ", VxlTimeZoneStatus::invalid, 0},
        {"UTC", VxlTimeZoneStatus::invalid, 0},
        {"+:00", VxlTimeZoneStatus::invalid, 0},
    };
    for (const auto &c : cases) {
        int minutes = 0;
        EXPECT_EQ(vxlTimeZone_parse(c.text, std::strlen(c.text), &minutes), c.status) << c.text;
        // For an invalid text the output is left unchecked, so the zeros in those rows are only
        // fillers.
        if (c.status != VxlTimeZoneStatus::invalid) {
            EXPECT_EQ(minutes, c.minutes) << c.text;
        }
    }
}

// Wraps the timestamp and interval calls so that a test can state fields and expected results in
// one line. Helpers that return a value check the status themselves; construct() and add() hand it
// back, because tests also provoke their failures. Both use the fixture's error handle, so
// lastCode() has to be read before another call fails.
class VxlDateTimeCalls : public VxlEnvTest {
protected:
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; if the
    // allocation fails, the caller goes on with whatever the call left in descriptor.
    void *alloc(uint32_t type)
    {
        void *descriptor = nullptr;
        EXPECT_EQ(VXLDescriptorAlloc(env, &descriptor, type, 0, nullptr), VXL_SUCCESS);
        return descriptor;
    }
    VXLDateTime *timestamp(uint32_t type) { return static_cast<VXLDateTime *>(alloc(type)); }
    VXLInterval *interval(uint32_t type) { return static_cast<VXLInterval *>(alloc(type)); }

    // The arguments are narrowed to the types of the call, so a test value has to fit them: a
    // month of 256 would arrive as 0 and test something else. Without a zone the call gets a null
    // text of length 0.
    int construct(VXLDateTime *value, int year, int month, int day, int hour = 0, int minute = 0,
                  int second = 0, uint32_t fsecond = 0, const char *zone = nullptr)
    {
        return VXLDateTimeConstruct(env, error, value, static_cast<int16_t>(year), static_cast<uint8_t>(month),
                                    static_cast<uint8_t>(day), static_cast<uint8_t>(hour),
                                    static_cast<uint8_t>(minute), static_cast<uint8_t>(second), fsecond, zone,
                                    zone ? std::strlen(zone) : 0);
    }
    Shown shown(const VXLDateTime *value)
    {
        int16_t year = 0;
        uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
        uint32_t fsecond = 0;
        EXPECT_EQ(VXLDateTimeGetDate(env, error, value, &year, &month, &day), VXL_SUCCESS);
        EXPECT_EQ(VXLDateTimeGetTime(env, error, value, &hour, &minute, &second, &fsecond), VXL_SUCCESS);
        return {year, month, day, hour, minute, second, fsecond};
    }
    // Both parts carry the sign, so -05:30 reads as {-5, -30}, and -00:30 as {0, -30}, where the
    // minutes alone show the direction.
    std::pair<int, int> offset(const VXLDateTime *value)
    {
        int8_t hours = 0, minutes = 0;
        EXPECT_EQ(VXLDateTimeGetTimeZoneOffset(env, error, value, &hours, &minutes), VXL_SUCCESS);
        return {hours, minutes};
    }
    // The parts of a day-to-second interval. In a negative interval each nonzero part is negative;
    // fseconds counts nanoseconds.
    struct DaySecond {
        int32_t days, hours, minutes, seconds, fseconds;
        bool operator==(const DaySecond &) const = default;
    };
    // Gives left minus right, so the result is positive when left is the later instant. Each call
    // allocates a new interval and does not free it.
    DaySecond difference(const VXLDateTime *left, const VXLDateTime *right)
    {
        VXLInterval *result = interval(VXL_DTYPE_INTERVAL_DS);
        EXPECT_EQ(VXLDateTimeSubtract(env, error, left, right, result), VXL_SUCCESS);
        DaySecond d{};
        EXPECT_EQ(VXLIntervalGetDaySecond(error, result, &d.days, &d.hours, &d.minutes, &d.seconds, &d.fseconds),
                  VXL_SUCCESS);
        return d;
    }
    // The result may be the same descriptor as the value, and several tests add in place that way.
    int add(const VXLDateTime *value, const VXLInterval *by, VXLDateTime *result)
    {
        return VXLDateTimeIntervalAdd(env, error, value, by, result);
    }
    // Negative spans are given with the sign on each part: -1 ms is (0, 0, 0, 0, -1000000).
    VXLInterval *daySecond(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t fseconds)
    {
        VXLInterval *result = interval(VXL_DTYPE_INTERVAL_DS);
        EXPECT_EQ(VXLIntervalSetDaySecond(error, result, days, hours, minutes, seconds, fseconds), VXL_SUCCESS);
        return result;
    }
    VXLInterval *yearMonth(int32_t years, int32_t months)
    {
        VXLInterval *result = interval(VXL_DTYPE_INTERVAL_YM);
        EXPECT_EQ(VXLIntervalSetYearMonth(error, result, years, months), VXL_SUCCESS);
        return result;
    }

    static constexpr uint32_t KINDS[] = {VXL_DTYPE_TIMESTAMP, VXL_DTYPE_TIMESTAMP_TZ, VXL_DTYPE_TIMESTAMP_LTZ};
};

TEST_F(VxlDateTimeCalls, EveryKindKeepsTheEdgesOfTheRange)
{
    // One of the kinds takes its zone from the process. At UTC its fields equal those given,
    // whatever the machine's zone, and the first and last instants of the range are not pushed
    // over the edge by an offset.
    ScopedTimeZone utc("UTC0");
    // Besides both ends of the range, the rows hold 29 February of year 0, which is a leap year,
    // and the last millisecond before 1970, where the distance from the base date is negative and
    // rounding towards zero would give the wrong second.
    const Shown cases[] = {
        {VXL_YEAR_MIN, 1, 1, 0, 0, 0, 0},
        {VXL_YEAR_MAX, 12, 31, 23, 59, 59, 999999999},
        {0, 2, 29, 12, 0, 0, 1},
        {1970, 1, 1, 0, 0, 0, 999999},
        {1969, 12, 31, 23, 59, 59, 999000000},
    };
    for (uint32_t kind : KINDS) {
        // One descriptor serves all the rows, so each construction also has to replace every field
        // left by the one before.
        VXLDateTime *value = timestamp(kind);
        for (const Shown &c : cases) {
            ASSERT_EQ(construct(value, c.year, c.month, c.day, c.hour, c.minute, c.second, c.fsecond), VXL_SUCCESS)
                << kind << ": " << c;
            EXPECT_EQ(shown(value), c) << kind;
        }
    }
}

TEST_F(VxlDateTimeCalls, RefusesFieldsOutsideTheCalendar)
{
    // Each row breaks a single field, and the codes 1800 to 1806 follow the fields from year to
    // fraction. -32768 is the lowest year the 16-bit argument can carry. Second 60 is refused, so
    // there are no leap seconds.
    const struct {
        Shown fields;
        int32_t code;
    } cases[] = {
        {{VXL_YEAR_MIN - 1, 12, 31, 0, 0, 0, 0}, 1800}, {{VXL_YEAR_MAX + 1, 1, 1, 0, 0, 0, 0}, 1800},
        {{-32768, 1, 1, 0, 0, 0, 0}, 1800},             {{2024, 0, 1, 0, 0, 0, 0}, 1801},
        {{2024, 13, 1, 0, 0, 0, 0}, 1801},              {{2024, 1, 0, 0, 0, 0, 0}, 1802},
        {{2023, 2, 29, 0, 0, 0, 0}, 1802},              {{1900, 2, 29, 0, 0, 0, 0}, 1802},
        {{2024, 4, 31, 0, 0, 0, 0}, 1802},              {{2024, 1, 1, 24, 0, 0, 0}, 1803},
        {{2024, 1, 1, 0, 60, 0, 0}, 1804},              {{2024, 1, 1, 0, 0, 60, 0}, 1805},
        {{2024, 1, 1, 0, 0, 0, 1000000000}, 1806},
    };
    VXLDateTime *value = timestamp(VXL_DTYPE_TIMESTAMP);
    // Gives the value known fields first, so that the last check can tell an untouched value from
    // one that was partly written.
    ASSERT_EQ(construct(value, 2000, 6, 15), VXL_SUCCESS);
    for (const auto &c : cases) {
        const Shown &f = c.fields;
        EXPECT_EQ(construct(value, f.year, f.month, f.day, f.hour, f.minute, f.second, f.fsecond), VXL_ERROR) << f;
        EXPECT_EQ(lastCode(), c.code) << f;
    }
    // A refused construction leaves the value as it was.
    EXPECT_EQ(shown(value), (Shown{2000, 6, 15, 0, 0, 0, 0}));
}

TEST_F(VxlDateTimeCalls, TimeZoneTextsAndOffsets)
{
    VXLDateTime *value = timestamp(VXL_DTYPE_TIMESTAMP_TZ);
    const struct {
        const char *zone;
        int hours, minutes;
    } offsets[] = {{"+00:00", 0, 0}, {"-05:30", -5, -30}, {"-00:30", 0, -30}, {"+05:45", 5, 45}, {"-15:59", -15, -59}};
    for (const auto &c : offsets) {
        ASSERT_EQ(construct(value, 2024, 3, 10, 12, 0, 0, 0, c.zone), VXL_SUCCESS) << c.zone;
        EXPECT_EQ(offset(value), std::make_pair(c.hours, c.minutes)) << c.zone;
        // The fields are shown in the value's own zone.
        EXPECT_EQ(shown(value), (Shown{2024, 3, 10, 12, 0, 0, 0})) << c.zone;
    }

    for (uint32_t kind : KINDS) {
        VXLDateTime *any = timestamp(kind);
        // The zone text is checked for each kind, even for the plain timestamp, which does not
        // keep a zone.
        for (const char *zone : {"05:30", "+5", "UTC", "+05:60", "+1:2:3"}) {
            EXPECT_EQ(construct(any, 2024, 1, 1, 0, 0, 0, 0, zone), VXL_ERROR) << zone;
            EXPECT_EQ(lastCode(), 1807) << zone;
        }
        // This text is well formed but beyond 15:59, so it gets a code of its own, 1808 instead of
        // 1807, and its message quotes the text.
        EXPECT_EQ(construct(any, 2024, 1, 1, 0, 0, 0, 0, "-99:00"), VXL_ERROR);
        const VxlTestError refused = vxlTestError(error);
        EXPECT_EQ(refused.code, 1808);
        EXPECT_NE(refused.message.find("-99:00"), std::string::npos) << refused.message;
    }
    // A null text with a nonzero length is refused as a bad argument. The call is made directly
    // because construct() pairs a null zone with length 0.
    EXPECT_EQ(VXLDateTimeConstruct(env, error, value, 2024, 1, 1, 0, 0, 0, 0, nullptr, 6), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21501);

    VXLDateTime *plain = timestamp(VXL_DTYPE_TIMESTAMP);
    // A plain timestamp accepts a valid zone and then drops it: the fields stay as given, and
    // asking for the offset fails with 1811.
    ASSERT_EQ(construct(plain, 2024, 1, 1, 0, 0, 0, 0, "+03:00"), VXL_SUCCESS);
    EXPECT_EQ(shown(plain), (Shown{2024, 1, 1, 0, 0, 0, 0}));
    int8_t hours, minutes;
    EXPECT_EQ(VXLDateTimeGetTimeZoneOffset(env, error, plain, &hours, &minutes), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1811);
}

// A time-zone text comes in the environment's character set.
TEST(VxlDateTimeText, TimeZoneTextsOfAUtf16EnvironmentAreRead)
{
    // The character set is chosen when the environment is created, so this test makes its own
    // environment instead of using the fixture's.
    VXLEnv *env = nullptr;
    VXLError *error = nullptr;
    ASSERT_EQ(VXLEnvNlsCreate(&env, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                              VXL_CHARSET_UTF16, VXL_CHARSET_UTF16),
              VXL_SUCCESS);
    ASSERT_EQ(VXLHandleAlloc(env, reinterpret_cast<void **>(&error), VXL_HTYPE_ERROR, 0, nullptr),
              VXL_SUCCESS);
    void *value = nullptr;
    ASSERT_EQ(VXLDescriptorAlloc(env, &value, VXL_DTYPE_TIMESTAMP_TZ, 0, nullptr), VXL_SUCCESS);
    // The length is given in bytes: six characters of UTF-16 take 12.
    const std::u16string zone = u"-05:30";
    auto *datetime = static_cast<VXLDateTime *>(value);
    ASSERT_EQ(VXLDateTimeConstruct(env, error, datetime, 2024, 3, 10, 12, 0, 0, 0,
                                   reinterpret_cast<const char *>(zone.data()), zone.size() * 2),
              VXL_SUCCESS)
        << vxlTestError(error).code;
    int8_t hours = 0, minutes = 0;
    EXPECT_EQ(VXLDateTimeGetTimeZoneOffset(env, error, datetime, &hours, &minutes), VXL_SUCCESS);
    EXPECT_EQ(hours, -5);
    EXPECT_EQ(minutes, -30);
    // Single bytes are not UTF-16 text.
    EXPECT_EQ(VXLDateTimeConstruct(env, error, datetime, 2024, 3, 10, 12, 0, 0, 0, "-05:30", 6),
              VXL_ERROR);
    // Six bytes do form three UTF-16 units, but those units do not spell an offset, so the text
    // fails as an invalid zone and not as bad encoding.
    EXPECT_EQ(vxlTestError(error).code, 1807);
    EXPECT_EQ(VXLDateTimeConstruct(env, error, datetime, 2024, 3, 10, 12, 0, 0, 0, "-05:30", 5),
              VXL_ERROR);
    EXPECT_EQ(vxlTestError(error).code, 21508); // an odd length
    // Comes last because the checks above still read the error handle, which was allocated from
    // this environment.
    VXLHandleFree(env, VXL_HTYPE_ENV);
}

// Clients measure timestamps as the interval from 1970-01-01 00:00:00
// at +00:00 and build them by adding one to it.
TEST_F(VxlDateTimeCalls, DifferencesFromTheBaseDate)
{
    // The expected fields below are those at +00:00, and the kind that shows local time agrees
    // with them only while the process runs at UTC.
    ScopedTimeZone utc("UTC0");
    for (uint32_t kind : KINDS) {
        SCOPED_TRACE(kind);
        VXLDateTime *base = timestamp(kind);
        VXLDateTime *value = timestamp(kind);
        ASSERT_EQ(construct(base, 1970, 1, 1, 0, 0, 0, 0, "+00:00"), VXL_SUCCESS);

        ASSERT_EQ(construct(value, 1970, 1, 1, 0, 0, 0, 999999, "+00:00"), VXL_SUCCESS);
        EXPECT_EQ(difference(value, base), (DaySecond{0, 0, 0, 0, 999999}));

        // -1 ms: every component carries the sign.
        ASSERT_EQ(add(base, daySecond(0, 0, 0, 0, -1000000), value), VXL_SUCCESS);
        // One millisecond before midnight borrows from the second: 23:59:59 of the day before,
        // with 999000000 nanoseconds.
        EXPECT_EQ(shown(value), (Shown{1969, 12, 31, 23, 59, 59, 999000000}));
        EXPECT_EQ(difference(value, base), (DaySecond{0, 0, 0, 0, -1000000}));

        ASSERT_EQ(add(base, daySecond(-1, -2, -3, -4, -5), value), VXL_SUCCESS);
        // One day back is 31 December 00:00:00, and 2:03:04 before that is 30 December 21:56:56.
        // The last 5 nanoseconds borrow a second, which leaves 55 and 999999995.
        EXPECT_EQ(shown(value), (Shown{1969, 12, 30, 21, 56, 55, 999999995}));
        EXPECT_EQ(difference(value, base), (DaySecond{-1, -2, -3, -4, -5}));

        ASSERT_EQ(construct(value, VXL_YEAR_MAX, 12, 31, 23, 59, 59, 999999999, "+00:00"), VXL_SUCCESS);
        // The day counts at both ends are the ones vxlCivil_daysFromDate gives for the same dates.
        EXPECT_EQ(difference(value, base), (DaySecond{2932896, 23, 59, 59, 999999999}));
        ASSERT_EQ(construct(value, VXL_YEAR_MIN, 1, 1, 0, 0, 0, 0, "+00:00"), VXL_SUCCESS);
        EXPECT_EQ(difference(value, base), (DaySecond{-2440550, 0, 0, 0, 0}));
    }

    // Instants in different zones subtract as instants.
    VXLDateTime *east = timestamp(VXL_DTYPE_TIMESTAMP_TZ);
    VXLDateTime *west = timestamp(VXL_DTYPE_TIMESTAMP_TZ);
    ASSERT_EQ(construct(east, 2024, 3, 10, 12, 0, 0, 0, "+00:00"), VXL_SUCCESS);
    ASSERT_EQ(construct(west, 2024, 3, 10, 12, 0, 0, 0, "-05:30"), VXL_SUCCESS);
    // Noon at -05:30 is 17:30 at +00:00, so west is the later instant by 5 hours 30 minutes
    // although both show the same fields.
    EXPECT_EQ(difference(west, east), (DaySecond{0, 5, 30, 0, 0}));
    // Adding keeps the value's own offset.
    ASSERT_EQ(add(west, daySecond(0, 12, 0, 0, 0), west), VXL_SUCCESS);
    EXPECT_EQ(shown(west), (Shown{2024, 3, 11, 0, 0, 0, 0}));
    EXPECT_EQ(offset(west), std::make_pair(-5, -30));
}

TEST_F(VxlDateTimeCalls, LocalTimeZoneIsTheProcesses)
{
    // Five hours behind UTC in winter and four in summer. Summer time runs from the second Sunday
    // of March to the first Sunday of November, which in 2024 are 10 March and 3 November, and the
    // clock changes at 02:00.
    ScopedTimeZone eastern("EST5EDT,M3.2.0,M11.1.0");
    VXLDateTime *local = timestamp(VXL_DTYPE_TIMESTAMP_LTZ);
    VXLDateTime *zoned = timestamp(VXL_DTYPE_TIMESTAMP_TZ);
    VXLDateTime *base = timestamp(VXL_DTYPE_TIMESTAMP_LTZ);
    ASSERT_EQ(construct(base, 1970, 1, 1, 0, 0, 0, 0, "+00:00"), VXL_SUCCESS);
    EXPECT_EQ(shown(base), (Shown{1969, 12, 31, 19, 0, 0, 0}));

    // An instant given in another zone is shown in the local one.
    ASSERT_EQ(construct(local, 2024, 7, 1, 12, 0, 0, 0, "+00:00"), VXL_SUCCESS);
    EXPECT_EQ(shown(local), (Shown{2024, 7, 1, 8, 0, 0, 0}));
    EXPECT_EQ(offset(local), std::make_pair(-4, 0));

    // Without a zone the fields are local time; with time zone the local
    // offset is kept.
    ASSERT_EQ(construct(local, 2024, 1, 15, 12, 0, 0, 0), VXL_SUCCESS);
    EXPECT_EQ(shown(local), (Shown{2024, 1, 15, 12, 0, 0, 0}));
    EXPECT_EQ(offset(local), std::make_pair(-5, 0));
    ASSERT_EQ(construct(zoned, 2024, 7, 1, 12, 0, 0, 0), VXL_SUCCESS);
    EXPECT_EQ(offset(zoned), std::make_pair(-4, 0));
    // local still holds 15 January 12:00 at -05:00, which is 17:00 at +00:00, 19737 days after the
    // base date. Because both are instants, the local display of base does not enter into it.
    EXPECT_EQ(difference(local, base), (DaySecond{19737, 17, 0, 0, 0}));

    // A time the spring change skips takes the offset before it; so does a
    // time the autumn change repeats.
    ASSERT_EQ(construct(local, 2024, 3, 10, 2, 30), VXL_SUCCESS);
    // 02:30 does not exist on this day. Read with the winter offset of -5 it is 07:30 at +00:00,
    // which the summer offset of -4 shows as 03:30.
    EXPECT_EQ(shown(local), (Shown{2024, 3, 10, 3, 30, 0, 0}));
    ASSERT_EQ(construct(local, 2024, 11, 3, 1, 30), VXL_SUCCESS);
    // 01:30 comes twice on this day, first at -4 and an hour later at -5; the first one is taken.
    EXPECT_EQ(offset(local), std::make_pair(-4, 0));

    // A day is 24 hours of the instant; months keep the wall clock.
    ASSERT_EQ(construct(local, 2024, 3, 9, 12, 0), VXL_SUCCESS);
    ASSERT_EQ(add(local, daySecond(1, 0, 0, 0, 0), local), VXL_SUCCESS);
    // Noon on 9 March is 17:00 at +00:00. The same instant a day later is shown at -4, hence
    // 13:00.
    EXPECT_EQ(shown(local), (Shown{2024, 3, 10, 13, 0, 0, 0}));
    ASSERT_EQ(construct(local, 2024, 1, 15, 12, 0), VXL_SUCCESS);
    ASSERT_EQ(add(local, yearMonth(0, 6), local), VXL_SUCCESS);
    // The offset goes from -5 to -4 between the two dates, so keeping noon on the clock moves the
    // instant from 17:00 to 16:00 at +00:00.
    EXPECT_EQ(shown(local), (Shown{2024, 7, 15, 12, 0, 0, 0}));

    // The first instant of the calendar is shown before it here.
    EXPECT_EQ(construct(local, VXL_YEAR_MIN, 1, 1, 0, 0, 0, 0, "+00:00"), VXL_ERROR);
    // At -5 this instant would fall at 19:00 on 31 December of the year before VXL_YEAR_MIN. The
    // fields given are valid in themselves, so the code is 1809 for leaving the range and not 1800
    // for a bad year.
    EXPECT_EQ(lastCode(), 1809);
}

TEST_F(VxlDateTimeCalls, AddingMonthsAndLeavingTheRange)
{
    // The day is never moved to fit a shorter month: 31 January plus one month is refused with
    // 1802. Years are counted through 0, so January of year 1 minus 13 months is December of year
    // -1. The two largest spans come to 11999999999 months either way, more than 32 bits can hold.
    const struct {
        Shown start;
        int32_t years, months;
        Shown result; // year 0 with code: refused
        int32_t code;
    } cases[] = {
        {{2024, 1, 15, 10, 0, 0, 5}, 0, 1, {2024, 2, 15, 10, 0, 0, 5}, 0},
        {{2024, 3, 15, 0, 0, 0, 0}, 0, -3, {2023, 12, 15, 0, 0, 0, 0}, 0},
        {{2024, 2, 29, 0, 0, 0, 0}, 4, 0, {2028, 2, 29, 0, 0, 0, 0}, 0},
        {{2024, 1, 31, 0, 0, 0, 0}, 0, 1, {}, 1802},
        {{2024, 2, 29, 0, 0, 0, 0}, 1, 0, {}, 1802},
        {{1, 1, 1, 0, 0, 0, 0}, 0, -13, {-1, 12, 1, 0, 0, 0, 0}, 0},
        {{VXL_YEAR_MAX, 12, 1, 0, 0, 0, 0}, 0, 1, {}, 1809},
        {{VXL_YEAR_MIN, 1, 1, 0, 0, 0, 0}, 0, -1, {}, 1809},
        {{2024, 1, 1, 0, 0, 0, 0}, 999999999, 11, {}, 1809},
        {{2024, 1, 1, 0, 0, 0, 0}, -999999999, -11, {}, 1809},
    };
    VXLDateTime *value = timestamp(VXL_DTYPE_TIMESTAMP);
    VXLDateTime *result = timestamp(VXL_DTYPE_TIMESTAMP);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        const Shown &s = c.start;
        ASSERT_EQ(construct(value, s.year, s.month, s.day, s.hour, s.minute, s.second, s.fsecond), VXL_SUCCESS);
        // The sum goes to a second descriptor, so value keeps its start whether or not the call
        // succeeds.
        const int status = add(value, yearMonth(c.years, c.months), result);
        if (c.code) {
            EXPECT_EQ(status, VXL_ERROR);
            EXPECT_EQ(lastCode(), c.code);
        } else {
            ASSERT_EQ(status, VXL_SUCCESS);
            EXPECT_EQ(shown(result), c.result);
        }
    }

    // The last and first instants of the range each fail for a single nanosecond outwards.
    ASSERT_EQ(construct(value, VXL_YEAR_MAX, 12, 31, 23, 59, 59, 999999999), VXL_SUCCESS);
    EXPECT_EQ(add(value, daySecond(0, 0, 0, 0, 1), result), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1809);
    ASSERT_EQ(construct(value, VXL_YEAR_MIN, 1, 1), VXL_SUCCESS);
    EXPECT_EQ(add(value, daySecond(0, 0, 0, 0, -1), result), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1809);
    // value is still the first instant here. Even from there the largest interval ends far beyond
    // the range, and its length in nanoseconds would not fit 64 bits.
    EXPECT_EQ(add(value, daySecond(999999999, 23, 59, 59, 999999999), result), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1809);
}

TEST_F(VxlDateTimeCalls, KindsAndHandlesAreChecked)
{
    VXLDateTime *plain = timestamp(VXL_DTYPE_TIMESTAMP);
    VXLDateTime *zoned = timestamp(VXL_DTYPE_TIMESTAMP_TZ);
    VXLDateTime *local = timestamp(VXL_DTYPE_TIMESTAMP_LTZ);
    VXLInterval *ds = interval(VXL_DTYPE_INTERVAL_DS);
    VXLInterval *ym = interval(VXL_DTYPE_INTERVAL_YM);

    // A plain timestamp has no zone and thus no instant, so it cannot be combined with a zoned
    // one. The two zoned kinds both name instants and may be mixed in a subtraction.
    EXPECT_EQ(VXLDateTimeSubtract(env, error, plain, zoned, ds), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1810);
    EXPECT_EQ(VXLDateTimeSubtract(env, error, zoned, local, ds), VXL_SUCCESS);
    // An addition also needs a result of a matching kind.
    EXPECT_EQ(add(plain, ds, zoned), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1810);

    int16_t year;
    uint8_t month, day;
    // An interval of the wrong kind counts as a wrong handle, not as an error with a code. The
    // casts below show that the kind is checked at run time and not taken from the pointer's type.
    EXPECT_EQ(VXLDateTimeSubtract(env, error, plain, plain, ym), VXL_INVALID_HANDLE);
    EXPECT_EQ(add(plain, reinterpret_cast<VXLInterval *>(zoned), plain), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLDateTimeGetDate(env, error, reinterpret_cast<VXLDateTime *>(ds), &year, &month, &day),
              VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLDateTimeGetDate(nullptr, error, plain, &year, &month, &day), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLDateTimeGetDate(env, nullptr, plain, &year, &month, &day), VXL_INVALID_HANDLE);
    // A null output is an ordinary error, since the handles are valid and the message can name the
    // argument.
    EXPECT_EQ(VXLDateTimeGetDate(env, error, plain, &year, nullptr, &day), VXL_ERROR);
    EXPECT_NE(vxlTestError(error).message.find("month"), std::string::npos);

    ASSERT_EQ(VXLDescriptorFree(plain, VXL_DTYPE_TIMESTAMP), VXL_SUCCESS);
    EXPECT_EQ(VXLDateTimeGetDate(env, error, plain, &year, &month, &day), VXL_INVALID_HANDLE);
    // The type passed to the free has to match the descriptor's own kind.
    EXPECT_EQ(VXLDescriptorFree(zoned, VXL_DTYPE_TIMESTAMP), VXL_INVALID_HANDLE);
}
