// Time zones: offset texts and the local time zone.
#include "vxlDateTime.h"
#include "vxlSessionFormats.h"

#include <ctime>

VxlTimeZoneStatus vxlTimeZone_parse(const char *text, size_t length, int *offsetMinutes)
{
    // [+-] h[h] : mm
    if (length < 5 || length > 6 || (text[0] != '+' && text[0] != '-'))
        return VxlTimeZoneStatus::invalid;
    const size_t colon = length - 3;
    if (text[colon] != ':')
        return VxlTimeZoneStatus::invalid;
    int hours = 0;
    for (size_t i = 1; i < colon; i++) {
        if (text[i] < '0' || text[i] > '9')
            return VxlTimeZoneStatus::invalid;
        hours = hours * 10 + (text[i] - '0');
    }
    int minutes = 0;
    for (size_t i = colon + 1; i < length; i++) {
        if (text[i] < '0' || text[i] > '9')
            return VxlTimeZoneStatus::invalid;
        minutes = minutes * 10 + (text[i] - '0');
    }
    if (minutes > 59)
        return VxlTimeZoneStatus::invalid;
    const int magnitude = hours * 60 + minutes;
    *offsetMinutes = text[0] == '-' ? -magnitude : magnitude;
    return magnitude > VXL_TIME_ZONE_MAX_MINUTES ? VxlTimeZoneStatus::outOfRange : VxlTimeZoneStatus::ok;
}

int vxlTimeZone_localOffset(int64_t utcSeconds)
{
    // A session that set its TIME_ZONE has local time at that offset.
    if (const VxlSessionFormats &formats = vxlSessionFormats_current(); formats.fixedZone)
        return formats.zoneMinutes;
    const time_t instant = static_cast<time_t>(utcSeconds);
    struct tm local {};
    if (!localtime_r(&instant, &local))
        return 0;
    // Offsets of old local mean times have seconds; whole minutes are kept.
    long minutes = local.tm_gmtoff / 60;
    if (minutes > VXL_TIME_ZONE_MAX_MINUTES)
        minutes = VXL_TIME_ZONE_MAX_MINUTES;
    else if (minutes < -VXL_TIME_ZONE_MAX_MINUTES)
        minutes = -VXL_TIME_ZONE_MAX_MINUTES;
    return static_cast<int>(minutes);
}

int64_t vxlTimeZone_localToUtc(int64_t wallSeconds)
{
    // The offsets a day before and a day after frame any change near the
    // wall-clock time; a candidate is right when its own offset agrees.
    const int before = vxlTimeZone_localOffset(wallSeconds - VXL_SECONDS_PER_DAY);
    const int after = vxlTimeZone_localOffset(wallSeconds + VXL_SECONDS_PER_DAY);
    const int64_t withBefore = wallSeconds - int64_t{before} * 60;
    if (before == after || vxlTimeZone_localOffset(withBefore) == before)
        return withBefore;
    const int64_t withAfter = wallSeconds - int64_t{after} * 60;
    if (vxlTimeZone_localOffset(withAfter) == after)
        return withAfter;
    return withBefore;
}
