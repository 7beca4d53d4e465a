// The Connection class: one open database session, its properties and its
// asynchronous methods.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "njsAq.h"
#include "njsKivo.h"
#include "njsSubscription.h"

//-----------------------------------------------------------------------------
// njsConnection_checkCall()
//   Asynchronous methods need an open connection; the call takes its own
// reference on the handle, so that a concurrent close cannot free it.
//-----------------------------------------------------------------------------
static bool njsConnection_checkCall(njsAsyncCall *call)
{
    // The framework runs this check at the end of njsAsyncCall_create(), before any promise
    // exists, so a closed connection makes the method throw at once instead of returning a
    // rejected promise.
    njsConnection *conn = (njsConnection*) call->callingObj;

    // njsAsyncCall_setErrorDriver() reads the driver context through this pointer, so it has to be
    // set before the first driver call made for this record.
    call->varentaDb = conn->varentaDb;
    if (!conn->handle)
        return njsAsyncCall_setError(call, errInvalidConnection);
    return true;
}

// creates the call and takes a reference on the connection for it
bool njsConnection_createCall(napi_env env, napi_callback_info info,
        size_t numArgs, napi_value *args, njsAsyncCall **call)
{
    njsConnection *conn;

    // Once this succeeds, the check has proved conn->handle non-null, and the record holds a
    // strong reference on the JavaScript object, so callingObj stays valid until the call is
    // freed.
    if (!njsAsyncCall_create(env, info, &njsClassDefConnection, numArgs,
            njsConnection_checkCall, args, call))
        return false;
    conn = (njsConnection*) (*call)->callingObj;
    // The reference is taken before the handle is stored in the call. If taking it fails,
    // call->conn is still NULL and njsAsyncCall_free() does not release a reference that was never
    // obtained.
    if (zelConn_addRef(conn->handle) < 0) {
        njsAsyncCall_setErrorDriver(*call);
        // With no promise created yet, this throws the driver error and frees the record. The
        // caller must not touch the call after a false return.
        return njsAsyncCall_reportError(*call, env);
    }
    (*call)->conn = conn->handle;
    return true;
}

//-----------------------------------------------------------------------------
// methods without arguments: _break, _commit, _ping, _rollback
//-----------------------------------------------------------------------------
// runs a driver call that takes only the connection
template <int (*operation)(zelConn*)>
static bool njsConnection_simpleWork(njsAsyncCall *call)
{
    // Runs on the worker thread, so it may use the call record and the driver but no Node-API
    // function. A negative return is the driver's failure signal, and the error has to be captured
    // on this same thread.
    if (operation(call->conn) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

// The driver function and the resource name are template arguments, so each instantiation is a
// plain callback that fits the property table without needing any per-method data.
template <int (*operation)(zelConn*), const char *resourceName>
static napi_value njsConnection_noArgMethod(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;

    // With numArgs 0 the args pointer may be NULL. A caller that passes an argument anyway is
    // refused with errInvalidNumberOfParameters.
    if (!njsConnection_createCall(env, info, 0, NULL, &call))
        return NULL;
    // There are no arguments to read, hence the constant true. Without an after-work routine the
    // promise resolves to undefined.
    return njsAsyncCall_finishArgs(call, env, true, resourceName,
            njsConnection_simpleWork<operation>, NULL);
}

// These are named arrays with static storage because a string literal cannot be a template
// argument.
static constexpr char resourceBreak[] = "Break";
static constexpr char resourceCommit[] = "Commit";
static constexpr char resourcePing[] = "Ping";
static constexpr char resourceRollback[] = "Rollback";


//-----------------------------------------------------------------------------
// _changePassword(user, oldPassword, newPassword)
//-----------------------------------------------------------------------------
static bool njsConnection_changePasswordWork(njsAsyncCall *call)
{
    // The three strings are copies owned by the call. They stay valid for the whole worker phase
    // and are released by njsAsyncCall_free() whether or not the change succeeds.
    if (zelConn_changePassword(call->conn, call->user, call->userLength,
            call->password, call->passwordLength, call->newPassword,
            call->newPasswordLength) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static napi_value njsConnection_changePassword(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value args[3];

    if (!njsConnection_createCall(env, info, 3, args, &call))
        return NULL;
    // The readers are chained with &&, so the first bad argument stops the rest and finishArgs
    // reports that one error. Strings read before it are already in the record and are freed with
    // it.
    return njsAsyncCall_finishArgs(call, env,
            njsUtils_getStringArg(env, args, 0, &call->user,
                    &call->userLength) &&
            njsUtils_getStringArg(env, args, 1, &call->password,
                    &call->passwordLength) &&
            njsUtils_getStringArg(env, args, 2, &call->newPassword,
                    &call->newPasswordLength),
            "ChangePassword", njsConnection_changePasswordWork, NULL);
}


//-----------------------------------------------------------------------------
// _close(options)
//   The handle moves into the call, so every later call on this object sees
// a closed connection; a failed close puts it back.
//-----------------------------------------------------------------------------
static bool njsConnection_closeWork(njsAsyncCall *call)
{
    // closeMode and tag were settled on the main thread. When neither drop nor retag applied, both
    // keep the zero values of the freshly allocated record.
    if (zelConn_close(call->conn, call->closeMode, call->tag,
            call->tagLength) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

// Called by njsAsyncCall_complete() on the main thread before the error is reported, because
// reporting frees the call and with it the handle, if the handle were still there.
static void njsConnection_closeFailed(njsAsyncCall *call)
{
    njsConnection *conn = (njsConnection*) call->callingObj;

    conn->handle = call->conn;
    // Ownership is back with the connection. Leaving the pointer here would make
    // njsAsyncCall_free() release the reference that conn->handle now relies on.
    call->conn = NULL;
}

static napi_value njsConnection_close(napi_env env, napi_callback_info info)
{
    njsConnection *conn;
    njsAsyncCall *call;
    napi_value options;
    bool ok;

    // Uses njsAsyncCall_create() directly rather than njsConnection_createCall(): closing moves
    // the connection's own reference into the call, so an additional one would never be given
    // back.
    if (!njsAsyncCall_create(env, info, &njsClassDefConnection, 1,
            njsConnection_checkCall, &options, &call))
        return NULL;
    conn = (njsConnection*) call->callingObj;
    ok = njsUtils_getBoolOption(env, call, options, 0, "drop", &call->drop,
            NULL);
    // Drop takes precedence over retag: a session that is to be dropped is closed without sending
    // its tag, even if one was set.
    if (ok && call->drop) {
        call->closeMode = ZEL_MODE_CONN_CLOSE_DROP;
    } else if (ok && conn->retag) {
        call->closeMode = ZEL_MODE_CONN_CLOSE_RETAG;
        // The worker gets its own copy, since the tag property can still be assigned on the main
        // thread while the close is running.
        ok = njsUtils_copyString(env, conn->tag, conn->tagLength, &call->tag,
                &call->tagLength);
    }
    // The connection is changed only after every option was read and the tag was copied. A bad
    // option therefore leaves it open and usable.
    if (ok) {
        // the column variables kept for a next query go with the session
        njsSpareVars_release(conn);
        // No reference is added or dropped here, the existing one changes owner. Calls already
        // running hold references of their own, so the handle outlives this close for them. After
        // a successful close njsAsyncCall_free() releases the moved one.
        call->conn = conn->handle;
        conn->handle = NULL;
        // Set together with the move, since the routine assumes that call->conn holds the
        // connection's handle and would otherwise overwrite conn->handle with NULL.
        call->failureRoutine = njsConnection_closeFailed;
    }
    return njsAsyncCall_finishArgs(call, env, ok, "Close",
            njsConnection_closeWork, NULL);
}


//-----------------------------------------------------------------------------
// _shutdown(mode) and _startup(options)
//-----------------------------------------------------------------------------
static bool njsConnection_shutdownWork(njsAsyncCall *call)
{
    if (zelConn_shutdownDatabase(call->conn, call->shutdownMode) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static napi_value njsConnection_shutdown(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value mode;

    if (!njsConnection_createCall(env, info, 1, &mode, &call))
        return NULL;
    // The address of the single value serves as an argument array of one element, which is why the
    // index is 0.
    return njsAsyncCall_finishArgs(call, env,
            njsUtils_getUnsignedIntArg(env, &mode, 0, &call->shutdownMode),
            "Shutdown", njsConnection_shutdownWork, NULL);
}

static bool njsConnection_startupWork(njsAsyncCall *call)
{
    // Pfile and its length come from the record. They stay NULL and 0 if the option reader stored
    // nothing.
    if (zelConn_startupDatabaseWithPfile(call->conn, call->startupPfile,
            call->startupPfileLength, call->startupMode) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static napi_value njsConnection_startup(napi_env env, napi_callback_info info)
{
    // Both flags start as false, so an option that the reader leaves untouched adds no bit to the
    // startup mode.
    bool force = false, restrict = false, ok;
    njsAsyncCall *call;
    napi_value options;

    if (!njsConnection_createCall(env, info, 1, &options, &call))
        return NULL;
    ok = njsUtils_getBoolOption(env, call, options, 0, "force", &force,
                    NULL) &&
            njsUtils_getBoolOption(env, call, options, 0, "restrict",
                    &restrict, NULL) &&
            njsUtils_getStringOption(env, call, options, 0, "pfile",
                    &call->startupPfile, &call->startupPfileLength, NULL);
    // The flags combine as bits: force alone gives ZEL_MODE_STARTUP_FORCE, both options give the
    // two bits together, and neither gives 0. If reading failed, the value is computed but unused,
    // because finishArgs then reports the error without queueing.
    call->startupMode = ((force) ? ZEL_MODE_STARTUP_FORCE : 0) |
            ((restrict) ? ZEL_MODE_STARTUP_RESTRICT : 0);
    return njsAsyncCall_finishArgs(call, env, ok, "Startup",
            njsConnection_startupWork, NULL);
}


//-----------------------------------------------------------------------------
// two-phase commit: _tpcBegin(xid, flags, timeout), _tpcCommit(xid,
// onePhase), _tpcEnd(xid, flags), _tpcForget(xid), _tpcPrepare(xid),
// _tpcRollback(xid)
//-----------------------------------------------------------------------------
static bool njsConnection_tpcBeginWork(njsAsyncCall *call)
{
    // The driver takes the timeout before the flags, the reverse of the order in which _tpcBegin
    // receives them. Keep this in mind when changing either argument list.
    if (zelConn_tpcBegin(call->conn, call->xid, call->tpcTimeout,
            call->tpcFlags) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static bool njsConnection_tpcCommitWork(njsAsyncCall *call)
{
    if (zelConn_tpcCommit(call->conn, call->xid, call->tpcOnePhase) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static bool njsConnection_tpcEndWork(njsAsyncCall *call)
{
    if (zelConn_tpcEnd(call->conn, call->xid, call->tpcFlags) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

// runs a driver call that takes only the connection and the identifier
template <int (*operation)(zelConn*, const zelXid*)>
static bool njsConnection_xidWork(njsAsyncCall *call)
{
    // Shared by forget and rollback, whose driver functions have the same signature. Prepare needs
    // its own routine because it also has an output value.
    if (operation(call->conn, call->xid) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static bool njsConnection_tpcPrepareWork(njsAsyncCall *call)
{
    // The driver reports through an int, which is reduced to a yes or no value in the record. The
    // record is the only path by which a worker result reaches the after-work routine.
    int commitNeeded;

    if (zelConn_tpcPrepare(call->conn, call->xid, &commitNeeded) < 0)
        return njsAsyncCall_setErrorDriver(call);
    call->tpcCommitNeeded = commitNeeded;
    return true;
}

static bool njsConnection_tpcPrepareAfterWork(njsAsyncCall *call,
        napi_env env, napi_value *result)
{
    // Creating a JavaScript value needs the main thread, so the flag set by the worker is
    // converted here. It becomes the value the promise resolves to.
    return njsUtils_createBool(env, call->tpcCommitNeeded, result);
}

static napi_value njsConnection_tpcBegin(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value args[3];

    if (!njsConnection_createCall(env, info, 3, args, &call))
        return NULL;
    // The identifier is stored in the call, which owns it and frees it through njsUtils_freeXid(),
    // also when one of the later arguments is refused.
    return njsAsyncCall_finishArgs(call, env,
            njsUtils_getXid(env, call, args[0], 0, &call->xid) &&
            njsUtils_getUnsignedIntArg(env, args, 1, &call->tpcFlags) &&
            njsUtils_getUnsignedIntArg(env, args, 2, &call->tpcTimeout),
            "tpcBegin", njsConnection_tpcBeginWork, NULL);
}

static napi_value njsConnection_tpcCommit(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value args[2];
    bool ok;

    if (!njsConnection_createCall(env, info, 2, args, &call))
        return NULL;
    // The type check comes before the read, so a value that is not a boolean is refused by the
    // check and never reaches napi_get_value_bool(). The && chain also skips both if the
    // identifier was bad.
    ok = njsUtils_getXid(env, call, args[0], 0, &call->xid) &&
            njsUtils_checkArgType(env, args, 1, napi_boolean) &&
            napi_get_value_bool(env, args[1], &call->tpcOnePhase) == napi_ok;
    return njsAsyncCall_finishArgs(call, env, ok, "tpcCommit",
            njsConnection_tpcCommitWork, NULL);
}

static napi_value njsConnection_tpcEnd(napi_env env, napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value args[2];

    if (!njsConnection_createCall(env, info, 2, args, &call))
        return NULL;
    return njsAsyncCall_finishArgs(call, env,
            njsUtils_getXid(env, call, args[0], 0, &call->xid) &&
            njsUtils_getUnsignedIntArg(env, args, 1, &call->tpcFlags),
            "tpcEnd", njsConnection_tpcEndWork, NULL);
}

// the methods whose only argument is the transaction identifier
template <njsAsyncWorkFunc work, njsAsyncAfterWorkFunc afterWork,
        const char *resourceName>
static napi_value njsConnection_xidMethod(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value xid;

    if (!njsConnection_createCall(env, info, 1, &xid, &call))
        return NULL;
    // A null afterWork, as used for forget and rollback, makes the promise resolve to undefined.
    // Prepare passes a routine and resolves to a boolean.
    return njsAsyncCall_finishArgs(call, env,
            njsUtils_getXid(env, call, xid, 0, &call->xid), resourceName,
            work, afterWork);
}

// Named arrays again, for use as template arguments of njsConnection_xidMethod.
static constexpr char resourceTpcForget[] = "tpcForget";
static constexpr char resourceTpcPrepare[] = "tpcPrepare";
static constexpr char resourceTpcRollback[] = "tpcRollback";


//-----------------------------------------------------------------------------
// properties
//   Getters on a closed connection give undefined; setters of text
// attributes refuse a closed connection with NJS-003.
//-----------------------------------------------------------------------------
typedef int (*njsConnectionTextSetter)(zelConn *conn, const char *value,
        uint32_t valueLength);
// The getter hands out a pointer and a length instead of filling a buffer. The caller does not
// free that pointer and turns it into a JavaScript string right away.
typedef int (*njsConnectionTextGetter)(zelConn *conn, const char **value,
        uint32_t *valueLength);

// reads the record of a getter; false when nothing is to be returned
static bool njsConnection_getterRecord(napi_env env, napi_callback_info info,
        njsConnection **conn)
{
    napi_value thisArg;

    // False has two meanings: an exception is pending (wrong object or argument count), or the
    // connection is closed and nothing is pending. Getters return NULL for both, which Node-API
    // turns into the throw or into undefined. The order matters, since *conn is set only when
    // njsMember_readArgs() succeeds.
    return njsMember_readArgs(env, info, &njsClassDefConnection,
            0, NULL, &thisArg, (void**) conn) &&
            (*conn)->handle;
}

// One body serves all text attributes. The setter selects the driver call, and the name is handed
// to the type check to identify the property.
template <njsConnectionTextSetter setter, const char *name>
static napi_value njsConnection_setText(napi_env env, napi_callback_info info)
{
    napi_value thisArg, value;
    njsConnection *conn;
    uint32_t textLength;
    char *text = NULL;

    if (!njsMember_readArgs(env, info, &njsClassDefConnection,
            1, &value, &thisArg, (void**) &conn))
        return NULL;
    // Checked before the value is looked at, so on a closed connection even a value of the wrong
    // type gives the connection error.
    if (!conn->handle) {
        njsError_throw(env, errInvalidConnection);
        return NULL;
    }
    if (!njsUtils_validatePropType(env, value, napi_string, name) ||
            !njsUtils_copyStringFromJS(env, value, &text, &textLength))
        return NULL;
    // A driver failure does not return early: the exception is left pending and the text is still
    // freed below. The setter must be finished with the text when it returns, because the buffer
    // does not outlive this method.
    if (setter(conn->handle, text, textLength) < 0)
        njsError_throwDriver(env, conn->varentaDb);
    free(text);
    return NULL;
}

template <njsConnectionTextGetter getter>
static napi_value njsConnection_getText(napi_env env, napi_callback_info info)
{
    njsConnection *conn;
    uint32_t valueLength;
    const char *value;
    napi_value result;

    // Nothing is thrown here for a closed connection; the helper already left an exception pending
    // if there is one to raise.
    if (!njsConnection_getterRecord(env, info, &conn))
        return NULL;
    if (getter(conn->handle, &value, &valueLength) < 0) {
        njsError_throwDriver(env, conn->varentaDb);
        return NULL;
    }
    // The length is passed explicitly, so the driver's text does not have to be null-terminated.
    if (!njsUtils_createString(env, value, valueLength, &result))
        return NULL;
    return result;
}

// the write-only attributes read as null
static napi_value njsConnection_getNull(napi_env env, napi_callback_info info)
{
    njsConnection *conn;
    napi_value result;

    // The record is still checked although no driver value is read: an open connection gives null,
    // a closed one undefined, and a foreign object raises the error of the class.
    if (!njsConnection_getterRecord(env, info, &conn) ||
            !njsUtils_createNull(env, &result))
        return NULL;
    return result;
}

static napi_value njsConnection_getCallTimeout(napi_env env,
        napi_callback_info info)
{
    zelVersionInfo versionInfo;
    njsConnection *conn;
    napi_value result;
    uint32_t value;

    if (!njsConnection_getterRecord(env, info, &conn))
        return NULL;
    // This asks for the version of the client library, not of the server, so the outcome does not
    // depend on the database connected to.
    if (zelContext_getClientVersion(conn->varentaDb->context,
            &versionInfo) < 0) {
        njsError_throwDriver(env, conn->varentaDb);
        return NULL;
    }
    // With a client of major version 12, for example, the property reads as undefined without an
    // exception and the driver is not asked for the timeout. Version 18 and later go on to the
    // call below.
    if (versionInfo.major < 18)
        return NULL;
    if (zelConn_getCallTimeout(conn->handle, &value) < 0) {
        njsError_throwDriver(env, conn->varentaDb);
        return NULL;
    }
    if (!njsUtils_createUnsignedInt(env, value, &result))
        return NULL;
    return result;
}

static napi_value njsConnection_setCallTimeout(napi_env env,
        napi_callback_info info)
{
    napi_value thisArg, value;
    njsConnection *conn;
    uint32_t timeout;

    if (!njsMember_readArgs(env, info, &njsClassDefConnection,
            1, &value, &thisArg, (void**) &conn) ||
            !njsUtils_getUnsignedIntProp(env, value, "callTimeout", &timeout))
        return NULL;
    if (zelConn_setCallTimeout(conn->handle, timeout) < 0)
        njsError_throwDriver(env, conn->varentaDb);
    return NULL;
}

// reads the server version; false when nothing is to be returned
static bool njsConnection_readServerVersion(napi_env env,
        napi_callback_info info, zelVersionInfo *versionInfo)
{
    njsConnection *conn;

    // As in the getters, false may mean a closed connection with no exception pending, so callers
    // return NULL and throw nothing themselves.
    if (!njsConnection_getterRecord(env, info, &conn))
        return false;
    if (zelConn_getServerVersion(conn->handle, versionInfo) < 0)
        return njsError_throwDriver(env, conn->varentaDb);
    return true;
}

static napi_value njsConnection_getServerVersion(napi_env env,
        napi_callback_info info)
{
    zelVersionInfo versionInfo;
    napi_value result;

    // Gives the version as one number, while the string getter below formats the same version
    // record. Both ask the driver on each read, nothing is cached in the connection.
    if (!njsConnection_readServerVersion(env, info, &versionInfo) ||
            !njsUtils_createUnsignedInt(env, versionInfo.fullVersion,
                    &result))
        return NULL;
    return result;
}

static napi_value njsConnection_getServerVersionString(napi_env env,
        napi_callback_info info)
{
    zelVersionInfo versionInfo;
    napi_value result;

    if (!njsConnection_readServerVersion(env, info, &versionInfo))
        return NULL;
    if (!njsUtils_createVersionString(env, &versionInfo, &result))
        return NULL;
    return result;
}

static napi_value njsConnection_getStmtCacheSize(napi_env env,
        napi_callback_info info)
{
    njsConnection *conn;
    napi_value result;
    uint32_t value;

    if (!njsConnection_getterRecord(env, info, &conn))
        return NULL;
    // This is a synchronous driver call on the main thread, like those of the other property
    // getters, and its failure is thrown directly instead of going through a promise.
    if (zelConn_getStmtCacheSize(conn->handle, &value) < 0) {
        njsError_throwDriver(env, conn->varentaDb);
        return NULL;
    }
    if (!njsUtils_createUnsignedInt(env, value, &result))
        return NULL;
    return result;
}

// the tag survives the close of the connection
static napi_value njsConnection_getTag(napi_env env, napi_callback_info info)
{
    napi_value thisArg, result;
    njsConnection *conn;

    // Reads the record directly instead of through njsConnection_getterRecord(), which would give
    // undefined once the handle is gone. The tag lives in the native record, not in the handle.
    if (!njsMember_readArgs(env, info, &njsClassDefConnection,
            0, NULL, &thisArg, (void**) &conn) ||
            !njsUtils_createString(env, conn->tag, conn->tagLength, &result))
        return NULL;
    return result;
}

static napi_value njsConnection_setTag(napi_env env, napi_callback_info info)
{
    napi_value thisArg, value;
    njsConnection *conn;

    // No driver call is made and no open handle is needed: the text is only stored here, and
    // reaches the session when the connection is closed or finalized.
    if (!njsMember_readArgs(env, info, &njsClassDefConnection,
            1, &value, &thisArg, (void**) &conn) ||
            !njsUtils_validatePropType(env, value, napi_string, "tag") ||
            !njsUtils_copyStringFromJS(env, value, &conn->tag,
                    &conn->tagLength))
        return NULL;
    // Set only after the new tag was stored. From now on a close without drop uses the retag mode
    // and sends this tag.
    conn->retag = true;
    return NULL;
}

// Property names with static storage, so that they can be template arguments of
// njsConnection_setText. Each should match the name of its entry in the property table.
static constexpr char nameAction[] = "action";
static constexpr char nameClientId[] = "clientId";
static constexpr char nameClientInfo[] = "clientInfo";
static constexpr char nameCurrentSchema[] = "currentSchema";
static constexpr char nameDbOp[] = "dbOp";
static constexpr char nameEcid[] = "ecid";
static constexpr char nameExternalName[] = "externalName";
static constexpr char nameInternalName[] = "internalName";
static constexpr char nameModule[] = "module";

// The fields follow the order of napi_property_descriptor: name, method, getter, setter, value,
// attributes. A template instantiation with a comma in it must be put in parentheses, or the
// preprocessor splits it into several macro arguments.
#define NJS_METHOD(name, fn)                                                  \
    { name, NULL, fn, NULL, NULL, NULL, napi_default, NULL }
// A NULL setter makes the property read-only, and a NULL getter makes it read as undefined.
#define NJS_ACCESSOR(name, getter, setter)                                    \
    { name, NULL, NULL, getter, setter, NULL, napi_default, NULL }
// The expansion contains a comma between template arguments, so each use inside NJS_ACCESSOR is
// wrapped in parentheses.
#define NJS_TEXT_SETTER(setter, name) njsConnection_setText<setter, name>

// The entry with a NULL name ends the table and has to stay last, because
// njsClassSpec_newInstance() counts such a table by searching for it. Note that ecid has no getter
// and reads as undefined even on an open connection, unlike the other write-only attributes, which
// read as null.
static const napi_property_descriptor njsClassProperties[] = {
    NJS_METHOD("_break", (njsConnection_noArgMethod<zelConn_breakExecution,
            resourceBreak>)),
    NJS_METHOD("_changePassword", njsConnection_changePassword),
    NJS_METHOD("_close", njsConnection_close),
    NJS_METHOD("_commit", (njsConnection_noArgMethod<zelConn_commit,
            resourceCommit>)),
    NJS_METHOD("_createLob", njsConnection_createLob),
    NJS_METHOD("_execute", njsConnection_execute),
    NJS_METHOD("_executeAll", njsConnection_executeAll),
    NJS_METHOD("_executeMany", njsConnection_executeMany),
    NJS_METHOD("_getDbObjectClass", njsConnection_getDbObjectClass),
    NJS_METHOD("_getKivoDatabase", njsConnection_getKivoDatabase),
    NJS_METHOD("_getQueue", njsConnection_getQueue),
    NJS_METHOD("_getStatementInfo", njsConnection_getStatementInfo),
    NJS_METHOD("_ping", (njsConnection_noArgMethod<zelConn_ping,
            resourcePing>)),
    NJS_METHOD("_rollback", (njsConnection_noArgMethod<zelConn_rollback,
            resourceRollback>)),
    NJS_METHOD("_shutdown", njsConnection_shutdown),
    NJS_METHOD("_startup", njsConnection_startup),
    NJS_METHOD("_subscribe", njsConnection_subscribe),
    NJS_METHOD("_tpcBegin", njsConnection_tpcBegin),
    NJS_METHOD("_tpcCommit", njsConnection_tpcCommit),
    NJS_METHOD("_tpcEnd", njsConnection_tpcEnd),
    NJS_METHOD("_tpcForget", (njsConnection_xidMethod<
            njsConnection_xidWork<zelConn_tpcForget>, nullptr,
            resourceTpcForget>)),
    NJS_METHOD("_tpcPrepare", (njsConnection_xidMethod<
            njsConnection_tpcPrepareWork, njsConnection_tpcPrepareAfterWork,
            resourceTpcPrepare>)),
    NJS_METHOD("_tpcRollback", (njsConnection_xidMethod<
            njsConnection_xidWork<zelConn_tpcRollback>, nullptr,
            resourceTpcRollback>)),
    NJS_METHOD("_unsubscribe", njsConnection_unsubscribe),
    NJS_ACCESSOR("action", njsConnection_getNull,
            (NJS_TEXT_SETTER(zelConn_setAction, nameAction))),
    NJS_ACCESSOR("callTimeout", njsConnection_getCallTimeout,
            njsConnection_setCallTimeout),
    NJS_ACCESSOR("clientId", njsConnection_getNull,
            (NJS_TEXT_SETTER(zelConn_setClientIdentifier, nameClientId))),
    NJS_ACCESSOR("clientInfo", njsConnection_getNull,
            (NJS_TEXT_SETTER(zelConn_setClientInfo, nameClientInfo))),
    NJS_ACCESSOR("currentSchema",
            njsConnection_getText<zelConn_getCurrentSchema>,
            (NJS_TEXT_SETTER(zelConn_setCurrentSchema, nameCurrentSchema))),
    NJS_ACCESSOR("dbOp", njsConnection_getNull,
            (NJS_TEXT_SETTER(zelConn_setDbOp, nameDbOp))),
    NJS_ACCESSOR("ecid", NULL,
            (NJS_TEXT_SETTER(zelConn_setEcontextId, nameEcid))),
    NJS_ACCESSOR("externalName",
            njsConnection_getText<zelConn_getExternalName>,
            (NJS_TEXT_SETTER(zelConn_setExternalName, nameExternalName))),
    NJS_ACCESSOR("internalName",
            njsConnection_getText<zelConn_getInternalName>,
            (NJS_TEXT_SETTER(zelConn_setInternalName, nameInternalName))),
    NJS_ACCESSOR("module", njsConnection_getNull,
            (NJS_TEXT_SETTER(zelConn_setModule, nameModule))),
    NJS_ACCESSOR("varentaServerVersion", njsConnection_getServerVersion,
            NULL),
    NJS_ACCESSOR("varentaServerVersionString",
            njsConnection_getServerVersionString, NULL),
    NJS_ACCESSOR("stmtCacheSize", njsConnection_getStmtCacheSize, NULL),
    NJS_ACCESSOR("tag", njsConnection_getTag, njsConnection_setTag),
    { NULL, NULL, NULL, NULL, NULL, NULL, napi_default, NULL }
};


//-----------------------------------------------------------------------------
// njsConnection_finalize()
//   A connection collected while still open is closed (released with its tag
// when one was set) and its handle released; errors are ignored.
//-----------------------------------------------------------------------------
static void njsConnection_finalize(napi_env env, void *record, void *hint)
{
    // Cannot run by garbage collection while an asynchronous call on this connection is pending,
    // since the call keeps a strong reference on the object.
    njsConnection *conn = (njsConnection*) record;

    (void) env;
    (void) hint;
    // The spare variables go first, while the session is still open, in the same order as in
    // _close.
    njsSpareVars_release(conn);
    // The handle is NULL after a successful _close, and then only the tag and the record are left
    // to free.
    if (conn->handle) {
        if (conn->retag)
            zelConn_close(conn->handle, ZEL_MODE_CONN_CLOSE_RETAG, conn->tag,
                    conn->tagLength);
        else
            zelConn_close(conn->handle, ZEL_MODE_CONN_CLOSE_DEFAULT, NULL, 0);
        // Closing ends the use of the session but does not give up this object's reference on the
        // handle, so the release is needed as well, whatever the close returned.
        zelConn_release(conn->handle);
    }
    free(conn->tag);
    free(conn);
}

// The instance size determines the zero-filled record that njsClassSpec_newInstance() allocates.
// The type tag is what njsClassSpec_unwrap() compares, so its number must differ from that of
// every other class. The last field makes a member called on a foreign object fail with the same
// error as a closed connection.
const njsClassSpec njsClassDefConnection = {
    "Connection", sizeof(njsConnection), njsConnection_finalize,
    njsClassProperties, NULL, false, NJS_TYPE_TAG(7), errInvalidConnection
};


//-----------------------------------------------------------------------------
// njsConnection_newFromCall()
//   Creates a Connection that takes over the call's connection handle and
// the tag the session came with.
//-----------------------------------------------------------------------------
bool njsConnection_newFromCall(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    njsConnection *conn;

    // On failure the handle and tag are still in the call, so they are released with it and the
    // caller has nothing to undo.
    if (!njsClassSpec_newInstance(env, &njsClassDefConnection,
            call->varentaDb->jsConnectionConstructor, result,
            (void**) &conn))
        return false;
    // The reference moves without being counted again. Clearing the call's pointer keeps
    // njsAsyncCall_free() from releasing the handle of the new connection.
    conn->handle = call->conn;
    call->conn = NULL;
    conn->varentaDb = call->varentaDb;
    // Without a tag the zero-filled record is already right: tag NULL, length 0 and retag false,
    // so the connection later closes in the default mode.
    if (call->tagLength > 0) {
        conn->tag = call->tag;
        conn->tagLength = call->tagLength;
        // A session that came with a tag is also given back with it, even if the tag property is
        // never assigned.
        conn->retag = true;
        // The buffer now belongs to the connection, whose finalizer frees it. Were it left in the
        // call, it would be freed twice.
        call->tag = NULL;
        call->tagLength = 0;
    }
    return true;
}
