// vxlSettings.cpp - reading the VXL_... settings.
#include "vxlSettings.h"

#include <cstdlib>
#include <cstring>

namespace {

// The values follow the field order of VxlVersion, so this reads 23.6.0.24.10.
constexpr VxlVersion BUILT_IN_VERSION = {23, 6, 0, 24, 10};
constexpr uint32_t DEFAULT_ITERATIONS = 600000;
constexpr uint32_t MIN_ITERATIONS = 100000;
constexpr uint32_t MIN_TEST_ITERATIONS = 1000;
constexpr uint32_t MAX_ITERATIONS = 10000000;

// Reads a number of one or two digits at *text, advancing it.
bool readComponent(const char *&text, int &value)
{
    if (*text < '0' || *text > '9')
        return false;
    value = *text++ - '0';
    // A third digit is left unread; the caller then finds it where a dot or the end must be and
    // rejects the text.
    if (*text >= '0' && *text <= '9')
        value = value * 10 + (*text++ - '0');
    return true;
}

} // namespace

// Parts are stored as they are read, so after a failure version may be partly overwritten and must
// not be used.
bool vxlVersion_parse(const char *text, VxlVersion &version)
{
    int *parts[] = {&version.major, &version.minor, &version.update, &version.portRelease,
                    &version.portUpdate};
    for (size_t i = 0; i < 5; i++) {
        // No dot comes before the first number. A text that ends early stops here, as its
        // terminator is not a dot, before anything past it is read.
        if (i > 0 && *text++ != '.')
            return false;
        if (!readComponent(text, *parts[i]))
            return false;
    }
    return *text == '\0';
}

VxlVersion vxlSettings_clientVersion()
{
    const char *setting = std::getenv("VXL_CLIENT_VERSION");
    VxlVersion version;
    if (setting && vxlVersion_parse(setting, version))
        return version;
    return BUILT_IN_VERSION;
}

const VxlCharset *vxlSettings_charset(const char *setting)
{
    const char *name = std::getenv(setting);
    if (!name || !*name)
        return vxlCharset_byId(VXL_CHARSET_UTF8);
    // The library's own names go first, so a name known in both namings means the set that bears
    // it here.
    if (const VxlCharset *charset = vxlCharset_byName(name))
        return charset;
    return vxlCharset_byIanaName(name);
}

std::string vxlSettings_dataDir()
{
    const char *setting = std::getenv("VXL_DATA_DIR");
    return setting && *setting ? setting : "varenta-data";
}

bool vxlSettings_testControls()
{
    const char *setting = std::getenv("VXL_TEST_CONTROLS");
    return setting && std::strcmp(setting, "1") == 0;
}

uint32_t vxlSettings_passwordIterations()
{
    const char *setting = std::getenv("VXL_PASSWORD_ITERATIONS");
    // strtoull would skip leading blanks and accept a sign, turning -1 into a huge number, so the
    // first character must be a digit.
    if (!setting || *setting < '0' || *setting > '9')
        return DEFAULT_ITERATIONS;
    char *end = nullptr;
    unsigned long long value = std::strtoull(setting, &end, 10);
    // Trailing characters give the default, and so does a number too large for the type, because
    // strtoull then returns its maximum.
    if (*end || value > MAX_ITERATIONS)
        return DEFAULT_ITERATIONS;
    // A setting of 50000 becomes 100000, or stays 50000 with the test controls on, where 500
    // becomes 1000.
    uint32_t floor = vxlSettings_testControls() ? MIN_TEST_ITERATIONS : MIN_ITERATIONS;
    return value < floor ? floor : static_cast<uint32_t>(value);
}
