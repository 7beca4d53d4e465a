// The KivoDatabase class: the document store of one connection, made by
// Connection._getKivoDatabase. It creates, opens and lists collections and
// makes documents that are not stored yet.
#include <stdlib.h>

#include "njsKivo.h"

// the store's methods check nothing: the driver refuses a store whose
// connection was closed
static bool njsKivoDatabase_checkCall(njsAsyncCall *call)
{
    // Copies the store's varentaDb into the call, because later steps work from the call and not
    // from the store: njsKivoDocument_fromCall, for one, reads call->varentaDb to build its
    // result.
    call->varentaDb = ((njsKivoDatabase*) call->callingObj)->varentaDb;
    return true;
}

// Shared start of the asynchronous members. On false the callers return NULL at once and do not
// touch *call; on true they go on to njsAsyncCall_finishArgs, even when reading the arguments
// fails.
static bool njsKivoDatabase_createCall(napi_env env, napi_callback_info info,
        size_t numArgs, napi_value *args, njsAsyncCall **call)
{
    return njsKivoCall_create(env, info, &njsClassDefKivoDatabase, numArgs,
            njsKivoDatabase_checkCall, args, call);
}

// the collection a call made or opened, as a new KivoCollection; none
// resolves to undefined
static bool njsKivoDatabase_collectionAfterWork(njsAsyncCall *call,
        napi_env env, napi_value *result)
{
    napi_value jsDb;

    // An open that finds no collection is a success with coll still NULL, so this returns true and
    // leaves *result alone instead of raising an error.
    if (!call->kivoCall->coll)
        return true;
    // The napi_value of the calling object was valid only during the original method call. The
    // call therefore holds a reference, and a fresh value is taken from it here.
    NJS_CHECK_NAPI(env, napi_get_reference_value(env, call->jsCallingObjRef,
            &jsDb))
    return njsKivoCollection_create(env, call,
            (njsKivoDatabase*) call->callingObj, jsDb, &call->kivoCall->coll,
            result);
}


//-----------------------------------------------------------------------------
// _createCollection(name, options)
//   options.metaData is the collection's metadata (JSON text);
// options.mode KIVO_COLL_MAP_MODE maps the collection over an existing
// table, other modes are ignored.
//-----------------------------------------------------------------------------
static bool njsKivoDatabase_createCollectionWork(njsAsyncCall *call)
{
    // The work routine gets no napi_env and must not use JavaScript values. Everything it needs
    // was put into kivoCall beforehand by njsKivoDatabase_readCreateArgs.
    njsKivoDatabase *db = (njsKivoDatabase*) call->callingObj;
    njsKivoCall *kivoCall = call->kivoCall;

    // The driver writes the new collection into kivoCall->coll, where
    // njsKivoDatabase_collectionAfterWork picks it up. A negative return is the failure case.
    if (zelKivoDb_createCollection(db->handle, kivoCall->name,
            kivoCall->nameLength, kivoCall->metaData,
            kivoCall->metaDataLength, kivoCall->flags, &kivoCall->coll) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static bool njsKivoDatabase_readCreateArgs(napi_env env, njsAsyncCall *call,
        napi_value *args)
{
    njsKivoCall *kivoCall = call->kivoCall;
    // Starts at 0 so that the comparison below has a defined value when the options carry no mode.
    uint32_t mode = 0;

    // The order matters: the chain stops at the first failure, and args[1] must be known to be an
    // object before its options are read. The number 1 passed with each option is the position of
    // that argument.
    if (!njsUtils_getStringArg(env, args, 0, &kivoCall->name,
                    &kivoCall->nameLength) ||
            !njsUtils_checkArgType(env, args, 1, napi_object) ||
            !njsUtils_getStringOption(env, call, args[1], 1, "metaData",
                    &kivoCall->metaData, &kivoCall->metaDataLength, NULL) ||
            !njsUtils_getUnsignedIntOption(env, call, args[1], 1, "mode",
                    &mode, NULL))
        return false;
    // The bit is added with |= so that flags already set in the call are kept. With another mode
    // the flags stay as they were.
    if (mode == NJS_KIVO_COLL_MAP_MODE)
        kivoCall->flags |= ZEL_KIVO_FLAGS_CREATE_COLL_MAP;
    return true;
}

static napi_value njsKivoDatabase_createCollection(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value args[2];

    if (!njsKivoDatabase_createCall(env, info, 2, args, &call))
        return NULL;
    // The argument reader runs before njsAsyncCall_finishArgs is entered, and its result is passed
    // in as a bool. A failed read thus still hands the call over to be finished, instead of
    // returning early and leaving it behind.
    return njsAsyncCall_finishArgs(call, env,
            njsKivoDatabase_readCreateArgs(env, call, args),
            "CreateCollection", njsKivoDatabase_createCollectionWork,
            njsKivoDatabase_collectionAfterWork);
}


//-----------------------------------------------------------------------------
// _openCollection(name)
//   Resolves to undefined when the store has no collection of that name.
//-----------------------------------------------------------------------------
static bool njsKivoDatabase_openCollectionWork(njsAsyncCall *call)
{
    njsKivoDatabase *db = (njsKivoDatabase*) call->callingObj;
    njsKivoCall *kivoCall = call->kivoCall;

    // A missing collection is not reported as a negative return; it shows as coll being NULL after
    // a successful call.
    if (zelKivoDb_openCollection(db->handle, kivoCall->name,
            kivoCall->nameLength, kivoCall->flags, &kivoCall->coll) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static napi_value njsKivoDatabase_openCollection(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value name;

    if (!njsKivoDatabase_createCall(env, info, 1, &name, &call))
        return NULL;
    // With a single argument, &name serves as an array of one element, so index 0 is the name
    // itself.
    return njsAsyncCall_finishArgs(call, env,
            njsUtils_getStringArg(env, &name, 0, &call->kivoCall->name,
                    &call->kivoCall->nameLength),
            "OpenCollection", njsKivoDatabase_openCollectionWork,
            njsKivoDatabase_collectionAfterWork);
}


//-----------------------------------------------------------------------------
// _getCollectionNames(options)
//   options.startsWith is the first name listed, options.limit the most
// names (0, absent or negative: no limit). The names are freed with the
// call.
//-----------------------------------------------------------------------------
static bool njsKivoDatabase_getCollectionNamesWork(njsAsyncCall *call)
{
    njsKivoDatabase *db = (njsKivoDatabase*) call->callingObj;
    njsKivoCall *kivoCall = call->kivoCall;

    if (zelKivoDb_getCollectionNames(db->handle, kivoCall->startsWith,
            kivoCall->startsWithLength, (uint32_t) kivoCall->count, 0,
            &kivoCall->collNames) < 0)
        return njsAsyncCall_setErrorDriver(call);
    // Set only after the listing worked, so a failed call does not record a store beside names it
    // never received.
    kivoCall->namesDb = db->handle;
    return true;
}

static bool njsKivoDatabase_getCollectionNamesAfterWork(njsAsyncCall *call,
        napi_env env, napi_value *result)
{
    const zelKivoCollNames *names = &call->kivoCall->collNames;
    napi_value name;

    // An empty listing gives an array of length 0, not undefined.
    NJS_CHECK_NAPI(env, napi_create_array_with_length(env, names->numNames,
            result))
    for (uint32_t i = 0; i < names->numNames; i++) {
        // Each name is passed with its own length from the parallel array nameLengths, so both
        // arrays are read at the same index.
        if (!njsUtils_createString(env, names->names[i],
                names->nameLengths[i], &name))
            return false;
        NJS_CHECK_NAPI(env, napi_set_element(env, *result, i, name))
    }
    return true;
}

static bool njsKivoDatabase_readNamesArgs(napi_env env, njsAsyncCall *call,
        napi_value options)
{
    njsKivoCall *kivoCall = call->kivoCall;
    // Read as signed so that negative numbers are accepted. The cast below keeps 5 as 5 and turns
    // -1 into 4294967295.
    int32_t limit = 0;

    if (!njsUtils_checkArgType(env, &options, 0, napi_object) ||
            !njsUtils_getStringOption(env, call, options, 0, "startsWith",
                    &kivoCall->startsWith, &kivoCall->startsWithLength,
                    NULL) ||
            !njsUtils_getSignedIntOption(env, call, options, 0, "limit",
                    &limit, NULL))
        return false;
    // a negative limit is passed as its unsigned pattern, which no store
    // reaches
    kivoCall->count = (uint32_t) limit;
    return true;
}

static napi_value njsKivoDatabase_getCollectionNames(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value options;

    if (!njsKivoDatabase_createCall(env, info, 1, &options, &call))
        return NULL;
    return njsAsyncCall_finishArgs(call, env,
            njsKivoDatabase_readNamesArgs(env, call, options),
            "GetCollectionNames", njsKivoDatabase_getCollectionNamesWork,
            njsKivoDatabase_getCollectionNamesAfterWork);
}


//-----------------------------------------------------------------------------
// _createDocument(content, options)
//   A new document made of the bytes of a Buffer, with options.key and
// options.mediaType; nothing is stored until it is inserted or saved.
//-----------------------------------------------------------------------------
static napi_value njsKivoDatabase_createDocument(napi_env env,
        napi_callback_info info)
{
    // The strings and doc start as NULL because the cleanup at the end runs whether or not they
    // were filled.
    char *key = NULL, *mediaType = NULL;
    uint32_t keyLength = 0, mediaTypeLength = 0;
    napi_value args[2], thisArg, result = NULL;
    zelKivoDoc *doc = NULL;
    njsKivoDatabase *db;
    size_t contentLength;
    void *content;

    if (!njsMember_readArgs(env, info, &njsClassDefKivoDatabase, 2, args,
            &thisArg, (void**) &db))
        return NULL;
    // content points into the Buffer's own memory and is not a copy. Returning directly from here
    // or from the length check is fine, as nothing has been acquired yet.
    if (napi_get_buffer_info(env, args[0], &content,
            &contentLength) != napi_ok) {
        njsError_throwLastNodeApi(env);
        return NULL;
    }
    // The driver takes a 32-bit length. 4294967295 bytes still pass; 4294967296 would become 0 in
    // the cast below, so it is refused here.
    if (contentLength > UINT32_MAX) {
        njsError_throw(env, errInvalidParameterValue, 1);
        return NULL;
    }
    // NULL stands in for the call, since this member runs synchronously and has none. If a step
    // fails, result stays NULL and the cleanup still frees a key that was already read.
    if (njsUtils_checkArgType(env, args, 1, napi_object) &&
            njsUtils_getStringOption(env, NULL, args[1], 1, "key", &key,
                    &keyLength, NULL) &&
            njsUtils_getStringOption(env, NULL, args[1], 1, "mediaType",
                    &mediaType, &mediaTypeLength, NULL)) {
        if (zelKivoDb_createDocument(db->handle, key, keyLength,
                (const char*) content, (uint32_t) contentLength, mediaType,
                mediaTypeLength, 0, &doc) < 0)
            njsError_throwDriver(env, db->varentaDb);
        else if (!njsKivoDocument_create(env, db->varentaDb, &doc, &result))
            result = NULL;
    }
    // njsKivoDocument_create sets doc to NULL when it takes the handle over. A handle left here
    // means the object could not be made, and it must be released.
    if (doc)
        zelKivoDoc_release(doc);
    njsUtils_freeString(&key, &keyLength);
    njsUtils_freeString(&mediaType, &mediaTypeLength);
    return result;
}


//-----------------------------------------------------------------------------
// Connection._getKivoDatabase()
//   Opens the document store of an open connection on the main thread; the
// new store keeps the connection object alive through _connection.
//-----------------------------------------------------------------------------
napi_value njsConnection_getKivoDatabase(napi_env env,
        napi_callback_info info)
{
    napi_value thisArg, result;
    njsKivoDatabase *db;
    njsConnection *conn;
    zelKivoDb *handle;

    if (!njsMember_readArgs(env, info, &njsClassDefConnection, 0, NULL,
            &thisArg, (void**) &conn))
        return NULL;
    // A connection without a handle cannot supply a store, so this is checked before the driver is
    // called.
    if (!conn->handle) {
        njsError_throw(env, errInvalidConnection);
        return NULL;
    }
    if (zelConn_getKivoDb(conn->handle, &handle) < 0) {
        njsError_throwDriver(env, conn->varentaDb);
        return NULL;
    }
    if (!njsClassSpec_newInstance(env, &njsClassDefKivoDatabase,
            conn->varentaDb->jsKivoDatabaseConstructor, &result,
            (void**) &db)) {
        // No record owns the handle yet, so it has to be released by hand on this path.
        zelKivoDb_release(handle);
        return NULL;
    }
    // From here the finalizer releases the handle. The failure path below must not release it as
    // well, or the reference would be dropped twice.
    db->handle = handle;
    db->varentaDb = conn->varentaDb;
    if (napi_set_named_property(env, result, "_connection",
            thisArg) != napi_ok) {
        njsError_throwLastNodeApi(env);
        return NULL;
    }
    return result;
}


// the finalizer: the record owns one reference to the store
static void njsKivoDatabase_finalize(napi_env env, void *record, void *hint)
{
    njsKivoDatabase *db = (njsKivoDatabase*) record;

    (void) env;
    (void) hint;
    // The handle is read from the record, so the release has to come before the free.
    if (db->handle)
        zelKivoDb_release(db->handle);
    free(db);
}

// The third field of a descriptor is the method and the fourth the getter. napi_default makes the
// property neither writable, enumerable nor configurable.
#define NJS_METHOD(name, fn)                                                  \
    { name, NULL, fn, NULL, NULL, NULL, napi_default, NULL }

// The entry of NULLs marks the end of the table, as no count is given in the class definition; new
// members go before it.
static const napi_property_descriptor njsKivoDatabaseProperties[] = {
    NJS_METHOD("_createCollection", njsKivoDatabase_createCollection),
    NJS_METHOD("_createDocument", njsKivoDatabase_createDocument),
    NJS_METHOD("_getCollectionNames", njsKivoDatabase_getCollectionNames),
    NJS_METHOD("_openCollection", njsKivoDatabase_openCollection),
    { NULL, NULL, NULL, NULL, NULL, NULL, napi_default, NULL }
};

// The tag number differs from those of KivoDocCursor (13) and KivoDocument (14), and a new class
// needs a number of its own.
const njsClassSpec njsClassDefKivoDatabase = {
    "KivoDatabase", sizeof(njsKivoDatabase), njsKivoDatabase_finalize,
    njsKivoDatabaseProperties, NULL, false, NJS_TYPE_TAG(11), 0
};
