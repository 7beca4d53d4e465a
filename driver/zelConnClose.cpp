// zelConnClose.cpp - closing a connection: its open transaction is rolled
// back, then a standalone session is ended and detached, and a pooled one
// goes back to its pool (kept, retagged or dropped).
#include "zelCallGate.h"
#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelHandle.h"
#include "zelLob.h"
#include "zelObject.h"
#include "zelPool.h"
#include "zelStmt.h"
#include "zelVersion.h"
#include "zelVxl.h"

// clients before this one cannot tell whether a transaction is open
static const int zelCloseTransactionInfoMinClientMajor = 12;

// the first client with multi-property tags
static const int zelCloseTagMinClientMajor = 12;
static const int zelCloseTagMinClientMinor = 2;

//-----------------------------------------------------------------------------
// zelConn_rollbackOpenTransaction()
//   A transaction still open when the session closes is rolled back. The
// close does not fail for it: a session whose rollback fails is marked dead
// and so dropped instead of going back to a pool.
//-----------------------------------------------------------------------------
static void zelConn_rollbackOpenTransaction(zelConn *conn,
        zelErrorContext *error)
{
    zelConnQuietErrors quiet(error);
    uint8_t inTransaction = 1;

    if (conn->header.env->versionInfo->major >=
            zelCloseTransactionInfoMinClientMajor &&
            zelVxl_attrGet(conn->sessionHandle, VXL_HTYPE_SESSION,
                    &inTransaction, nullptr,
                    VXL_ATTR_TRANSACTION_IN_PROGRESS,
                    "get transaction in progress", &quiet.error) < 0)
        inTransaction = 0;
    if (inTransaction && zelVxl_transRollback(conn, &quiet.error) < 0)
        zelConn_markDead(conn);
}

static int zelConn_endStandaloneSession(zelConn *conn, bool reportErrors,
        zelErrorContext *error)
{
    if (conn->sessionHandle) {
        if (zelVxl_sessionEnd(conn->handle, conn->sessionHandle, error) < 0 &&
                reportErrors)
            return -1;
        zelVxl_handleFree(conn->sessionHandle, VXL_HTYPE_SESSION);
        conn->sessionHandle = nullptr;
    }
    if (conn->serverHandle) {
        if (zelVxl_serverDetach(conn->serverHandle, error) < 0 &&
                reportErrors)
            return -1;
        zelVxl_handleFree(conn->serverHandle, VXL_HTYPE_SERVER);
        conn->serverHandle = nullptr;
    }
    zelVxl_handleFree(conn->handle, VXL_HTYPE_SVCCTX);
    return 0;
}

//-----------------------------------------------------------------------------
// zelConn_releasePooledSession()
//   Sessions from session retrieval go back to the client library, with or
// without a pool. A session asked to be dropped, or whose server no longer
// reports it connected, is dropped. A retag carries the new tag, as a
// multi-property tag on clients that have them.
//-----------------------------------------------------------------------------
static int zelConn_releasePooledSession(zelConn *conn, uint32_t mode,
        const char *tag, uint32_t tagLength, bool reportErrors,
        zelErrorContext *error)
{
    uint32_t serverStatus = VXL_SERVER_NOT_CONNECTED;
    {
        zelConnQuietErrors quiet(error);
        if ((mode & ZEL_MODE_CONN_CLOSE_DROP) ||
                zelVxl_attrGet(conn->serverHandle, VXL_HTYPE_SERVER,
                        &serverStatus, nullptr, VXL_ATTR_SERVER_STATUS,
                        "get server status", &quiet.error) < 0 ||
                serverStatus != VXL_SERVER_CONNECTED)
            zelConn_markDead(conn);
    }
    if (conn->sessionHandle && conn->pool && zelPool_isOpen(conn->pool))
        zelConn_storeLastTimeUsed(conn, error);

    uint32_t releaseMode = mode;
    if (zelConn_isDead(conn))
        releaseMode |= VXL_SREL_DROP;
    else if ((mode & ZEL_MODE_CONN_CLOSE_RETAG) && tagLength > 0 &&
            zelVersion_isAtLeast(conn->header.env->versionInfo,
                    zelCloseTagMinClientMajor, zelCloseTagMinClientMinor))
        releaseMode |= VXL_SREL_MULTI_PROPERTY_TAG;
    if (zelVxl_sessionRelease(conn->handle, tag, tagLength, releaseMode,
            error) < 0 && reportErrors)
        return -1;
    conn->sessionHandle = nullptr;
    return 0;
}

//-----------------------------------------------------------------------------
// zelConn_closeSession()
//   Without error reporting every step runs whatever the others do, and
// their failures stay out of the call's error record.
//-----------------------------------------------------------------------------
int zelConn_closeSession(zelConn *conn, uint32_t mode, const char *tag,
        uint32_t tagLength, bool reportErrors, zelErrorContext *callError)
{
    zelConnQuietErrors quiet(callError);
    zelErrorContext *error = reportErrors ? callError : &quiet.error;

    // object instances, then statements (back to the session's cache) and
    // temporary LOBs are freed while the session stands
    zelObject_closeAllOf(conn, error);
    zelStmt_closeAllOf(conn, error);
    zelLob_closeAllOf(conn, error);
    if (!zelConn_isDead(conn) && !conn->externalHandle && conn->sessionHandle)
        zelConn_rollbackOpenTransaction(conn, error);
    if (conn->externalHandle) {
        conn->sessionHandle = nullptr;
    } else if (conn->standalone) {
        if (zelConn_endStandaloneSession(conn, reportErrors, error) < 0)
            return -1;
    } else if (zelConn_releasePooledSession(conn, mode, tag, tagLength,
            reportErrors, error) < 0) {
        return -1;
    }
    conn->handle = nullptr;
    conn->serverHandle = nullptr;
    zelConn_freeShardingKeys(conn);
    return 0;
}

//-----------------------------------------------------------------------------
// zelConn_closeInsideGate()
//   The close shuts the connection's gate, so that calls after it are
// refused as not connected, and waits for the calls already inside to
// leave: no call then holds the handles the close frees. A failed close
// opens the gate again.
//-----------------------------------------------------------------------------
static int zelConn_closeInsideGate(zelConn *conn, zelCallPass &pass,
        uint32_t mode, const char *tag, uint32_t tagLength,
        zelErrorContext *error)
{
    if (!pass.gate.shut())
        return zelError_set(error, "check closing", ZEL_ERR_NOT_CONNECTED);
    pass.gate.waitForOthers();
    if (zelConn_closeSession(conn, mode, tag, tagLength,
            !(mode & ZEL_MODE_CONN_CLOSE_DROP), error) < 0) {
        pass.gate.reopen();
        return -1;
    }
    return 0;
}

int zelConn_close(zelConn *conn, uint32_t mode, const char *tag,
        uint32_t tagLength)
{
    return zelPublicCall_run(__func__, conn, ZEL_HTYPE_CONN,
            [&](zelErrorContext *error) {
                zelCallPass pass(conn->calls);
                if (!zelConn_isOpen(conn, pass))
                    return zelError_set(error, "check connected",
                            ZEL_ERR_NOT_CONNECTED);
                if (zelError_checkText(error, tag, tagLength,
                        ZEL_PARAMETER(tag)) < 0)
                    return -1;
                // a tag only says how a session goes back to its pool: a
                // connection without one ignores it and closes as usual,
                // while dropping, which has no pool to drop from, stays
                // refused
                if (!conn->pool) {
                    mode &= ~ZEL_MODE_CONN_CLOSE_RETAG;
                    tag = nullptr;
                    tagLength = 0;
                }
                if (mode != ZEL_MODE_CONN_CLOSE_DEFAULT && !conn->pool)
                    return zelError_set(error, "check in pool",
                            ZEL_ERR_CONN_NOT_FROM_POOL);
                if (conn->externalHandle)
                    return zelError_set(error, "check external",
                            ZEL_ERR_CLOSE_EXTERNAL_CONN);
                return zelConn_closeInsideGate(conn, pass, mode, tag,
                        tagLength, error);
            });
}
