// vxlVariant.cpp - a client library that is deliberately incomplete, for
// the driver's loading tests: it reports a fixed version (when built with
// one) and has none of the functions the driver binds after it.
#include <cstdint>

#define VARIANT_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef VARIANT_VERSION_MAJOR
VARIANT_EXPORT void VXLClientVersion(int *major, int *minor, int *update,
        int *portRelease, int *portUpdate)
{
    *major = VARIANT_VERSION_MAJOR;
    *minor = VARIANT_VERSION_MINOR;
    *update = 0;
    *portRelease = 0;
    *portUpdate = 0;
}
#endif

VARIANT_EXPORT void VXLThreadProcessInit(void)
{
}
