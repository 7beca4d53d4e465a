// vxlSettings.cpp - reading the VXL_... settings.
#include "vxlSettings.h"

#include <cstdlib>

namespace {

// Reads the client version and character sets from the environment on each call, falling back to
// built-in values.
constexpr VxlVersion BUILT_IN_VERSION = {23, 6, 0, 24, 10};

// Reads a number of one or two digits at *text, advancing it.
bool readComponent(const char *&text, int &value)
{
    if (*text < '0' || *text > '9')
        return false;
    value = *text++ - '0';
    // Takes at most two digits: "123" gives 12 and leaves the 3, which then fails as a missing dot
    // or as trailing text.
    if (*text >= '0' && *text <= '9')
        value = value * 10 + (*text++ - '0');
    return true;
}

bool parseVersion(const char *text, VxlVersion &version)
{
    int *parts[] = {&version.major, &version.minor, &version.update, &version.portRelease,
                    &version.portUpdate};
    for (size_t i = 0; i < 5; i++) {
        if (i > 0 && *text++ != '.')
            return false;
        if (!readComponent(text, *parts[i]))
            return false;
    }
    return *text == '\0';
}

} // namespace

VxlVersion vxlSettings_clientVersion()
{
    const char *setting = std::getenv("VXL_CLIENT_VERSION");
    VxlVersion version;
    // A failed parse can leave version partly filled, so it is used only on success.
    if (setting && parseVersion(setting, version))
        return version;
    return BUILT_IN_VERSION;
}

const VxlCharset *vxlSettings_charset(const char *setting)
{
    const char *name = std::getenv(setting);
    if (!name || !*name)
        return vxlCharset_byId(VXL_CHARSET_UTF8);
    // The library's own names are tried first, so they win over an equal IANA name.
    if (const VxlCharset *charset = vxlCharset_byName(name))
        return charset;
    return vxlCharset_byIanaName(name);
}
