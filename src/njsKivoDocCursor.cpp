// The KivoDocCursor class: the documents of a find, made by
// KivoOperation._getCursor and read one at a time until the cursor is
// closed.
#include <stdlib.h>

#include "njsKivo.h"

// a closed cursor (or one whose close is running) is refused with NJS-066
static bool njsKivoDocCursor_checkCall(njsAsyncCall *call)
{
    njsKivoDocCursor *cursor = (njsKivoDocCursor*) call->callingObj;

    call->varentaDb = cursor->varentaDb;
    if (!cursor->handle)
        return njsAsyncCall_setError(call, errInvalidKivoDocCursor);
    return true;
}


//-----------------------------------------------------------------------------
// njsKivoDocCursor_create()
//   A new KivoDocCursor that takes over the handle; its _operation property
// keeps the operation (and so the collection) alive.
//-----------------------------------------------------------------------------
bool njsKivoDocCursor_create(napi_env env, njsVarentaDb *varentaDb,
        napi_value jsOperation, zelKivoDocCursor **handle,
        napi_value *result)
{
    njsKivoDocCursor *cursor;

    if (!njsClassSpec_newInstance(env, &njsClassDefKivoDocCursor,
            varentaDb->jsKivoDocCursorConstructor, result, (void**) &cursor))
        return false;
    cursor->handle = *handle;
    *handle = NULL;
    cursor->varentaDb = varentaDb;
    NJS_CHECK_NAPI(env, napi_set_named_property(env, *result, "_operation",
            jsOperation))
    return true;
}


//-----------------------------------------------------------------------------
// _getNext()
//   Resolves to the next document, or undefined after the last. The call
// holds a reference of its own to the cursor, so that a close that runs
// meanwhile cannot free it under the worker.
//-----------------------------------------------------------------------------
static bool njsKivoDocCursor_getNextWork(njsAsyncCall *call)
{
    njsKivoCall *kivoCall = call->kivoCall;

    if (zelKivoDocCursor_getNext(kivoCall->docCursor, 0, &kivoCall->doc) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static napi_value njsKivoDocCursor_getNext(napi_env env,
        napi_callback_info info)
{
    njsKivoDocCursor *cursor;
    njsAsyncCall *call;
    bool ok = true;

    if (!njsKivoCall_create(env, info, &njsClassDefKivoDocCursor, 0,
            njsKivoDocCursor_checkCall, NULL, &call))
        return NULL;
    cursor = (njsKivoDocCursor*) call->callingObj;
    if (zelKivoDocCursor_addRef(cursor->handle) < 0)
        ok = njsAsyncCall_setErrorDriver(call);
    else
        call->kivoCall->docCursor = cursor->handle;
    return njsAsyncCall_finishArgs(call, env, ok, "GetNext",
            njsKivoDocCursor_getNextWork, njsKivoDocument_fromCall);
}


//-----------------------------------------------------------------------------
// _close()
//   The cursor moves into the call before the work is queued, so that the
// object counts as closed from now on; a failed close gives it back.
//-----------------------------------------------------------------------------
static bool njsKivoDocCursor_closeWork(njsAsyncCall *call)
{
    if (zelKivoDocCursor_close(call->kivoCall->docCursor) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static void njsKivoDocCursor_closeFailed(njsAsyncCall *call)
{
    njsKivoDocCursor *cursor = (njsKivoDocCursor*) call->callingObj;

    cursor->handle = call->kivoCall->docCursor;
    call->kivoCall->docCursor = NULL;
}

static napi_value njsKivoDocCursor_close(napi_env env,
        napi_callback_info info)
{
    njsKivoDocCursor *cursor;
    njsAsyncCall *call;

    if (!njsKivoCall_create(env, info, &njsClassDefKivoDocCursor, 0,
            njsKivoDocCursor_checkCall, NULL, &call))
        return NULL;
    cursor = (njsKivoDocCursor*) call->callingObj;
    call->kivoCall->docCursor = cursor->handle;
    cursor->handle = NULL;
    call->failureRoutine = njsKivoDocCursor_closeFailed;
    return njsAsyncCall_finishArgs(call, env, true, "Close",
            njsKivoDocCursor_closeWork, NULL);
}


// the finalizer: the record owns one reference to the cursor, if any
static void njsKivoDocCursor_finalize(napi_env env, void *record, void *hint)
{
    njsKivoDocCursor *cursor = (njsKivoDocCursor*) record;

    (void) env;
    (void) hint;
    if (cursor->handle)
        zelKivoDocCursor_release(cursor->handle);
    free(cursor);
}

#define NJS_METHOD(name, fn)                                                  \
    { name, NULL, fn, NULL, NULL, NULL, napi_default, NULL }

static const napi_property_descriptor njsKivoDocCursorProperties[] = {
    NJS_METHOD("_close", njsKivoDocCursor_close),
    NJS_METHOD("_getNext", njsKivoDocCursor_getNext),
    { NULL, NULL, NULL, NULL, NULL, NULL, napi_default, NULL }
};

const njsClassSpec njsClassDefKivoDocCursor = {
    "KivoDocCursor", sizeof(njsKivoDocCursor), njsKivoDocCursor_finalize,
    njsKivoDocCursorProperties, NULL, false, NJS_TYPE_TAG(13), 0
};
