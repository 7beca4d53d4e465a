// vxlSettings.h - the library's settings: environment variables named
// VXL_..., read when they are needed so that a changed value takes effect.
#ifndef VXL_SETTINGS_H
#define VXL_SETTINGS_H

#include "vxlCharset.h"

#include <string>

struct VxlVersion {
    int major, minor, update, portRelease, portUpdate;
};

// Reads a version written as five numbers of 0 to 99 joined by dots, the
// whole text and nothing else.
bool vxlVersion_parse(const char *text, VxlVersion &version);

// VXL_CLIENT_VERSION, five numbers of 0 to 99 joined by dots; the built-in
// version when the setting is absent or malformed.
VxlVersion vxlSettings_clientVersion();

// Names of the NLS character set settings.
inline constexpr const char *VXL_SETTING_NLS_CHARSET = "VXL_NLS_CHARSET";
inline constexpr const char *VXL_SETTING_NLS_NCHARSET = "VXL_NLS_NCHARSET";

// The character set a setting names, by character set name or IANA name;
// UTF-8 when the setting is absent or empty, none when it names no known set.
const VxlCharset *vxlSettings_charset(const char *setting);

// VXL_DATA_DIR, the directory that holds the database files;
// "varenta-data" under the current directory when absent or empty.
std::string vxlSettings_dataDir();

// VXL_TEST_CONTROLS: the test controls work only when it is "1".
bool vxlSettings_testControls();

// VXL_PASSWORD_ITERATIONS, the iteration count of new password hashes and
// of re-hashes at logon: 100000 to 10000000, 600000 when absent, malformed
// or above the range. A count below 100000 is raised to 100000, unless the
// test controls are on (VXL_TEST_CONTROLS), which let the suites go as low
// as 1000 to keep their logons fast.
uint32_t vxlSettings_passwordIterations();

#endif // VXL_SETTINGS_H
