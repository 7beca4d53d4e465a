// zelConvertInterval.cpp - intervals between the driver's records and the
// client library's interval descriptors.
#include "zelConvert.h"
#include "zelError.h"

// Copies interval components between the driver's records and library descriptors in both
// directions, one pair of functions for day-second and one for year-month intervals, passing the
// library wrapper's result straight back.
int zelConvert_intervalDSFromVxl(const VXLInterval *descriptor,
        zelIntervalDS *interval, zelErrorContext *error)
{
    return zelVxl_intervalGetDaySecond(descriptor, &interval->days,
            &interval->hours, &interval->minutes, &interval->seconds,
            &interval->fseconds, error);
}

// The descriptor must already be allocated as a day-second interval; only its components are set
// here.
int zelConvert_intervalDSToVxl(const zelIntervalDS *interval,
        VXLInterval *descriptor, zelErrorContext *error)
{
    return zelVxl_intervalSetDaySecond(descriptor, interval->days,
            interval->hours, interval->minutes, interval->seconds,
            interval->fseconds, error);
}

int zelConvert_intervalYMFromVxl(const VXLInterval *descriptor,
        zelIntervalYM *interval, zelErrorContext *error)
{
    return zelVxl_intervalGetYearMonth(descriptor, &interval->years,
            &interval->months, error);
}

// Years and months are passed on separately, without folding months into years.
int zelConvert_intervalYMToVxl(const zelIntervalYM *interval,
        VXLInterval *descriptor, zelErrorContext *error)
{
    return zelVxl_intervalSetYearMonth(descriptor, interval->years,
            interval->months, error);
}
