// Timestamp descriptors and the public date-time functions.
#include "vxlDateTime.h"
#include "vxlInterval.h"
#include "vxlText.h"

namespace {

// Keeps all three timestamp kinds in one stored form, seconds plus nanoseconds, counted as wall
// clock for the kind without time zone and as UTC for the other two. The public calls check the
// handles first, then the descriptors, then the fields or pointers, and compute last. Whatever
// shows a value reads it through wallClockOf, which adds the offset the kind is shown in. Whatever
// stores a timestamp ends in assign, which tests the range before it writes, so a refused result
// leaves the target as it was.
const VxlKind timestampKind =
    vxlKindOf<VxlDateTimeOf<VXL_DTYPE_TIMESTAMP>>(true, "timestamp", nullptr, nullptr);
const VxlKind timestampTzKind =
    vxlKindOf<VxlDateTimeOf<VXL_DTYPE_TIMESTAMP_TZ>>(true, "timestamp with time zone", nullptr, nullptr);
const VxlKind timestampLtzKind = vxlKindOf<VxlDateTimeOf<VXL_DTYPE_TIMESTAMP_LTZ>>(
    true, "timestamp with local time zone", nullptr, nullptr);
// Objects of one file are initialised in the order they are defined, so each kind has to stand
// above the registration that takes it.
const VxlKindRegistration timestampRegistration(timestampKind);
const VxlKindRegistration timestampTzRegistration(timestampTzKind);
const VxlKindRegistration timestampLtzRegistration(timestampLtzKind);

constexpr int64_t NANOS = VXL_NANOSECONDS_PER_SECOND;

uint32_t typeOf(const VXLDateTime *value)
{
    return value->kind->type;
}

// The offset a value of a kind is shown in: its own, the local one at its
// instant, or none.
int shownOffset(uint32_t type, int64_t seconds, int ownOffset)
{
    switch (type) {
    case VXL_DTYPE_TIMESTAMP_TZ:
        return ownOffset;
    case VXL_DTYPE_TIMESTAMP_LTZ:
        // The local offset depends on the instant, so it is looked up on each use and not stored;
        // the same descriptor can show a different offset once its seconds change.
        return vxlTimeZone_localOffset(seconds);
    default:
        return 0;
    }
}

int offsetOf(const VXLDateTime *value)
{
    return shownOffset(typeOf(value), value->seconds, value->offsetMinutes);
}

// Gives the reading a caller sees. With 0 seconds and an offset of 330 minutes it returns 19800,
// which is 05:30 on 1970-01-01; a timestamp without time zone gets offset 0 and comes back as
// stored.
int64_t wallClockOf(const VXLDateTime *value)
{
    return value->seconds + int64_t{offsetOf(value)} * 60;
}

// Stores an instant (a wall-clock reading for a timestamp without time
// zone) into a value, refusing one whose shown date leaves the calendar.
int assign(VXLError *error, VXLDateTime *target, int64_t seconds, uint32_t nanoseconds,
           int offsetMinutes)
{
    const uint32_t type = typeOf(target);
    // The range applies to the shown date and not to the stored UTC. 9999-12-31 23:30 at -01:00 is
    // stored as half past midnight in year 10000 and still accepted, because adding the offset
    // back lands inside the calendar.
    const int64_t wallClock = seconds + int64_t{shownOffset(type, seconds, offsetMinutes)} * 60;
    if (wallClock < vxlCivil_firstSecond() || wallClock > vxlCivil_lastSecond())
        return vxlError_set(error, VXL_ERR_DATE_RANGE);
    target->seconds = seconds;
    target->nanoseconds = nanoseconds;
    // The other two kinds hold 0 here, so callers may pass any offset along without first looking
    // at the target's type.
    target->offsetMinutes = static_cast<int16_t>(type == VXL_DTYPE_TIMESTAMP_TZ ? offsetMinutes : 0);
    return VXL_SUCCESS;
}

// Stores a wall-clock reading: as it is without time zone, at the given
// offset with time zone, as the instant the local clock shows it with local
// time zone.
int assignWallClock(VXLError *error, VXLDateTime *target, int64_t wallClock, uint32_t nanoseconds,
                    int offsetMinutes)
{
    switch (typeOf(target)) {
    case VXL_DTYPE_TIMESTAMP_TZ:
        // Going to UTC subtracts the offset: 12:00 at +02:00 is stored as 10:00. The same offset
        // goes on to assign, which adds it back for the range test and keeps it with the value.
        return assign(error, target, wallClock - int64_t{offsetMinutes} * 60, nanoseconds, offsetMinutes);
    case VXL_DTYPE_TIMESTAMP_LTZ:
        // A reading that a daylight-saving change skips is stored under the offset before the
        // change. Where the clock jumps from 02:00 at +01:00 to 03:00 at +02:00, 02:30 becomes
        // 01:30 UTC and is shown as 03:30.
        return assign(error, target, vxlTimeZone_localToUtc(wallClock), nanoseconds, 0);
    default:
        return assign(error, target, wallClock, nanoseconds, 0);
    }
}

// Reports the first field that fails. Hour, minute and second are tested against their upper
// bounds alone, since VXLDateTimeConstruct fills them from unsigned bytes. Second 60 is refused,
// so leap seconds cannot be stored.
int checkFields(VXLError *error, const VxlDateTimeFields &fields)
{
    if (fields.year < VXL_YEAR_MIN || fields.year > VXL_YEAR_MAX)
        return vxlError_set(error, VXL_ERR_DATE_YEAR, fields.year);
    if (fields.month < 1 || fields.month > 12)
        return vxlError_set(error, VXL_ERR_DATE_MONTH, fields.month);
    // The year and month tests must come first, because vxlCivil_daysInMonth uses the month as a
    // table index.
    if (fields.day < 1 || fields.day > vxlCivil_daysInMonth(fields.year, fields.month))
        return vxlError_set(error, VXL_ERR_DATE_DAY, fields.day, fields.month, fields.year);
    if (fields.hour > 23)
        return vxlError_set(error, VXL_ERR_DATE_HOUR, fields.hour);
    if (fields.minute > 59)
        return vxlError_set(error, VXL_ERR_DATE_MINUTE, fields.minute);
    if (fields.second > 59)
        return vxlError_set(error, VXL_ERR_DATE_SECOND, fields.second);
    if (fields.fsecond >= NANOS)
        return vxlError_set(error, VXL_ERR_DATE_FRACTION, fields.fsecond);
    return VXL_SUCCESS;
}

// Validates the handle and error handle every call takes; the local time
// zone belongs to the environment.
int checkHandles(void *handle, VXLError *error)
{
    // If the error handle itself is wrong there is nowhere to put a message, so the caller gets
    // the status alone.
    if (!vxlHandle_as<VXLEnv>(handle) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    return VXL_SUCCESS;
}

// Adds months to the shown date of a value, keeping the time of day.
int addMonths(VXLError *error, const VXLDateTime *value, int64_t months, VXLDateTime *result)
{
    const int64_t wallClock = wallClockOf(value);
    VxlDateTimeFields fields = vxlCivil_fieldsFromSeconds(wallClock, value->nanoseconds);
    // Months are counted from January of year 0, with January as 0. November 2023 plus 3 months
    // gives 2023 * 12 + 10 + 3 = 24289, which splits into year 2024 and remainder 1, February.
    const int64_t monthIndex = int64_t{fields.year} * 12 + (fields.month - 1) + months;
    // Division truncates towards zero, so negative counts are shifted by 11 to round down. Index
    // -1 gives year -1 and, below, month 12; plain division would give year 0 and month 0.
    const int64_t year = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    if (year < VXL_YEAR_MIN || year > VXL_YEAR_MAX)
        return vxlError_set(error, VXL_ERR_DATE_RANGE);
    fields.year = static_cast<int>(year);
    fields.month = static_cast<int>(monthIndex - year * 12 + 1);
    // The day is not moved back to the end of a shorter month: January 31 plus one month is an
    // error.
    if (fields.day > vxlCivil_daysInMonth(fields.year, fields.month))
        return vxlError_set(error, VXL_ERR_DATE_DAY, fields.day, fields.month, fields.year);
    // The new reading is converted afresh, so a value with local time zone takes the local offset
    // of its new date and keeps its time of day across a daylight-saving change. A value with time
    // zone keeps its own offset.
    return assignWallClock(error, result, vxlCivil_secondsFromFields(fields), value->nanoseconds,
                           offsetOf(value));
}

// Adds seconds to the instant (or wall clock) of a value; a value with
// time zone keeps its offset.
int addSeconds(VXLError *error, const VXLDateTime *value, int64_t seconds, int32_t nanoseconds,
               VXLDateTime *result)
{
    // Works on the stored seconds, unlike addMonths. For a value with local time zone the elapsed
    // time is therefore exact, while the shown hour may move across a daylight-saving change.
    int64_t sumSeconds = value->seconds + seconds;
    int64_t sumNanoseconds = int64_t{value->nanoseconds} + nanoseconds;
    // One carry is enough, as the value holds 0 to 999999999 nanoseconds and a normalised interval
    // less than a second either way. Adding -500000000 to 200000000 gives -300000000, which
    // becomes one second less and 700000000.
    if (sumNanoseconds < 0) {
        sumSeconds--;
        sumNanoseconds += NANOS;
    } else if (sumNanoseconds >= NANOS) {
        sumSeconds++;
        sumNanoseconds -= NANOS;
    }
    return assign(error, result, sumSeconds, static_cast<uint32_t>(sumNanoseconds), value->offsetMinutes);
}

} // namespace

VXLDateTime *vxlDateTime_find(const void *descriptor)
{
    // vxlHandle_check is asked for one type at a time, so each kind is tried in turn. The cast
    // holds because the descriptors of all three types derive from VXLDateTime.
    for (uint32_t type : {VXL_DTYPE_TIMESTAMP, VXL_DTYPE_TIMESTAMP_TZ, VXL_DTYPE_TIMESTAMP_LTZ}) {
        if (VxlHandle *record = vxlHandle_check(descriptor, type))
            return static_cast<VXLDateTime *>(record);
    }
    return nullptr;
}

const VxlKind *vxlDateTime_kindOf(uint32_t type)
{
    switch (type) {
    case VXL_DTYPE_TIMESTAMP:
        return &timestampKind;
    case VXL_DTYPE_TIMESTAMP_TZ:
        return &timestampTzKind;
    case VXL_DTYPE_TIMESTAMP_LTZ:
        return &timestampLtzKind;
    default:
        // Null is not reported as an error here: the array allocator takes it as the sign to look
        // among the interval kinds.
        return nullptr;
    }
}

// Follows the order of the list, so when several pointers are null the message names the one the
// caller listed first.
const char *vxlArgs_firstNull(std::initializer_list<VxlNamedPointer> arguments)
{
    for (const VxlNamedPointer &argument : arguments) {
        if (!argument.pointer)
            return argument.name;
    }
    return nullptr;
}

int VXLDateTimeConstruct(void *handle, VXLError *error, VXLDateTime *datetime, int16_t year,
                         uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                         uint32_t fsecond, const char *timeZone, size_t timeZoneLength)
{
    if (int status = checkHandles(handle, error); status != VXL_SUCCESS)
        return status;
    VXLDateTime *self = vxlDateTime_find(datetime);
    if (!self)
        return VXL_INVALID_HANDLE;
    const VxlDateTimeFields fields{year, month, day, hour, minute, second, fsecond};
    if (int status = checkFields(error, fields); status != VXL_SUCCESS)
        return status;

    int offset = 0;
    // The length alone decides whether a zone was given; a pointer with length 0 is ignored. A
    // given zone is parsed and can fail even for a timestamp without time zone, which then drops
    // the offset.
    if (timeZoneLength > 0) {
        if (!timeZone)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "timeZone");
        // The text comes in the environment's character set (two bytes a
        // character in UTF-16).
        std::string zone;
        // Filling the string can allocate and so throw, which must not escape through this public
        // function; hence the conversion runs inside vxlGuard.
        if (vxlGuard(error, [&] {
                return vxlText_toUtf8(error, static_cast<const VXLEnv *>(handle), timeZone,
                                      timeZoneLength, zone);
            }) != VXL_SUCCESS)
            return VXL_ERROR;
        switch (vxlTimeZone_parse(zone.data(), zone.size(), &offset)) {
        case VxlTimeZoneStatus::invalid:
            return vxlError_set(error, VXL_ERR_TIME_ZONE_TEXT);
        case VxlTimeZoneStatus::outOfRange:
            // The parser stores the offset even when it is too large, so it can be quoted.
            // "-16:30" arrives as -990 and is written from '-', 16 and 30; dividing the magnitude
            // keeps a second minus sign out of the text.
            return vxlError_set(error, VXL_ERR_TIME_ZONE_RANGE, offset < 0 ? '-' : '+',
                                (offset < 0 ? -offset : offset) / 60, (offset < 0 ? -offset : offset) % 60);
        case VxlTimeZoneStatus::ok:
            break;
        }
    }

    const int64_t wallClock = vxlCivil_secondsFromFields(fields);
    switch (typeOf(self)) {
    case VXL_DTYPE_TIMESTAMP_TZ:
        // Without a zone text the offset is the local one at the date given, not today's. It
        // depends on the instant, so the reading is first turned into UTC and the offset looked up
        // there.
        if (timeZoneLength == 0)
            offset = vxlTimeZone_localOffset(vxlTimeZone_localToUtc(wallClock));
        return assignWallClock(error, self, wallClock, fsecond, offset);
    case VXL_DTYPE_TIMESTAMP_LTZ:
        // A reading in a given zone is an instant, shown in the local zone.
        if (timeZoneLength > 0)
            return assign(error, self, wallClock - int64_t{offset} * 60, fsecond, 0);
        return assignWallClock(error, self, wallClock, fsecond, 0);
    default:
        return assignWallClock(error, self, wallClock, fsecond, 0);
    }
}

int VXLDateTimeGetDate(void *handle, VXLError *error, const VXLDateTime *datetime, int16_t *year,
                       uint8_t *month, uint8_t *day)
{
    if (int status = checkHandles(handle, error); status != VXL_SUCCESS)
        return status;
    const VXLDateTime *self = vxlDateTime_find(datetime);
    if (!self)
        return VXL_INVALID_HANDLE;
    if (const char *name = vxlArgs_firstNull({{year, "year"}, {month, "month"}, {day, "day"}}))
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, name);
    // The date is taken from the shown reading: 23:00 UTC on January 1 held at +02:00 gives
    // January 2. The year fits int16_t because the calendar ends at 9999.
    const VxlDateTimeFields fields = vxlCivil_fieldsFromSeconds(wallClockOf(self), self->nanoseconds);
    *year = static_cast<int16_t>(fields.year);
    *month = static_cast<uint8_t>(fields.month);
    *day = static_cast<uint8_t>(fields.day);
    return VXL_SUCCESS;
}

int VXLDateTimeGetTime(void *handle, VXLError *error, const VXLDateTime *datetime, uint8_t *hour,
                       uint8_t *minute, uint8_t *second, uint32_t *fsecond)
{
    if (int status = checkHandles(handle, error); status != VXL_SUCCESS)
        return status;
    const VXLDateTime *self = vxlDateTime_find(datetime);
    if (!self)
        return VXL_INVALID_HANDLE;
    // All pointers are checked before the first write, so a failing call fills none of the
    // outputs.
    if (const char *name = vxlArgs_firstNull(
            {{hour, "hour"}, {minute, "minute"}, {second, "second"}, {fsecond, "fsecond"}}))
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, name);
    const VxlDateTimeFields fields = vxlCivil_fieldsFromSeconds(wallClockOf(self), self->nanoseconds);
    *hour = static_cast<uint8_t>(fields.hour);
    *minute = static_cast<uint8_t>(fields.minute);
    *second = static_cast<uint8_t>(fields.second);
    *fsecond = fields.fsecond;
    return VXL_SUCCESS;
}

int VXLDateTimeGetTimeZoneOffset(void *handle, VXLError *error, const VXLDateTime *datetime,
                                 int8_t *hour, int8_t *minute)
{
    if (int status = checkHandles(handle, error); status != VXL_SUCCESS)
        return status;
    const VXLDateTime *self = vxlDateTime_find(datetime);
    if (!self)
        return VXL_INVALID_HANDLE;
    if (const char *name = vxlArgs_firstNull({{hour, "hour"}, {minute, "minute"}}))
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, name);
    if (typeOf(self) == VXL_DTYPE_TIMESTAMP)
        return vxlError_set(error, VXL_ERR_NO_TIME_ZONE, self->kind->name);
    // Both parts carry the sign, since division and remainder truncate towards zero: -210 minutes
    // gives hour -3 and minute -30. The largest offset, 959, gives 15 and 59, well within int8_t.
    const int offset = offsetOf(self);
    *hour = static_cast<int8_t>(offset / 60);
    *minute = static_cast<int8_t>(offset % 60);
    return VXL_SUCCESS;
}

int VXLDateTimeSubtract(void *handle, VXLError *error, const VXLDateTime *minuend,
                        const VXLDateTime *subtrahend, VXLInterval *result)
{
    if (int status = checkHandles(handle, error); status != VXL_SUCCESS)
        return status;
    const VXLDateTime *left = vxlDateTime_find(minuend);
    const VXLDateTime *right = vxlDateTime_find(subtrahend);
    auto *interval = vxlHandle_as<VxlIntervalOf<VXL_DTYPE_INTERVAL_DS>>(result);
    if (!left || !right || !interval)
        return VXL_INVALID_HANDLE;
    // A wall-clock reading and an instant have no difference without a zone.
    if ((typeOf(left) == VXL_DTYPE_TIMESTAMP) != (typeOf(right) == VXL_DTYPE_TIMESTAMP))
        return vxlError_set(error, VXL_ERR_DATE_KINDS, left->kind->name, right->kind->name);
    // The two kinds with a time zone may be mixed, both being UTC. The nanoseconds are subtracted
    // separately and may go negative: 5.1 s minus 3.9 s gives 2 s and -800000000 ns, normalised to
    // 1 s and 200000000 ns.
    vxlInterval_normalise(left->seconds - right->seconds,
                          int64_t{left->nanoseconds} - int64_t{right->nanoseconds}, &interval->seconds,
                          &interval->nanoseconds);
    return VXL_SUCCESS;
}

// The interval's own type chooses between adding seconds and adding months. The result must be of
// the same kind as the datetime and may be the same descriptor, because the new value is worked
// out in full before assign writes it.
int VXLDateTimeIntervalAdd(void *handle, VXLError *error, const VXLDateTime *datetime,
                           const VXLInterval *interval, VXLDateTime *result)
{
    if (int status = checkHandles(handle, error); status != VXL_SUCCESS)
        return status;
    const VXLDateTime *value = vxlDateTime_find(datetime);
    VXLDateTime *target = vxlDateTime_find(result);
    const auto *daySecond = vxlHandle_as<VxlIntervalOf<VXL_DTYPE_INTERVAL_DS>>(interval);
    const auto *yearMonth = vxlHandle_as<VxlIntervalOf<VXL_DTYPE_INTERVAL_YM>>(interval);
    if (!value || !target || (!daySecond && !yearMonth))
        return VXL_INVALID_HANDLE;
    if (typeOf(value) != typeOf(target))
        return vxlError_set(error, VXL_ERR_DATE_KINDS, value->kind->name, target->kind->name);
    if (daySecond)
        return addSeconds(error, value, daySecond->seconds, daySecond->nanoseconds, target);
    return addMonths(error, value, yearMonth->months, target);
}
