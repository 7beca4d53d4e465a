// vxlSettings.h - the library's settings: environment variables named
// VXL_..., read when they are needed so that a changed value takes effect.
#ifndef VXL_SETTINGS_H
#define VXL_SETTINGS_H

#include "vxlCharset.h"

struct VxlVersion {
    int major, minor, update, portRelease, portUpdate;
};

// VXL_CLIENT_VERSION, five numbers of 0 to 99 joined by dots; the built-in
// version when the setting is absent or malformed.
VxlVersion vxlSettings_clientVersion();

// Names of the NLS character set settings.
inline constexpr const char *VXL_SETTING_NLS_CHARSET = "VXL_NLS_CHARSET";
inline constexpr const char *VXL_SETTING_NLS_NCHARSET = "VXL_NLS_NCHARSET";

// The character set a setting names, by character set name or IANA name;
// UTF-8 when the setting is absent or empty, none when it names no known set.
const VxlCharset *vxlSettings_charset(const char *setting);

#endif // VXL_SETTINGS_H
