// zelConnInternal.h - what the connection, pool and transaction modules
// share among themselves: the steps of creating and closing a session, the
// session context values, and an error context for steps whose failures
// are not reported.
#ifndef ZEL_CONN_INTERNAL_H
#define ZEL_CONN_INTERNAL_H

#include "zelCallGate.h"
#include "zelConn.h"
#include "zelContext.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelPool.h"

// the keys of the values a session keeps for the driver
#define ZEL_CONN_LAST_TIME_USED_KEY "ZEL_LAST_TIME_USED"
#define ZEL_CONN_SERVER_VERSION_KEY "ZEL_SERVER_VERSION"

// An error context for steps whose failures are ignored: they are recorded
// in a scratch record, so the call's own record keeps what it reports. The
// call's VXL error handle is shared, and one borrowed here goes back to the
// call when this ends.
class zelConnQuietErrors {
public:
    explicit zelConnQuietErrors(zelErrorContext *outer)
        : outer(outer)
    {
        scratch.fnName = outer->buffer->fnName;
        error = { &scratch, outer->handle, outer->env };
    }
    zelConnQuietErrors(const zelConnQuietErrors &) = delete;
    zelConnQuietErrors &operator=(const zelConnQuietErrors &) = delete;
    ~zelConnQuietErrors()
    {
        if (!outer->handle && outer->env == error.env)
            outer->handle = error.handle;
        else if (error.handle != outer->handle)
            zelErrorContext_releaseHandle(&error);
    }

    zelErrorContext error;

private:
    zelErrorContext *outer;
    zelErrorRecord scratch = {};
};

// The environment's lock when the environment is threaded.
inline std::unique_lock<std::mutex> zelConn_lockEnv(zelEnv *env)
{
    if (env->threaded)
        return std::unique_lock<std::mutex>(env->mutex);
    return std::unique_lock<std::mutex>();
}

// The connected check without its dead-session condition, as closing uses
// it: the call got past the connection's gate, and the connection has its
// session and an open pool (when it has one).
bool zelConn_isOpen(const zelConn *conn, const zelCallPass &pass);

// Runs the own close of a handle that depends on the connection (its close
// call or its last release) where no connection close can end the session
// under it: inside the connection's gate, or on a thread inside it already
// (work nested in a call, or the connection's close itself). A connection
// close running on another thread is waited for: it closes the handle
// itself and uses the record until it ends, so that close() then finds the
// handle closed.
template <typename Close>
int zelConn_runOwnClose(zelConn *conn, Close &&close)
{
    zelCallGate &gate = conn->calls;
    if (zelCallPass::isHeldOnThisThread(gate))
        return close();
    for (;;) {
        zelCallPass pass(gate);
        if (pass)
            return close();
        gate.waitWhileClosing();
        if (gate.isShut())
            return close();
    }
}

// Is a proxy user name under external authentication enclosed in []?
bool zelConn_isBracketed(const char *name, uint32_t nameLength);

// ZEL-1053 for a user name, password or connect string missing while its
// length is not 0.
int zelConn_checkCredentialTexts(const char *userName,
        uint32_t userNameLength, const char *password,
        uint32_t passwordLength, const char *connectString,
        uint32_t connectStringLength, zelErrorContext *error);

// The checks of a new connection's parameters that need no session.
int zelConn_checkCreateParams(const char *userName, uint32_t userNameLength,
        uint32_t passwordLength, const zelCommonCreateParams *commonParams,
        const zelConnCreateParams *params, zelErrorContext *error);

// Connects a new connection record: around an external session, or with a
// standalone session or one obtained by session retrieval. commonParams is
// none for a connection from a pool, whose environment is the pool's.
int zelConn_connect(zelConn *conn, const zelContext *context,
        const char *userName, uint32_t userNameLength, const char *password,
        uint32_t passwordLength, const char *connectString,
        uint32_t connectStringLength,
        const zelCommonCreateParams *commonParams,
        zelConnCreateParams *params, zelErrorContext *error);

// Attaches to the server and begins a session of its own (or establishes
// it by changing the password).
int zelConn_createStandalone(zelConn *conn, const char *userName,
        uint32_t userNameLength, const char *password,
        uint32_t passwordLength, const char *connectString,
        uint32_t connectStringLength,
        const zelCommonCreateParams *commonParams,
        const zelConnCreateParams *params, zelErrorContext *error);

// Obtains the session from session retrieval: from the connection's pool,
// or by connection class or sharding key.
int zelConn_getSession(zelConn *conn, const char *userName,
        uint32_t userNameLength, const char *password,
        uint32_t passwordLength, const char *connectString,
        uint32_t connectStringLength,
        const zelCommonCreateParams *commonParams,
        zelConnCreateParams *params, zelErrorContext *error);

// Sets the driver name and edition of the common parameters on a session
// or authentication-information handle.
int zelConn_setDriverNameAndEdition(VXLSession *handle,
        const zelCommonCreateParams *commonParams, zelErrorContext *error);

// Sets credentials, connection class, purity, sharding keys and
// application context on a session or authentication-information handle.
int zelConn_setSessionProperties(zelConn *conn, VXLSession *handle,
        const char *userName, uint32_t userNameLength, const char *password,
        uint32_t passwordLength, const zelConnCreateParams *params,
        zelErrorContext *error);

// Builds a sharding-key descriptor from its columns.
int zelConn_makeShardingKey(zelConn *conn,
        const zelShardingKeyColumn *columns, uint8_t numColumns,
        VXLShardingKey **shardingKey, zelErrorContext *error);

// Frees the connection's sharding-key descriptors.
void zelConn_freeShardingKeys(zelConn *conn);

// Ends or releases the session: with reportErrors a failing step fails the
// close, otherwise every step runs and nothing is reported.
int zelConn_closeSession(zelConn *conn, uint32_t mode, const char *tag,
        uint32_t tagLength, bool reportErrors, zelErrorContext *error);

// A ping of the session; servers that do not know the call answer 1010,
// which counts as success.
int zelConn_pingSession(zelConn *conn, zelErrorContext *error);

// Commits with the commit mode a prepare left and ends the association
// with a global transaction.
int zelConn_commitSession(zelConn *conn, zelErrorContext *error);

// Rolls back and ends the association with a global transaction.
int zelConn_rollbackSession(zelConn *conn, zelErrorContext *error);

// Ends the association of the service context with a global transaction.
int zelConn_clearTransaction(zelConn *conn, zelErrorContext *error);

// The seconds since 1970 stored when a pooled session was last released;
// *found is false for a session the pool has just created.
int zelConn_getLastTimeUsed(zelConn *conn, bool *found, int64_t *seconds,
        zelErrorContext *error);

// Keeps the time of a pooled session's release in the session: removed for
// a dead session, else set to now. Failures are not reported.
void zelConn_storeLastTimeUsed(zelConn *conn, zelErrorContext *error);

// The current time in seconds since 1970.
int64_t zelConn_now();

// Acquires a connection from an open pool (params may be none).
int zelPool_acquire(zelPool *pool, const char *userName,
        uint32_t userNameLength, const char *password,
        uint32_t passwordLength, zelConnCreateParams *params, zelConn **conn,
        zelErrorContext *error);

#endif // ZEL_CONN_INTERNAL_H
