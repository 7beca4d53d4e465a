// vxlSessionFormats.h - the settings a session's ALTER SESSION SET changes
// for its conversions: the pictures of dates and timestamps written or
// read without one, the decimal and group characters of numbers, and the
// time zone that stands for local time.
//
// The settings of the session whose call runs on a thread are that
// thread's current ones (a call makes them so for its length); outside a
// call of a session the defaults apply.
#ifndef VXL_SESSION_FORMATS_H
#define VXL_SESSION_FORMATS_H

#include "vxlDateFormat.h"

#include <string>

struct VxlSessionFormats {
    std::string date{VXL_FORMAT_DATE};
    std::string timestamp{VXL_FORMAT_TIMESTAMP};
    std::string timestampTz{VXL_FORMAT_TIMESTAMP_TZ};
    char decimal = '.';
    char group = ',';
    // TIME_ZONE = '+hh:mm': local time is at that offset (else the
    // process's local time zone).
    bool fixedZone = false;
    int zoneMinutes = 0;
};

// The thread's current settings.
const VxlSessionFormats &vxlSessionFormats_current();

// Makes `formats` (none: the defaults) the thread's current settings and
// gives back the previous ones, which the caller puts back when done.
const VxlSessionFormats *vxlSessionFormats_use(const VxlSessionFormats *formats);

#endif // VXL_SESSION_FORMATS_H
