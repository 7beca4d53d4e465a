// The Lob class: one large object read whole or in pieces, written and
// closed; and Connection._createLob, which makes a temporary one.
#include <stdlib.h>
#include <string.h>

#include "njsStmt.h"


//-----------------------------------------------------------------------------
// njsLob_readSizes()
//   Worker phase: the chunk size and length a new Lob starts with.
//-----------------------------------------------------------------------------
bool njsLob_readSizes(njsAsyncCall *call, zelLob *lob, njsLobSizes *sizes)
{
    // The length is asked for only if the chunk size could be read. Errors are stored in the call
    // and not thrown, because no exception can be raised from a worker thread.
    if (zelLob_getChunkSize(lob, &sizes->chunkSize) < 0 ||
            zelLob_getSize(lob, &sizes->length) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}


//-----------------------------------------------------------------------------
// njsLob_new()
//   Creates a Lob that takes over a LOB handle (the caller's pointer is
// cleared) and keeps parent alive. Fetched LOBs and out binds close
// themselves after their last read. Without sizes read on the worker
// thread, they are read here.
//-----------------------------------------------------------------------------
bool njsLob_new(njsAsyncCall *call, napi_env env, zelLob **lob,
        uint32_t dbType, bool isAutoClose, const njsLobSizes *sizes,
        napi_value parent, napi_value *result)
{
    njsLobSizes readNow;
    njsLob *record;

    // This path runs on the main thread, so it blocks the event loop for the driver calls and
    // throws its error directly. sizes may point at the local record because the values are copied
    // out before the function returns.
    if (!sizes) {
        if (zelLob_getChunkSize(*lob, &readNow.chunkSize) < 0 ||
                zelLob_getSize(*lob, &readNow.length) < 0)
            return njsError_throwDriver(env, call->varentaDb);
        sizes = &readNow;
    }
    // The handle is moved only after the last step that can fail. If creating the object or
    // setting _parentObj fails, *lob is untouched and still the caller's to release, and the new
    // record holds no LOB for its finalizer to release a second time.
    if (!njsClassSpec_newInstance(env, &njsClassDefLob,
            call->varentaDb->jsLobConstructor, result, (void**) &record))
        return false;
    NJS_CHECK_NAPI(env, napi_set_named_property(env, *result, "_parentObj",
            parent))
    record->lob = *lob;
    *lob = NULL;
    record->varentaDb = call->varentaDb;
    record->dbType = dbType;
    record->chunkSize = sizes->chunkSize;
    // Pieces start out at the chunk size, and njsLob_setPieceSize may change that later. No read
    // buffer is made here; njsLob_readWork allocates it when the first piece is read.
    record->pieceSize = sizes->chunkSize;
    record->length = sizes->length;
    record->isAutoClose = isAutoClose;
    return true;
}


//-----------------------------------------------------------------------------
// the calls of a Lob
//   A Lob is valid while it holds its LOB; one call at a time works on it.
//-----------------------------------------------------------------------------
static bool njsLob_checkCall(njsAsyncCall *call)
{
    njsLob *lob = (njsLob*) call->callingObj;

    call->varentaDb = lob->varentaDb;
    // Validity is tested before business. While _close is under way the handle has moved into the
    // call, so another call on the Lob gets errInvalidLob and not errBusyLob.
    if (!lob->lob)
        return njsAsyncCall_setError(call, errInvalidLob);
    if (lob->activeCall)
        return njsAsyncCall_setError(call, errBusyLob);
    return true;
}

// the slot that marks the call now working on the object
static njsAsyncCall **njsLob_slot(njsAsyncCall *call)
{
    // Returns the address of the field, not its value, so that njsStmtCall_queueHolding can work
    // on the slot itself.
    return &((njsLob*) call->callingObj)->activeCall;
}

// an auto-closing LOB closes once nothing more can be read from it
static void njsLob_autoClose(njsLob *lob)
{
    // Runs on the worker thread inside a call that holds the Lob, so no other call can be using
    // the buffer or the handle.
    free(lob->buffer);
    lob->buffer = NULL;
    lob->bufferSize = 0;
    // The result of the close is ignored, since the handle is released in any case. Clearing the
    // pointer afterwards turns the valid property false, makes njsLob_checkCall refuse further
    // calls and keeps njsLob_finalize from releasing the handle again.
    zelLob_close(lob->lob);
    zelLob_release(lob->lob);
    lob->lob = NULL;
}

// the bytes read as a string (CLOB, NCLOB), a Buffer (BLOB) or null
static bool njsLob_readResult(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    njsLob *lob = (njsLob*) call->callingObj;
    njsStmtCall *stmtCall = call->stmtCall;
    // _getData reads into memory of its own call, while __read leaves lobData null and uses the
    // Lob's buffer. After an automatic close the buffer is gone and bytes may be null, but the
    // length is then 0 and the pointer is not used.
    const char *bytes = stmtCall->lobData ? stmtCall->lobData : lob->buffer;
    void *copy;

    // The hold ends before the result is made, so that no return below can leave the Lob busy. The
    // buffer stays intact meanwhile, because no other script runs on the main thread until this
    // routine is done.
    njsStmtCall_endHold(call);
    if (stmtCall->lobDataLength == 0)
        return njsUtils_createNull(env, result);
    if (lob->dbType == ZEL_DB_TYPE_BLOB) {
        // The bytes are copied because their source does not last: the next __read overwrites the
        // Lob's buffer.
        NJS_CHECK_NAPI(env, napi_create_buffer_copy(env,
                stmtCall->lobDataLength, bytes, &copy, result))
        return true;
    }
    // The cast loses nothing, as both work routines refuse buffers larger than UINT32_MAX.
    return njsUtils_createString(env, bytes,
            (uint32_t) stmtCall->lobDataLength, result);
}


//-----------------------------------------------------------------------------
// _getData()
//-----------------------------------------------------------------------------
static bool njsLob_getDataWork(njsAsyncCall *call)
{
    njsLob *lob = (njsLob*) call->callingObj;
    njsStmtCall *stmtCall = call->stmtCall;
    uint64_t size = 0;
    bool ok = true;

    // A write only marks the length as stale. It is asked for again here because the buffer size
    // and the amount to read below both depend on it; the flag is cleared only once the driver has
    // answered.
    if (lob->isLengthStale) {
        if (zelLob_getSize(lob->lob, &lob->length) < 0)
            return njsAsyncCall_setErrorDriver(call);
        lob->isLengthStale = false;
    }
    // For a BLOB the length is already the number of bytes. For character data the driver says how
    // many bytes the length may need: if it answers 4000 for a length of 1000, 4000 bytes are
    // allocated but the read still asks for 1000.
    size = lob->length;
    if (lob->dbType != ZEL_DB_TYPE_BLOB &&
            zelLob_getBufferSize(lob->lob, lob->length, &size) < 0)
        return njsAsyncCall_setErrorDriver(call);
    if (size > UINT32_MAX)
        return njsAsyncCall_setError(call, errInsufficientMemory);
    // An empty LOB skips both the allocation and the read. Its data length stays 0, which
    // njsLob_readResult turns into null.
    if (size > 0) {
        stmtCall->lobData = (char*) malloc(size);
        if (!stmtCall->lobData)
            return njsAsyncCall_setError(call, errInsufficientMemory);
        stmtCall->lobDataLength = size;
        // lobDataLength goes in as the room in the buffer and comes back as the number of bytes
        // read. Offsets are 1-based, so 1 reads from the start. A failure is kept in ok, not
        // returned at once, so that the auto-close step below still runs.
        if (zelLob_readBytes(lob->lob, 1, lob->length, stmtCall->lobData,
                &stmtCall->lobDataLength) < 0)
            ok = njsAsyncCall_setErrorDriver(call);
    }
    if (lob->isAutoClose && (!ok || stmtCall->lobDataLength == 0))
        njsLob_autoClose(lob);
    return ok;
}

static napi_value njsLob_getData(napi_env env, napi_callback_info info)
{
    njsAsyncCall *call;

    if (!njsAsyncCall_create(env, info, &njsClassDefLob, 0, njsLob_checkCall,
            NULL, &call))
        return NULL;
    return njsStmtCall_queueHolding(call, env, njsLob_slot(call),
            njsStmtCall_get(call) != NULL,
            "GetData", njsLob_getDataWork, njsLob_readResult);
}


//-----------------------------------------------------------------------------
// __read(offset)
//   Reads one piece into the Lob's read buffer, made on the first read and
// kept until the piece size changes.
//-----------------------------------------------------------------------------
static bool njsLob_readWork(njsAsyncCall *call)
{
    njsLob *lob = (njsLob*) call->callingObj;
    njsStmtCall *stmtCall = call->stmtCall;
    uint64_t size = lob->pieceSize;
    bool ok = true;

    if (!lob->buffer) {
        // The buffer is sized for a full piece, in bytes, by the same rule as in
        // njsLob_getDataWork. It then serves later reads at other offsets without another
        // allocation.
        if (lob->dbType != ZEL_DB_TYPE_BLOB &&
                zelLob_getBufferSize(lob->lob, lob->pieceSize, &size) < 0)
            return njsAsyncCall_setErrorDriver(call);
        // Zero is refused because malloc(0) may return either NULL or a pointer that cannot be
        // used, and the upper limit lets the size fit the 32-bit bufferSize.
        if (size == 0 || size > UINT32_MAX)
            return njsAsyncCall_setError(call, errInsufficientMemory);
        lob->buffer = (char*) malloc(size);
        if (!lob->buffer)
            return njsAsyncCall_setError(call, errInsufficientMemory);
        lob->bufferSize = (uint32_t) size;
    }
    // The driver gets the full room of the buffer and replaces it with the bytes read. On failure
    // the length is set back to 0, or the buffer size would pass for data that was read.
    stmtCall->lobDataLength = lob->bufferSize;
    if (zelLob_readBytes(lob->lob, stmtCall->lobOffset, lob->pieceSize,
            lob->buffer, &stmtCall->lobDataLength) < 0) {
        stmtCall->lobDataLength = 0;
        ok = njsAsyncCall_setErrorDriver(call);
    }
    // A read that yields nothing marks the end. A BLOB of 20000 bytes with a piece size of 8000
    // gives 8000, 8000 and 4000 bytes at offsets 1, 8001 and 16001; the read at 20001 gives none,
    // closes an auto-closing Lob and resolves to null.
    if (lob->isAutoClose && (!ok || stmtCall->lobDataLength == 0))
        njsLob_autoClose(lob);
    return ok;
}

// reads the 1-based offset argument
static bool njsLob_getOffset(napi_env env, napi_value *args,
        njsStmtCall *stmtCall)
{
    // The argument reader needs a 32-bit target, so the value passes through a local before it
    // goes into the call's record.
    uint32_t offset;

    if (!njsUtils_getUnsignedIntArg(env, args, 0, &offset))
        return false;
    stmtCall->lobOffset = offset;
    return true;
}

static napi_value njsLob_read(napi_env env, napi_callback_info info)
{
    njsStmtCall *stmtCall;
    njsAsyncCall *call;
    napi_value offset;

    if (!njsAsyncCall_create(env, info, &njsClassDefLob, 1, njsLob_checkCall,
            &offset, &call))
        return NULL;
    stmtCall = njsStmtCall_get(call);
    // The record is tested before the offset is read into it. If either fails, the false result
    // goes to njsStmtCall_queueHolding along with the call, so that the call is still ended there.
    return njsStmtCall_queueHolding(call, env,
            &((njsLob*) call->callingObj)->activeCall,
            stmtCall && njsLob_getOffset(env, &offset, stmtCall), "Read",
            njsLob_readWork, njsLob_readResult);
}


//-----------------------------------------------------------------------------
// __write(offset, data)
//   A Buffer is written from its own memory, which the call keeps alive; a
// string is copied.
//-----------------------------------------------------------------------------
static bool njsLob_writeWork(njsAsyncCall *call)
{
    njsLob *lob = (njsLob*) call->callingObj;
    njsStmtCall *stmtCall = call->stmtCall;
    // Exactly one source is set by njsLob_getWriteData: lobData for a copied string, lobBufferData
    // for a Buffer.
    const char *bytes = stmtCall->lobData ? stmtCall->lobData :
            stmtCall->lobBufferData;

    if (zelLob_writeBytes(lob->lob, stmtCall->lobOffset, bytes,
            stmtCall->lobDataLength) < 0) {
        // The driver's error is recorded before njsLob_autoClose makes further driver calls.
        njsAsyncCall_setErrorDriver(call);
        if (lob->isAutoClose)
            njsLob_autoClose(lob);
        return false;
    }
    // The new length depends on the offset and on what was there before, so it is not worked out
    // here; the next _getData asks the driver.
    lob->isLengthStale = true;
    return true;
}

static bool njsLob_writeAfterWork(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    (void) env;
    (void) result;
    // Also serves _close. Neither method has a value to return, so ending the hold is all that
    // remains to be done.
    njsStmtCall_endHold(call);
    return true;
}

static bool njsLob_getWriteData(njsAsyncCall *call, napi_env env,
        napi_value *args)
{
    njsStmtCall *stmtCall = call->stmtCall;
    napi_valuetype valueType;
    uint32_t length;
    bool isBuffer;
    size_t size;
    void *data;

    if (!njsLob_getOffset(env, args, stmtCall))
        return false;
    NJS_CHECK_NAPI(env, napi_is_buffer(env, args[1], &isBuffer))
    if (isBuffer) {
        // The worker thread reads the Buffer's memory after this method has returned. The strong
        // reference keeps the garbage collector from freeing that memory before the write is over;
        // without it the data pointer could dangle.
        NJS_CHECK_NAPI(env, napi_get_buffer_info(env, args[1], &data, &size))
        NJS_CHECK_NAPI(env, napi_create_reference(env, args[1], 1,
                &call->jsBufferRef))
        stmtCall->lobBufferData = (const char*) data;
        stmtCall->lobDataLength = size;
        return true;
    }
    NJS_CHECK_NAPI(env, napi_typeof(env, args[1], &valueType))
    if (valueType != napi_string)
        return njsError_throw(env, errInvalidParameterValue, 2);
    // A JavaScript string offers no stable memory to point into, so its text is copied into
    // lobData, and lobBufferData stays unset.
    if (!njsUtils_copyStringFromJS(env, args[1], &stmtCall->lobData,
            &length))
        return false;
    stmtCall->lobDataLength = length;
    return true;
}

static napi_value njsLob_write(napi_env env, napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value args[2];

    if (!njsAsyncCall_create(env, info, &njsClassDefLob, 2, njsLob_checkCall,
            args, &call))
        return NULL;
    // The order inside the && matters: njsLob_getWriteData uses call->stmtCall without a test, so
    // njsStmtCall_get has to succeed first.
    return njsStmtCall_queueHolding(call, env, njsLob_slot(call),
            njsStmtCall_get(call) &&
            njsLob_getWriteData(call, env, args), "Write", njsLob_writeWork,
            njsLob_writeAfterWork);
}


//-----------------------------------------------------------------------------
// _close()
//   The LOB moves into the call; a failed close puts it back.
//-----------------------------------------------------------------------------
static bool njsLob_closeWork(njsAsyncCall *call)
{
    // Works on the handle in the call, because njsLob_close has already cleared the one in the
    // Lob.
    if (zelLob_close(call->stmtCall->lob) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static void njsLob_closeFailed(njsAsyncCall *call)
{
    njsLob *lob = (njsLob*) call->callingObj;

    // The handle goes back before the hold ends, so the Lob is valid again by the time another
    // call can be accepted. The call's pointer is cleared so that the handle has a single owner.
    lob->lob = call->stmtCall->lob;
    call->stmtCall->lob = NULL;
    njsStmtCall_endHold(call);
}

static napi_value njsLob_close(napi_env env, napi_callback_info info)
{
    njsStmtCall *stmtCall;
    njsAsyncCall *call;
    njsLob *lob;

    if (!njsAsyncCall_create(env, info, &njsClassDefLob, 0, njsLob_checkCall,
            NULL, &call))
        return NULL;
    lob = (njsLob*) call->callingObj;
    stmtCall = njsStmtCall_get(call);
    if (stmtCall) {
        // The move happens on the main thread before the work is queued, so the Lob counts as
        // invalid from the moment _close is called. The failure routine is set only here, when
        // there is a handle to put back.
        stmtCall->lob = lob->lob;
        lob->lob = NULL;
        call->failureRoutine = njsLob_closeFailed;
    }
    return njsStmtCall_queueHolding(call, env, njsLob_slot(call),
            stmtCall != NULL, "Close",
            njsLob_closeWork, njsLob_writeAfterWork);
}


//-----------------------------------------------------------------------------
// Connection._createLob(type)
//-----------------------------------------------------------------------------
static bool njsLob_createWork(njsAsyncCall *call)
{
    // The handle goes straight into the call's record, so it is not lost if reading the sizes
    // fails afterwards. Reading them in the same worker phase spares njsLob_new from asking the
    // driver on the main thread.
    if (zelConn_newTempLob(call->conn, call->stmtCall->lobType,
            &call->stmtCall->lob) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return njsLob_readSizes(call, call->stmtCall->lob,
            &call->stmtCall->lobSizes);
}

static bool njsLob_createAfterWork(njsAsyncCall *call, napi_env env,
        napi_value *result)
{
    // njsAsyncCall_getJsValues has to run first, as it supplies jsCallingObjValue. That value is
    // the connection, which becomes the Lob's parent and so stays alive as long as the Lob does. A
    // temporary LOB is made without auto-close and stays open after its reads.
    return njsAsyncCall_getJsValues(call, env) &&
            njsLob_new(call, env, &call->stmtCall->lob,
                    call->stmtCall->lobType, false, &call->stmtCall->lobSizes,
                    call->jsCallingObjValue, result);
}

napi_value njsConnection_createLob(napi_env env, napi_callback_info info)
{
    njsStmtCall *stmtCall;
    njsAsyncCall *call;
    napi_value type;
    bool ok;

    if (!njsConnection_createCall(env, info, 1, &type, &call))
        return NULL;
    stmtCall = njsStmtCall_get(call);
    ok = stmtCall && njsUtils_getUnsignedIntArg(env, &type, 0,
            &stmtCall->lobType);
    // Only the three large object types are let through; another number is reported as a bad first
    // argument before any work reaches the driver. Testing ok first also guards against a null
    // stmtCall.
    if (ok && stmtCall->lobType != ZEL_DB_TYPE_CLOB &&
            stmtCall->lobType != ZEL_DB_TYPE_NCLOB &&
            stmtCall->lobType != ZEL_DB_TYPE_BLOB)
        ok = njsError_throw(env, errInvalidParameterValue, 1);
    return njsAsyncCall_finishArgs(call, env, ok, "CreateLob",
            njsLob_createWork, njsLob_createAfterWork);
}


//-----------------------------------------------------------------------------
// properties
//-----------------------------------------------------------------------------
static bool njsLob_getRecord(napi_env env, napi_callback_info info,
        size_t numArgs, napi_value *args, njsLob **lob)
{
    napi_value thisArg;

    // Shared by the getters and the setter. Unlike njsLob_checkCall it does not look at the LOB
    // handle here, and the valid getter depends on that to answer false for a closed Lob.
    return njsMember_readArgs(env, info, &njsClassDefLob, numArgs, args,
            &thisArg, (void**) lob);
}

static napi_value njsLob_getAutoClose(napi_env env, napi_callback_info info)
{
    napi_value result;
    njsLob *lob;

    if (!njsLob_getRecord(env, info, 0, NULL, &lob) ||
            !njsUtils_createBool(env, lob->isAutoClose, &result))
        return NULL;
    return result;
}

static napi_value njsLob_getValid(napi_env env, napi_callback_info info)
{
    napi_value result;
    njsLob *lob;

    if (!njsLob_getRecord(env, info, 0, NULL, &lob) ||
            !njsUtils_createBool(env, lob->lob != NULL, &result))
        return NULL;
    return result;
}

// the unsigned properties
template <uint32_t (*read)(const njsLob*)>
static napi_value njsLob_getUnsigned(napi_env env, napi_callback_info info)
{
    // The field reader is a template argument, so each property gets a callback of its own with
    // the signature N-API expects, and no data pointer has to be passed along.
    napi_value result;
    njsLob *lob;

    if (!njsLob_getRecord(env, info, 0, NULL, &lob) ||
            !njsUtils_createUnsignedInt(env, read(lob), &result))
        return NULL;
    return result;
}

static uint32_t njsLob_chunkSize(const njsLob *lob) { return lob->chunkSize; }
static uint32_t njsLob_length(const njsLob *lob)
{
    return (uint32_t) lob->length;
}
static uint32_t njsLob_pieceSize(const njsLob *lob) { return lob->pieceSize; }
static uint32_t njsLob_type(const njsLob *lob) { return lob->dbType; }

static napi_value njsLob_setPieceSize(napi_env env, napi_callback_info info)
{
    napi_value value;
    uint32_t size;
    njsLob *lob;

    if (!njsLob_getRecord(env, info, 1, &value, &lob) ||
            !njsUtils_getUnsignedIntProp(env, value, "pieceSize", &size))
        return NULL;
    // a read in progress keeps its buffer; the new size applies after it
    if (lob->activeCall) {
        njsError_throw(env, errBusyLob);
        return NULL;
    }
    lob->pieceSize = size;
    // A buffer made for the old size must not survive the change: with 8000 bytes allocated and a
    // new piece size of 32000, the next read would ask for more than the buffer holds.
    // njsLob_readWork allocates a fitting one when it finds none.
    free(lob->buffer);
    lob->buffer = NULL;
    lob->bufferSize = 0;
    return NULL;
}

#define NJS_LOB_METHOD(name, fn)                                              \
    { name, NULL, fn, NULL, NULL, NULL, napi_default, NULL }
// A NULL setter makes the property read-only for scripts; of the properties below, pieceSize alone
// passes one.
#define NJS_LOB_GETTER(name, getter, setter)                                  \
    { name, NULL, NULL, getter, setter, NULL, napi_default, NULL }

static const napi_property_descriptor njsClassProperties[] = {
    NJS_LOB_METHOD("_close", njsLob_close),
    NJS_LOB_METHOD("_getData", njsLob_getData),
    NJS_LOB_METHOD("__read", njsLob_read),
    NJS_LOB_METHOD("__write", njsLob_write),
    NJS_LOB_GETTER("_autoCloseLob", njsLob_getAutoClose, NULL),
    NJS_LOB_GETTER("chunkSize", njsLob_getUnsigned<njsLob_chunkSize>, NULL),
    NJS_LOB_GETTER("length", njsLob_getUnsigned<njsLob_length>, NULL),
    NJS_LOB_GETTER("pieceSize", njsLob_getUnsigned<njsLob_pieceSize>,
            njsLob_setPieceSize),
    NJS_LOB_GETTER("type", njsLob_getUnsigned<njsLob_type>, NULL),
    NJS_LOB_GETTER("valid", njsLob_getValid, NULL),
    { NULL, NULL, NULL, NULL, NULL, NULL, napi_default, NULL }
};


//-----------------------------------------------------------------------------
// njsLob_finalize()
//-----------------------------------------------------------------------------
static void njsLob_finalize(napi_env env, void *record, void *hint)
{
    njsLob *lob = (njsLob*) record;

    (void) env;
    (void) hint;
    // The handle is still here only if the Lob was neither closed by a call nor by itself. It is
    // released without an explicit close, and the read buffer, if any, goes with it.
    if (lob->lob)
        zelLob_release(lob->lob);
    free(lob->buffer);
    free(lob);
}

// Names errInvalidLob, the same error that njsLob_checkCall sets for a Lob without a handle.
const njsClassSpec njsClassDefLob = {
    "Lob", sizeof(njsLob), njsLob_finalize, njsClassProperties, NULL, false,
    NJS_TYPE_TAG(9), errInvalidLob
};
