// zelVersion.cpp - the minimum client versions that features need.
#include "zelImpl.h"

int zelVersion_checkClient(const zelVersionInfo *versionInfo,
        int minimumMajor, int minimumMinor, zelErrorContext *error)
{
    if (versionInfo->major < minimumMajor ||
            (versionInfo->major == minimumMajor &&
                    versionInfo->minor < minimumMinor))
        return zelError_set(error, "check Varenta Client version",
                ZEL_ERR_CLIENT_TOO_OLD, versionInfo->major,
                versionInfo->minor, minimumMajor, minimumMinor);
    return 0;
}

//-----------------------------------------------------------------------------
// zelVersion_checkClientDbru()
//   19.11 and later 19 updates, 21.3 and later 21 updates, and every
// release from 22 on; no 20 release qualifies.
//-----------------------------------------------------------------------------
int zelVersion_checkClientDbru(const zelVersionInfo *versionInfo,
        zelErrorContext *error)
{
    int major = versionInfo->major, minor = versionInfo->minor;
    if ((major == 19 && minor >= 11) || (major == 21 && minor >= 3) ||
            major >= 22)
        return 0;
    return zelError_set(error, "check Varenta Client version",
            ZEL_ERR_CLIENT_NOT_DBRU, major, minor, 19, 11, 21, 3);
}
