// zelConnServerCalls.cpp - the calls a connection makes to its server:
// ping, commit, rollback, break and password change.
#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelError.h"
#include "zelVxl.h"

// the answer of servers that do not support the ping call
static const int32_t zelPingUnsupportedCode = 1010;

//-----------------------------------------------------------------------------
// zelConn_pingSession()
//   A server that does not know the ping call has still answered, so its
// error leaves the session usable and the call successful.
//-----------------------------------------------------------------------------
int zelConn_pingSession(zelConn *conn, zelErrorContext *error)
{
    // Zero means the server answered the ping itself, so the error record is left alone.
    if (zelVxl_ping(conn, error) == 0)
        return 0;
    // A failed ping leaves the server's code in the error buffer. Code 1010 is let through as an
    // answer, while any other code keeps its record and fails the call.
    if (error->buffer->code != zelPingUnsupportedCode)
        return -1;
    // The record still holds the failed ping's error, so it is reset under its own function name
    // before success is returned.
    zelError_resetRecord(error->buffer, error->buffer->fnName);
    return 0;
}

// Sets the service context's transaction attribute to null, so the context no longer refers to the
// transaction that has just ended. Commit and rollback both finish with this step.
int zelConn_clearTransaction(zelConn *conn, zelErrorContext *error)
{
    return zelVxl_attrSet(conn->handle, VXL_HTYPE_SVCCTX, nullptr, 0,
            VXL_ATTR_TRANS, "clear transaction", error);
}

// The commit runs first and the transaction is cleared only if it succeeds, so a failed commit
// leaves the transaction attached to the service context.
int zelConn_commitSession(zelConn *conn, zelErrorContext *error)
{
    if (zelVxl_transCommit(conn, conn->commitMode, error) < 0 ||
            zelConn_clearTransaction(conn, error) < 0)
        return -1;
    // The commit mode holds for one commit. It returns to 0 after both steps succeed, so a failure
    // leaves the requested mode in place.
    conn->commitMode = 0;
    return 0;
}

// Unlike a commit, a rollback leaves commitMode as it was, so a mode set beforehand still applies
// to the next commit.
int zelConn_rollbackSession(zelConn *conn, zelErrorContext *error)
{
    if (zelVxl_transRollback(conn, error) < 0)
        return -1;
    return zelConn_clearTransaction(conn, error);
}

int zelConn_ping(zelConn *conn)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        // The ping itself is a separate function because the health check of pooled sessions also
        // runs it, with an error context of its own.
        return zelConn_pingSession(conn, error);
    });
}

int zelConn_commit(zelConn *conn)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        return zelConn_commitSession(conn, error);
    });
}

int zelConn_rollback(zelConn *conn)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        return zelConn_rollbackSession(conn, error);
    });
}

int zelConn_breakExecution(zelConn *conn)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        return zelVxl_breakExecution(conn, error);
    });
}

int zelConn_changePassword(zelConn *conn, const char *userName,
        uint32_t userNameLength, const char *oldPassword,
        uint32_t oldPasswordLength, const char *newPassword,
        uint32_t newPasswordLength)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        // The checks run in order and stop at the first failure, so a bad text is reported before
        // anything is sent to the server.
        if (zelError_checkText(error, userName, userNameLength,
                        ZEL_PARAMETER(userName)) < 0 ||
                zelError_checkText(error, oldPassword, oldPasswordLength,
                        ZEL_PARAMETER(oldPassword)) < 0 ||
                zelError_checkText(error, newPassword, newPasswordLength,
                        ZEL_PARAMETER(newPassword)) < 0)
            return -1;
        // Mode 0 leaves out VXL_PWCHG_BEGIN_SESSION, which zelConn_createStandalone passes when
        // the change has to establish the session. Here the service context already has one.
        return zelVxl_passwordChange(conn->handle, conn, userName,
                userNameLength, oldPassword, oldPasswordLength, newPassword,
                newPasswordLength, 0, error);
    });
}
