// zelVersion.cpp - the minimum client and database versions that features
// need.
#include "zelConn.h"
#include "zelError.h"
#include "zelVersion.h"

// Compares a major and minor number pair with the minimum a feature needs and turns a shortfall
// into an error carrying both the found and the required version. The client checks read a record
// the caller has already filled, while the database check first has the connection fetch its
// server version and then compares the record kept there. A check returns 0 when the version will
// do, the error setter's result when it is too old, and -1 when the fetch fails.
bool zelVersion_isAtLeast(const zelVersionInfo *versionInfo,
        int minimumMajor, int minimumMinor)
{
    return versionInfo->major > minimumMajor ||
            (versionInfo->major == minimumMajor &&
                    versionInfo->minor >= minimumMinor);
}

void zelVersion_setFullVersion(zelVersionInfo *versionInfo)
{
    // Two decimal digits are kept for each number after the major one, so full versions order as
    // plain integers while those numbers stay below 100: 19.11.0.0.0 gives 1911000000. The casts
    // matter from major 22 on, where 2200000000 no longer fits a signed 32-bit int.
    versionInfo->fullVersion = (uint32_t) versionInfo->major * 100000000u +
            (uint32_t) versionInfo->minor * 1000000u +
            (uint32_t) versionInfo->update * 10000u +
            (uint32_t) versionInfo->portRelease * 100u +
            (uint32_t) versionInfo->portUpdate;
}

int zelVersion_checkClient(const zelVersionInfo *versionInfo,
        int minimumMajor, int minimumMinor, zelErrorContext *error)
{
    if (!zelVersion_isAtLeast(versionInfo, minimumMajor, minimumMinor))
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
    // Each minor test is tied to its own major, which a single zelVersion_isAtLeast call for 19.11
    // could not express: it would also accept 20.1 and 21.1.
    if ((major == 19 && minor >= 11) || (major == 21 && minor >= 3) ||
            major >= 22)
        return 0;
    return zelError_set(error, "check Varenta Client version",
            ZEL_ERR_CLIENT_NOT_DBRU, major, minor, 19, 11, 21, 3);
}

int zelVersion_checkDatabase(zelConn *conn, int minimumMajor,
        int minimumMinor, zelErrorContext *error)
{
    if (zelConn_fetchServerVersion(conn, error) < 0)
        return -1;
    if (!zelVersion_isAtLeast(&conn->versionInfo, minimumMajor,
            minimumMinor))
        return zelError_set(error, "check Varenta Database version",
                ZEL_ERR_DATABASE_TOO_OLD, conn->versionInfo.major,
                conn->versionInfo.minor, minimumMajor, minimumMinor);
    return 0;
}
