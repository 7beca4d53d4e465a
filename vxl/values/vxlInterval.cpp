// Interval descriptors and their components.
#include "vxlInterval.h"

namespace {

// Holds an interval as one signed total, in months for one kind and in seconds with nanoseconds
// for the other. The setters fold components of any size and sign into the total and store it only
// if it is within the limit. The getters split it by truncating division, so the parts never
// differ in sign. Day-to-second totals pass through vxlInterval_normalise, which also serves
// timestamp subtraction.
const VxlKind yearMonthKind =
    vxlKindOf<VxlIntervalOf<VXL_DTYPE_INTERVAL_YM>>(true, "interval year to month", nullptr, nullptr);
const VxlKind daySecondKind =
    vxlKindOf<VxlIntervalOf<VXL_DTYPE_INTERVAL_DS>>(true, "interval day to second", nullptr, nullptr);
const VxlKindRegistration yearMonthRegistration(yearMonthKind);
const VxlKindRegistration daySecondRegistration(daySecondKind);

constexpr int64_t NANOS = VXL_NANOSECONDS_PER_SECOND;
// The last total before another full year: the largest number of years and 11 months.
constexpr int64_t MAX_MONTHS = VXL_INTERVAL_MAX_YEARS * 12 + 11;

} // namespace

const VxlKind *vxlInterval_kindOf(uint32_t type)
{
    switch (type) {
    case VXL_DTYPE_INTERVAL_YM:
        return &yearMonthKind;
    case VXL_DTYPE_INTERVAL_DS:
        return &daySecondKind;
    default:
        return nullptr;
    }
}

void vxlInterval_normalise(int64_t seconds, int64_t nanoseconds, int64_t *totalSeconds,
                           int32_t *totalNanoseconds)
{
    // Whole seconds move over first, leaving less than a second of nanoseconds with their sign
    // kept, so one further step can settle the signs.
    seconds += nanoseconds / NANOS;
    nanoseconds %= NANOS;
    // Seconds and nanoseconds must not have opposite signs: 2 s and -300000000 ns become 1 s and
    // 700000000 ns. With 0 seconds nothing is moved and the nanoseconds alone carry the sign.
    if (seconds > 0 && nanoseconds < 0) {
        seconds--;
        nanoseconds += NANOS;
    } else if (seconds < 0 && nanoseconds > 0) {
        seconds++;
        nanoseconds -= NANOS;
    }
    *totalSeconds = seconds;
    *totalNanoseconds = static_cast<int32_t>(nanoseconds);
}

bool vxlInterval_fromDaySecond(int32_t days, int32_t hours, int32_t minutes, int32_t seconds,
                               int32_t nanoseconds, int64_t *totalSeconds, int32_t *totalNanoseconds)
{
    // Each product of 32-bit components stays far inside 64 bits.
    const int64_t sum = int64_t{days} * VXL_SECONDS_PER_DAY + int64_t{hours} * 3600 +
                        int64_t{minutes} * 60 + seconds;
    // Worked out in locals because VXLIntervalSetDaySecond passes the descriptor's own fields as
    // outputs; on false they keep their old value.
    int64_t normalSeconds = 0;
    int32_t normalNanoseconds = 0;
    vxlInterval_normalise(sum, nanoseconds, &normalSeconds, &normalNanoseconds);
    // The limit is tested after carrying, so 24 hours count as a day. Truncation lets the largest
    // day count still have up to a nanosecond short of one more day.
    const int64_t wholeDays = normalSeconds / VXL_SECONDS_PER_DAY;
    if (wholeDays > VXL_INTERVAL_MAX_DAYS || wholeDays < -VXL_INTERVAL_MAX_DAYS)
        return false;
    *totalSeconds = normalSeconds;
    *totalNanoseconds = normalNanoseconds;
    return true;
}

// Expects a normalised total, so that all parts share its sign: -90061 seconds gives -1 day, -1
// hour, -1 minute and -1 second.
void vxlInterval_toDaySecond(int64_t totalSeconds, int32_t totalNanoseconds, int32_t *days,
                             int32_t *hours, int32_t *minutes, int32_t *seconds, int32_t *nanoseconds)
{
    *days = static_cast<int32_t>(totalSeconds / VXL_SECONDS_PER_DAY);
    *hours = static_cast<int32_t>(totalSeconds / 3600 % 24);
    *minutes = static_cast<int32_t>(totalSeconds / 60 % 60);
    *seconds = static_cast<int32_t>(totalSeconds % 60);
    *nanoseconds = totalNanoseconds;
}

int VXLIntervalGetDaySecond(VXLError *error, const VXLInterval *interval, int32_t *days,
                            int32_t *hours, int32_t *minutes, int32_t *seconds, int32_t *fseconds)
{
    if (!vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    const auto *self = vxlHandle_as<VxlIntervalOf<VXL_DTYPE_INTERVAL_DS>>(interval);
    if (!self)
        return VXL_INVALID_HANDLE;
    if (const char *name = vxlArgs_firstNull({{days, "days"}, {hours, "hours"}, {minutes, "minutes"},
                                              {seconds, "seconds"}, {fseconds, "fseconds"}}))
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, name);
    vxlInterval_toDaySecond(self->seconds, self->nanoseconds, days, hours, minutes, seconds, fseconds);
    return VXL_SUCCESS;
}

int VXLIntervalSetDaySecond(VXLError *error, VXLInterval *interval, int32_t days, int32_t hours,
                            int32_t minutes, int32_t seconds, int32_t fseconds)
{
    if (!vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    auto *self = vxlHandle_as<VxlIntervalOf<VXL_DTYPE_INTERVAL_DS>>(interval);
    if (!self)
        return VXL_INVALID_HANDLE;
    if (!vxlInterval_fromDaySecond(days, hours, minutes, seconds, fseconds, &self->seconds,
                                   &self->nanoseconds))
        return vxlError_set(error, VXL_ERR_INTERVAL_DAYS);
    return VXL_SUCCESS;
}

// A negative total gives two parts that are negative or zero: -14 months reads as -1 year and -2
// months.
int VXLIntervalGetYearMonth(VXLError *error, const VXLInterval *interval, int32_t *years,
                            int32_t *months)
{
    if (!vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    const auto *self = vxlHandle_as<VxlIntervalOf<VXL_DTYPE_INTERVAL_YM>>(interval);
    if (!self)
        return VXL_INVALID_HANDLE;
    if (const char *name = vxlArgs_firstNull({{years, "years"}, {months, "months"}}))
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, name);
    *years = static_cast<int32_t>(self->months / 12);
    *months = static_cast<int32_t>(self->months % 12);
    return VXL_SUCCESS;
}

int VXLIntervalSetYearMonth(VXLError *error, VXLInterval *interval, int32_t years, int32_t months)
{
    if (!vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    auto *self = vxlHandle_as<VxlIntervalOf<VXL_DTYPE_INTERVAL_YM>>(interval);
    if (!self)
        return VXL_INVALID_HANDLE;
    // Signs may be mixed, 2 years and -1 month making 23 months. The sum is formed in 64 bits, so
    // large years reach the limit test without overflow.
    const int64_t total = int64_t{years} * 12 + months;
    if (total > MAX_MONTHS || total < -MAX_MONTHS)
        return vxlError_set(error, VXL_ERR_INTERVAL_YEARS);
    self->months = total;
    return VXL_SUCCESS;
}
