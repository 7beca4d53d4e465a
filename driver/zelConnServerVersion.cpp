// zelConnServerVersion.cpp - the version of a connection's server: asked
// once and kept in the connection, and for clients older than 20.3 also
// kept in a pooled session under "ZEL_SERVER_VERSION", so that a session
// the pool hands out again need not ask the server.
#include <cstring>

#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelMemory.h"
#include "zelVersion.h"

// from this client on only the version number is asked for
static const int zelServerVersionNumberOnlyMinMajor = 20;
static const int zelServerVersionNumberOnlyMinMinor = 3;

// the room for the server's release text
static const uint32_t zelServerVersionReleaseSize = 512;

// versions from 18 on encode their numbers differently
static const int zelServerVersionNewEncodingMinMajor = 18;

static void zelConn_decodeServerVersion(uint32_t version,
        zelVersionInfo *versionInfo)
{
    versionInfo->major = (int32_t) (version >> 24);
    if (versionInfo->major >= zelServerVersionNewEncodingMinMajor) {
        versionInfo->minor = (int32_t) ((version >> 16) & 0xFF);
        versionInfo->update = (int32_t) ((version >> 12) & 0xF);
        versionInfo->portRelease = (int32_t) ((version >> 4) & 0xFF);
        versionInfo->portUpdate = (int32_t) (version & 0xF);
    } else {
        versionInfo->minor = (int32_t) ((version >> 20) & 0xF);
        versionInfo->update = (int32_t) ((version >> 12) & 0xFF);
        versionInfo->portRelease = (int32_t) ((version >> 8) & 0xF);
        versionInfo->portUpdate = (int32_t) (version & 0xFF);
    }
    zelVersion_setFullVersion(versionInfo);
}

// Keeps a copy of the version in the pooled session. The call succeeds
// whether or not it could be stored.
static void zelConn_cacheServerVersion(zelConn *conn, zelErrorContext *error)
{
    zelConnQuietErrors quiet(error);
    void *copy;

    if (zelVxl_memoryAlloc(conn->sessionHandle, &copy, sizeof(zelVersionInfo),
            &quiet.error) < 0)
        return;
    memcpy(copy, &conn->versionInfo, sizeof(zelVersionInfo));
    if (zelVxl_contextSetValue(conn->sessionHandle,
            ZEL_CONN_SERVER_VERSION_KEY, copy, &quiet.error) < 0)
        zelVxl_memoryFree(conn->sessionHandle, copy, &quiet.error);
}

// Has the connection got its server's version?
static bool zelConn_hasServerVersion(zelConn *conn)
{
    std::unique_lock<std::mutex> guard = zelConn_lockEnv(conn->header.env);
    return conn->releaseString || conn->versionInfo.major > 0;
}

//-----------------------------------------------------------------------------
// zelConn_keepServerVersion()
//   Two calls racing to fetch the version both ask; the first to keep its
// answer wins and the other's release text is freed. Returns whether this
// answer was kept.
//-----------------------------------------------------------------------------
static bool zelConn_keepServerVersion(zelConn *conn,
        const zelVersionInfo *versionInfo, char *releaseString)
{
    std::unique_lock<std::mutex> guard = zelConn_lockEnv(conn->header.env);
    if (conn->releaseString || conn->versionInfo.major > 0) {
        zelMemory_free(releaseString);
        return false;
    }
    conn->versionInfo = *versionInfo;
    if (releaseString) {
        conn->releaseString = releaseString;
        conn->releaseStringLength = (uint32_t) strnlen(releaseString,
                zelServerVersionReleaseSize - 1);
    }
    return true;
}

int zelConn_fetchServerVersion(zelConn *conn, zelErrorContext *error)
{
    if (zelConn_hasServerVersion(conn))
        return 0;
    bool numberOnly = zelVersion_isAtLeast(conn->header.env->versionInfo,
            zelServerVersionNumberOnlyMinMajor,
            zelServerVersionNumberOnlyMinMinor);
    bool cacheInSession = conn->pool && !numberOnly;
    zelVersionInfo versionInfo;
    if (cacheInSession) {
        void *cached = nullptr;
        if (zelVxl_contextGetValue(conn, ZEL_CONN_SERVER_VERSION_KEY,
                &cached, error) < 0)
            return -1;
        if (cached) {
            memcpy(&versionInfo, cached, sizeof(versionInfo));
            zelConn_keepServerVersion(conn, &versionInfo, nullptr);
            return 0;
        }
    }

    void *releaseString = nullptr;
    uint32_t version;
    if (!numberOnly && zelMemory_alloc(zelServerVersionReleaseSize, true,
            "allocate release string", &releaseString, error) < 0)
        return -1;
    if (zelVxl_serverRelease(conn, static_cast<char *>(releaseString),
            numberOnly ? 0 : zelServerVersionReleaseSize, &version,
            error) < 0) {
        zelMemory_free(releaseString);
        return -1;
    }
    zelConn_decodeServerVersion(version, &versionInfo);
    if (zelConn_keepServerVersion(conn, &versionInfo,
            static_cast<char *>(releaseString)) && cacheInSession)
        zelConn_cacheServerVersion(conn, error);
    return 0;
}

int zelConn_getServerVersion(zelConn *conn, zelVersionInfo *versionInfo)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, versionInfo,
                        ZEL_PARAMETER(versionInfo)) < 0 ||
                zelConn_fetchServerVersion(conn, error) < 0)
            return -1;
        *versionInfo = conn->versionInfo;
        return 0;
    });
}
