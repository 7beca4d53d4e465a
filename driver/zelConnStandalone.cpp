// zelConnStandalone.cpp - standalone sessions: the connection attaches to
// the server and begins the session itself, or establishes it by changing
// the user's password.
#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelVxl.h"

// The mode of a password change that establishes the session: the session
// is begun, with the privilege asked for.
static uint32_t zelConn_passwordChangeMode(uint32_t authMode)
{
    static const struct {
        uint32_t authMode;
        uint32_t mode;
    } privileges[] = {
        { ZEL_MODE_AUTH_SYSDBA, VXL_PWCHG_SYSDBA },
        { ZEL_MODE_AUTH_SYSOPER, VXL_PWCHG_SYSOPER },
        { ZEL_MODE_AUTH_SYSASM, VXL_PWCHG_SYSASM | VXL_PWCHG_STMT_CACHE },
        { ZEL_MODE_AUTH_SYSBKP, VXL_PWCHG_SYSBACKUP },
        { ZEL_MODE_AUTH_SYSDGD, VXL_PWCHG_SYSDG },
        { ZEL_MODE_AUTH_SYSKMT, VXL_PWCHG_SYSKM },
    };
    uint32_t mode = VXL_PWCHG_BEGIN_SESSION;

    for (const auto &privilege : privileges) {
        if (authMode & privilege.authMode)
            mode |= privilege.mode;
    }
    return mode;
}

//-----------------------------------------------------------------------------
// zelConn_createStandalone()
//   Each handle goes into the connection as soon as it exists, so that a
// failure leaves nothing the free routine cannot reach. A session
// established by a password change is finished like any other: its
// server's character set is read and its statement cache sized.
//-----------------------------------------------------------------------------
int zelConn_createStandalone(zelConn *conn, const char *userName,
        uint32_t userNameLength, const char *password,
        uint32_t passwordLength, const char *connectString,
        uint32_t connectStringLength,
        const zelCommonCreateParams *commonParams,
        const zelConnCreateParams *params, zelErrorContext *error)
{
    VXLEnv *env = conn->header.env->handle;
    void *handle;

    conn->standalone = true;
    if (zelVxl_handleAlloc(env, &handle, VXL_HTYPE_SERVER,
            "allocate server handle", error) < 0)
        return -1;
    conn->serverHandle = static_cast<VXLServer *>(handle);
    if (zelVxl_serverAttach(conn->serverHandle, connectString,
            connectStringLength, error) < 0)
        return -1;
    if (zelVxl_handleAlloc(env, &handle, VXL_HTYPE_SVCCTX,
            "allocate service context handle", error) < 0)
        return -1;
    conn->handle = static_cast<VXLSvcCtx *>(handle);
    if (zelVxl_attrSet(conn->handle, VXL_HTYPE_SVCCTX, conn->serverHandle, 0,
            VXL_ATTR_SERVER, "set server handle", error) < 0)
        return -1;
    if (zelVxl_handleAlloc(env, &handle, VXL_HTYPE_SESSION,
            "allocate session handle", error) < 0)
        return -1;
    conn->sessionHandle = static_cast<VXLSession *>(handle);
    if (zelConn_setDriverNameAndEdition(conn->sessionHandle, commonParams,
                    error) < 0 ||
            zelConn_setSessionProperties(conn, conn->sessionHandle, userName,
                    userNameLength, password, passwordLength, params,
                    error) < 0 ||
            zelVxl_attrSet(conn->handle, VXL_HTYPE_SVCCTX,
                    conn->sessionHandle, 0, VXL_ATTR_SESSION,
                    "set session handle", error) < 0)
        return -1;

    int status;
    if (params->newPasswordLength > 0)
        status = zelVxl_passwordChange(conn->handle, conn, userName,
                userNameLength, password, passwordLength, params->newPassword,
                params->newPasswordLength,
                zelConn_passwordChangeMode(params->authMode), error);
    else
        status = zelVxl_sessionBegin(conn->handle, conn->sessionHandle,
                params->externalAuth ? VXL_CRED_EXTERNAL : VXL_CRED_PASSWORD,
                params->authMode | VXL_AUTH_STMT_CACHE, error);
    if (status < 0)
        return -1;
    uint32_t stmtCacheSize = commonParams->stmtCacheSize;
    return (zelVxl_attrGet(conn->serverHandle, VXL_HTYPE_SERVER,
                    &conn->charsetId, nullptr, VXL_ATTR_CHARSET_ID,
                    "get server charset id", error) < 0 ||
            zelVxl_attrSet(conn->handle, VXL_HTYPE_SVCCTX, &stmtCacheSize, 0,
                    VXL_ATTR_STMT_CACHE_SIZE, "set stmt cache size",
                    error) < 0) ? -1 : 0;
}
