// Intervals: normalising components on the way in and splitting them with
// one sign on the way out.
#include "vxlInterval.h"
#include "vxlTestSupport.h"

#include <climits>

namespace {

// Holds one set of components, so a whole interval is compared and printed as a single value. The
// cases below treat fseconds as billionths of a second: 1 second less 1 reads back as 999999999.
struct DaySecond {
    int32_t days, hours, minutes, seconds, fseconds;
    bool operator==(const DaySecond &) const = default;
};

// The fraction is printed as a bare count without leading zeros, so {1, 2, 3, 4, 5} shows in a
// failure message as 1 2:3:4.5 and means 5 billionths.
std::ostream &operator<<(std::ostream &out, const DaySecond &d)
{
    return out << d.days << ' ' << d.hours << ':' << d.minutes << ':' << d.seconds << '.' << d.fseconds;
}

class VxlIntervalCalls : public VxlEnvTest {
protected:
    void SetUp() override
    {
        VxlEnvTest::SetUp();
        ASSERT_EQ(VXLDescriptorAlloc(env, reinterpret_cast<void **>(&ds), VXL_DTYPE_INTERVAL_DS, 0, nullptr),
                  VXL_SUCCESS);
        ASSERT_EQ(VXLDescriptorAlloc(env, reinterpret_cast<void **>(&ym), VXL_DTYPE_INTERVAL_YM, 0, nullptr),
                  VXL_SUCCESS);
    }
    DaySecond read()
    {
        // Zeroed so that a failed call still leaves defined values to compare. The check is an
        // EXPECT because an ASSERT cannot be used in a function that returns a value.
        DaySecond d{};
        EXPECT_EQ(VXLIntervalGetDaySecond(error, ds, &d.days, &d.hours, &d.minutes, &d.seconds, &d.fseconds),
                  VXL_SUCCESS);
        return d;
    }

    VXLInterval *ds = nullptr;
    VXLInterval *ym = nullptr;
};

} // namespace

TEST_F(VxlIntervalCalls, DaySecondComponentsAreNormalised)
{
    // Carries run from the smallest unit up. In {0, 25, 61, 61, 1500000000} the fraction gives 1
    // second, 62 seconds give 1 minute and 2 seconds, 62 minutes give 1 hour and 2 minutes, and 26
    // hours give 1 day and 2 hours. Mixed signs settle on the sign of the total: 1 day less 1 hour
    // is 23 hours.
    const struct {
        DaySecond set, get;
    } cases[] = {
        {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
        {{0, 0, 0, 0, -1000000}, {0, 0, 0, 0, -1000000}},
        {{-3, -4, -5, -6, -7}, {-3, -4, -5, -6, -7}},
        {{1, -1, 0, 0, 0}, {0, 23, 0, 0, 0}},
        {{0, 0, 0, 1, -1}, {0, 0, 0, 0, 999999999}},
        {{0, 0, 0, -1, 1}, {0, 0, 0, 0, -999999999}},
        {{0, 25, 61, 61, 1500000000}, {1, 2, 2, 2, 500000000}},
        {{0, 0, 0, 0, INT32_MIN}, {0, 0, 0, -2, -147483648}},
        {{999999999, 23, 59, 59, 999999999}, {999999999, 23, 59, 59, 999999999}},
        {{-999999999, -23, -59, -59, -999999999}, {-999999999, -23, -59, -59, -999999999}},
        {{1000000000, -24, 0, 0, 0}, {999999999, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        const DaySecond &s = c.set;
        ASSERT_EQ(VXLIntervalSetDaySecond(error, ds, s.days, s.hours, s.minutes, s.seconds, s.fseconds), VXL_SUCCESS)
            << s;
        EXPECT_EQ(read(), c.get) << s;
    }

    // The limit applies to the total after carrying: 999999999 days and 24 hours are one day too
    // many, while 1000000000 days less 24 hours passed above.
    const DaySecond tooLong[] = {
        {1000000000, 0, 0, 0, 0},
        {999999999, 24, 0, 0, 0},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        {-999999999, 0, 0, -86400, 0},
    };
    // A known value goes in first, so the read after the loop shows that the refused calls left
    // the descriptor untouched.
    ASSERT_EQ(VXLIntervalSetDaySecond(error, ds, 1, 0, 0, 0, 0), VXL_SUCCESS);
    for (const DaySecond &s : tooLong) {
        EXPECT_EQ(VXLIntervalSetDaySecond(error, ds, s.days, s.hours, s.minutes, s.seconds, s.fseconds), VXL_ERROR)
            << s;
        EXPECT_EQ(lastCode(), 1820) << s;
    }
    EXPECT_EQ(read(), (DaySecond{1, 0, 0, 0, 0}));
}

TEST_F(VxlIntervalCalls, YearMonthComponentsAreNormalised)
{
    // The total in months decides: 1 year less 1 month is 11, -1 year plus 1 month is -11, and
    // INT32_MAX is 178956970 * 12 + 7.
    const struct {
        int32_t years, months, getYears, getMonths;
    } cases[] = {
        {0, 0, 0, 0},     {1, 2, 1, 2},     {1, -1, 0, 11},   {0, 25, 2, 1},
        {-1, 1, 0, -11},  {0, -25, -2, -1}, {999999999, 11, 999999999, 11},
        {-999999999, -11, -999999999, -11}, {0, INT32_MAX, 178956970, 7},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(VXLIntervalSetYearMonth(error, ym, c.years, c.months), VXL_SUCCESS) << c.years << ' ' << c.months;
        int32_t years = 0, months = 0;
        ASSERT_EQ(VXLIntervalGetYearMonth(error, ym, &years, &months), VXL_SUCCESS);
        EXPECT_EQ(years, c.getYears) << c.years << ' ' << c.months;
        EXPECT_EQ(months, c.getMonths) << c.years << ' ' << c.months;
    }
    // 12 months carry into a year, which makes 999999999 years one too many.
    for (auto [years, months] : {std::pair{999999999, 12}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}}) {
        EXPECT_EQ(VXLIntervalSetYearMonth(error, ym, years, months), VXL_ERROR);
        EXPECT_EQ(lastCode(), 1821);
    }
}

TEST_F(VxlIntervalCalls, KindsAndArgumentsAreChecked)
{
    int32_t a, b, c, d, e;
    EXPECT_EQ(VXLIntervalSetDaySecond(error, ym, 1, 0, 0, 0, 0), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLIntervalGetYearMonth(error, ds, &a, &b), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLIntervalSetYearMonth(nullptr, ym, 1, 0), VXL_INVALID_HANDLE);
    EXPECT_EQ(VXLIntervalGetDaySecond(error, nullptr, &a, &b, &c, &d, &e), VXL_INVALID_HANDLE);
    // Unlike a bad handle, a missing output pointer is an ordinary error with a code, and its
    // message names the argument.
    EXPECT_EQ(VXLIntervalGetDaySecond(error, ds, &a, &b, &c, nullptr, &e), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21501);
    EXPECT_NE(vxlTestError(error).message.find("seconds"), std::string::npos);
}
