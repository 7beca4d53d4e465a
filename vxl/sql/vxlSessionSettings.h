// vxlSessionSettings.h - ALTER SESSION SET of the session's conversions:
// NLS_DATE_FORMAT, NLS_TIMESTAMP_FORMAT, NLS_TIMESTAMP_TZ_FORMAT = 'picture',
// NLS_NUMERIC_CHARACTERS = 'dg' and TIME_ZONE = '+hh:mm' | LOCAL, one or
// several in a statement (vxlSessionFormats.h says what they change). The
// statement commits nothing; a setting that is not valid changes none.
#ifndef VXL_SESSION_SETTINGS_H
#define VXL_SESSION_SETTINGS_H

#include "vxlInternal.h"

#include <string>

class VxlCall;

// True for ALTER SESSION SET of anything but CURRENT_SCHEMA.
bool vxlSessionSettings_is(const std::string &sql);

// Runs such a statement on the call's session.
int vxlSessionSettings_run(VxlCall &call, const std::string &sql);

#endif // VXL_SESSION_SETTINGS_H
