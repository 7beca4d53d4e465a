// Records and helpers shared by the binding layer: class definitions, the
// main record, the per-call record of asynchronous methods, errors and the
// argument readers.
#ifndef NJS_MODULE_H
#define NJS_MODULE_H

#include <node_api.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "zel.h"

#define NJS_VERSION_MAJOR 5
#define NJS_VERSION_MINOR 3
#define NJS_VERSION_PATCH 0
#define NJS_VERSION_STRING "5.3.0"
#define NJS_VERSION_SUFFIX ""

// the driver interface version this layer is written for
#define NJS_ZEL_MAJOR_VERSION 4
#define NJS_ZEL_MINOR_VERSION 4

// the driver name and help page the context is created with by default
#define NJS_DRIVER_NAME "node-varentadb : " NJS_VERSION_STRING
#define NJS_LOAD_ERROR_URL \
        "https://varentadb.dev/node-varentadb/doc/installation.html"

// size of every buffer an NJS message is formatted into (256 characters and
// the terminating zero)
#define NJS_MAX_ERROR_MSG_LEN 256

// every Node-API call is checked; a failure ends the current native callback
// with the host's error (unless an exception is already pending)
#define NJS_CHECK_NAPI(env, call)                                             \
    if ((call) != napi_ok)                                                    \
        return njsError_throwLastNodeApi(env);

//-----------------------------------------------------------------------------
// message numbers of the NJS catalogue (the index, not the NJS code)
//-----------------------------------------------------------------------------
enum {
    errSuccess = 0,
    errMissingCallback,
    errInvalidPool,
    errInvalidConnection,
    errInvalidPropertyValue,
    errInvalidParameterValue,
    errInvalidPropertyValueInParam,
    errInvalidNumberOfParameters,
    errUnsupportedDataType,
    errBindValueAndTypeMismatch,
    errInvalidBindDataType,
    errInvalidBindDirection,
    errNoTypeForConversion,
    errInsufficientBufferForBinds,
    errBusyResultSet,
    errInvalidResultSet,
    errInvalidNonQueryExecution,
    errInvalidTypeForConversion,
    errInvalidLob,
    errBusyLob,
    errInsufficientMemory,
    errInvalidTypeForArrayBind,
    errReqdMaxArraySize,
    errInvalidArraySize,
    errIncompatibleTypeArrayBind,
    errConnRequestTimeout,
    errCannotConvertRsToStream,
    errCannotInvokeRsMethods,
    errResultSetAlreadyConverted,
    errNamedJSON,
    errCannotLoadBinary,
    errPoolWithAliasAlreadyExists,
    errPoolWithAliasNotFound,
    errIncompatibleTypeArrayIndexBind,
    errNonArrayProvided,
    errMixedBind,
    errMissingMaxSizeByPos,
    errMissingMaxSizeByName,
    errMaxSizeTooSmall,
    errMissingTypeByPos,
    errMissingTypeByName,
    errInvalidSubscription,
    errMissingSubscrCallback,
    errMissingSubscrSql,
    errPoolClosing,
    errPoolClosed,
    errInvalidKivoDocCursor,
    errNoBinaryAvailable,
    errInvalidErrNum,
    errNodeTooOld,
    errInvalidAqMessage,
    errConvertFromObjElement,
    errConvertFromObjAttr,
    errConvertToObjElement,
    errConvertToObjAttr,
    errDblConnectionString,
    errQueueMax,
    errClientLibAlreadyInitialized,
    errUnsupportedDataTypeInJson,
    errConvertToJsonValue,
    errDblUsername,
    errConcurrentOps,
    errPoolReconfiguring,
    errPoolStatisticsDisabled,
    errMaxErrors
};

//-----------------------------------------------------------------------------
// class definitions
//-----------------------------------------------------------------------------
struct njsConstantSpec {
    const char *name;
    uint32_t value;
};

// Every object the add-on wraps carries the type tag of its class, so that a
// member called with an object of another class as this is refused before
// its record is touched. The first half marks this add-on, the second the
// class (its place in the order init() registers the classes).
#define NJS_TYPE_TAG(classNum) { 0x8e8b3e3827460e5bull, classNum }

struct njsClassSpec {
    const char *name;
    size_t instanceSize;
    napi_finalize finalizer;
    const napi_property_descriptor *properties;
    const njsConstantSpec *constants;
    bool propertiesOnInstance;
    napi_type_tag typeTag;
    // the message for a this of another class, or 0 for a TypeError that
    // names the class
    int invalidErrNum;
};

//-----------------------------------------------------------------------------
// the main record, wrapped into the package's main object by init()
//-----------------------------------------------------------------------------
struct njsVarentaDb {
    zelContext *context;
    uint32_t maxRows;
    uint32_t outFormat;
    uint32_t stmtCacheSize;
    uint32_t fetchArraySize;
    uint32_t poolMin;
    uint32_t poolMax;
    uint32_t poolMaxPerShard;
    uint32_t poolIncrement;
    uint32_t poolTimeout;
    uint32_t prefetchRows;
    uint32_t lobPrefetchSize;
    uint32_t numFetchAsBufferTypes;
    uint32_t *fetchAsBufferTypes;
    uint32_t numFetchAsStringTypes;
    uint32_t *fetchAsStringTypes;
    int32_t poolPingInterval;
    char *connectionClass;
    uint32_t connectionClassLength;
    char *edition;
    uint32_t editionLength;
    bool autoCommit;
    bool extendedMetaData;
    bool externalAuth;
    bool events;
    bool dbObjectAsPojo;
    napi_ref jsAqDeqOptionsConstructor;
    napi_ref jsAqEnqOptionsConstructor;
    napi_ref jsAqMessageConstructor;
    napi_ref jsAqQueueConstructor;
    napi_ref jsBaseDbObjectConstructor;
    napi_ref jsConnectionConstructor;
    napi_ref jsLobConstructor;
    napi_ref jsPoolConstructor;
    napi_ref jsResultSetConstructor;
    napi_ref jsKivoCollectionConstructor;
    napi_ref jsKivoDatabaseConstructor;
    napi_ref jsKivoDocCursorConstructor;
    napi_ref jsKivoDocumentConstructor;
    napi_ref jsKivoOperationConstructor;
    napi_ref jsSubscriptions;
};

//-----------------------------------------------------------------------------
// the record of a Connection: a null handle means closed
//-----------------------------------------------------------------------------
struct njsSpareVars;
struct njsConnection {
    zelConn *handle;
    njsVarentaDb *varentaDb;
    char *tag;
    uint32_t tagLength;
    bool retag;
    // column variables kept for the next query (njsSpareVars.cpp)
    njsSpareVars *spareVars;
};

//-----------------------------------------------------------------------------
// the record of a Pool: a null handle means closed (or closing)
//-----------------------------------------------------------------------------
struct njsPoolRegistry;
struct njsPool {
    zelPool *handle;
    njsVarentaDb *varentaDb;
    // the registry of the pool's environment, if it has one
    njsPoolRegistry *registry;
    uint32_t poolMin;
    uint32_t poolMax;
    uint32_t poolMaxPerShard;
    uint32_t poolIncrement;
    uint32_t poolTimeout;
    uint32_t stmtCacheSize;
    int32_t poolPingInterval;
    bool kivoMetaDataCache;
};

//-----------------------------------------------------------------------------
// the record that carries one asynchronous call from the main thread to a
// worker thread and back; it owns everything it points to unless a slot was
// moved out into a new JavaScript object
//-----------------------------------------------------------------------------
struct njsAsyncCall;
struct njsStmtCall;
struct njsKivoCall;
struct njsSubscrCall;
typedef bool (*njsAsyncWorkFunc)(njsAsyncCall *call);
typedef bool (*njsAsyncAfterWorkFunc)(njsAsyncCall *call, napi_env env,
        napi_value *result);
// puts back what a failed call took from its calling object (main thread)
typedef void (*njsAsyncFailureFunc)(njsAsyncCall *call);
// validity check of the calling object: sets varentaDb, or formats the
// class's "invalid" message into the record and returns false
typedef bool (*njsAsyncCheckFunc)(njsAsyncCall *call);

struct njsAsyncCall {
    njsVarentaDb *varentaDb;
    void *callingObj;
    bool hasDriverError;
    bool hasError;
    char error[NJS_MAX_ERROR_MSG_LEN + 1];
    zelErrorInfo errorInfo;
    // the driver's message is copied out of the worker thread's error record,
    // which the thread's next driver call overwrites
    char *errorInfoMessage;

    // operation slots: owned texts
    char *user;
    uint32_t userLength;
    char *password;
    uint32_t passwordLength;
    char *newPassword;
    uint32_t newPasswordLength;
    char *connectString;
    uint32_t connectStringLength;
    char *connectionClass;
    uint32_t connectionClassLength;
    char *edition;
    uint32_t editionLength;
    char *sessionCallback;
    uint32_t sessionCallbackLength;
    char *tag;
    uint32_t tagLength;
    char *startupPfile;
    uint32_t startupPfileLength;
    char *objectTypeName;
    uint32_t objectTypeNameLength;

    // the statement, binds and results of the members that run SQL
    njsStmtCall *stmtCall;
    // the subscription of _subscribe and _unsubscribe
    njsSubscrCall *subscrCall;

    // the slots of the document-store members
    njsKivoCall *kivoCall;

    // operation slots: driver handles, released when the call is freed
    // unless an after-work routine moved them out
    zelConn *conn;
    zelPool *pool;
    zelObjectType *objectType;

    // queues: the name given to _getQueue, the queue it made and the
    // messages of one enqueue or dequeue (numMsgProps slots of the array)
    char *queueName;
    uint32_t queueNameLength;
    zelQueue *queue;
    zelMsgProps *msgProps;
    zelMsgProps **msgPropsArray;
    uint32_t numMsgProps;
    // _getQueue was asked for a queue of JSON payloads
    bool jsonQueue;

    // operation slots: numbers and flags
    uint32_t poolMin;
    uint32_t poolMax;
    uint32_t poolMaxPerShard;
    uint32_t poolIncrement;
    uint32_t poolTimeout;
    uint32_t queueTimeout;
    int32_t poolPingInterval;
    uint32_t stmtCacheSize;
    uint32_t privilege;
    uint32_t shutdownMode;
    uint32_t startupMode;
    uint32_t closeMode;
    uint32_t reconfigureNeeded;
    uint32_t reconfigureDone;
    bool externalAuth;
    bool homogeneous;
    bool events;
    bool drop;
    bool forceClose;
    bool matchAnyTag;
    bool newSession;
    bool kivoMetaDataCache;

    // sharding keys of a new connection; text values are owned
    zelShardingKeyColumn *shardingKeyColumns;
    uint8_t numShardingKeyColumns;
    zelShardingKeyColumn *superShardingKeyColumns;
    uint8_t numSuperShardingKeyColumns;

    // two-phase commit: the transaction identifier (its two byte buffers
    // are owned) and the values of the operation
    zelXid *xid;
    uint32_t tpcFlags;
    uint32_t tpcTimeout;
    bool tpcOnePhase;
    bool tpcCommitNeeded;

    napi_ref jsBufferRef;
    napi_ref jsCallingObjRef;
    napi_ref jsSubscriptionRef;
    napi_value jsCallingObj;
    napi_value jsIsDateMethod;
    napi_value jsDateConstructor;
    napi_value jsLobConstructor;
    napi_value jsResultSetConstructor;
    napi_value jsBaseDbObjectConstructor;
    napi_value jsCallingObjValue;
    napi_async_work asyncWork;
    njsAsyncWorkFunc workRoutine;
    njsAsyncAfterWorkFunc afterWorkRoutine;
    njsAsyncFailureFunc failureRoutine;
    napi_deferred deferred;
};

//-----------------------------------------------------------------------------
// one option of an options object read by njsUtils_getOptions(): its name
// and the slot of the call record it is read into, whose type (boolean,
// unsigned, signed or string with its length) is the option's type
//-----------------------------------------------------------------------------
struct njsOptionSpec {
    const char *name;
    bool njsAsyncCall::*boolSlot;
    uint32_t njsAsyncCall::*unsignedSlot;
    int32_t njsAsyncCall::*signedSlot;
    char *njsAsyncCall::*stringSlot;
    uint32_t njsAsyncCall::*stringLengthSlot;
};

#define NJS_BOOL_OPTION(name, field)                                          \
    { name, &njsAsyncCall::field, nullptr, nullptr, nullptr, nullptr }
#define NJS_UNSIGNED_OPTION(name, field)                                      \
    { name, nullptr, &njsAsyncCall::field, nullptr, nullptr, nullptr }
#define NJS_SIGNED_OPTION(name, field)                                        \
    { name, nullptr, nullptr, &njsAsyncCall::field, nullptr, nullptr }
#define NJS_STRING_OPTION(name, field)                                        \
    { name, nullptr, nullptr, nullptr, &njsAsyncCall::field,                 \
      &njsAsyncCall::field##Length }

//-----------------------------------------------------------------------------
// njsModule
//-----------------------------------------------------------------------------
bool njsModule_defineClass(njsVarentaDb *varentaDb, napi_env env,
        napi_value mainObj, const njsClassSpec *classSpec, napi_ref *ref);
bool njsClassSpec_newInstance(napi_env env, const njsClassSpec *classSpec,
        napi_ref constructorRef, napi_value *instance, void **record);
bool njsClassSpec_wrap(napi_env env, const njsClassSpec *classSpec,
        napi_value object, void *record);
bool njsClassSpec_unwrap(napi_env env, const njsClassSpec *classSpec,
        napi_value object, void **record);
bool njsMember_readArgs(napi_env env, napi_callback_info info,
        const njsClassSpec *classSpec, size_t numArgs, napi_value *args,
        napi_value *thisArg, void **record);

//-----------------------------------------------------------------------------
// njsErrors
//-----------------------------------------------------------------------------
bool njsError_format(char *buffer, int errNum, ...);
bool njsError_formatVa(char *buffer, int errNum, va_list args);
bool njsError_throw(napi_env env, int errNum, ...);
bool njsError_create(napi_env env, const zelErrorInfo *info,
        const char *message, napi_value *error);
bool njsError_throwDriver(napi_env env, njsVarentaDb *varentaDb);
bool njsError_throwLastNodeApi(napi_env env);

//-----------------------------------------------------------------------------
// njsAsyncCall
//-----------------------------------------------------------------------------
bool njsAsyncCall_create(napi_env env, napi_callback_info info,
        const njsClassSpec *classSpec, size_t numArgs,
        njsAsyncCheckFunc check, napi_value *args, njsAsyncCall **call);
bool njsAsyncCall_queue(njsAsyncCall *call, napi_env env,
        const char *resourceName, njsAsyncWorkFunc workRoutine,
        njsAsyncAfterWorkFunc afterWorkRoutine, napi_value *promise);
napi_value njsAsyncCall_finishArgs(njsAsyncCall *call, napi_env env,
        bool argsOk, const char *resourceName, njsAsyncWorkFunc workRoutine,
        njsAsyncAfterWorkFunc afterWorkRoutine);
bool njsAsyncCall_setError(njsAsyncCall *call, int errNum, ...);
bool njsAsyncCall_setErrorDriver(njsAsyncCall *call);
bool njsAsyncCall_setErrorInfo(njsAsyncCall *call, const zelErrorInfo *info);
bool njsAsyncCall_reportError(njsAsyncCall *call, napi_env env);
bool njsAsyncCall_getJsValues(njsAsyncCall *call, napi_env env);
void njsAsyncCall_free(njsAsyncCall *call, napi_env env);
void njsKivoCall_free(njsKivoCall *kivoCall);
void njsSubscrCall_free(njsSubscrCall *subscrCall, napi_env env);

//-----------------------------------------------------------------------------
// njsUtils
//-----------------------------------------------------------------------------
void njsUtils_freeString(char **value, uint32_t *valueLength);
bool njsUtils_copyStringFromJS(napi_env env, napi_value value, char **result,
        uint32_t *resultLength);
bool njsUtils_copyString(napi_env env, const char *source,
        uint32_t sourceLength, char **result, uint32_t *resultLength);
bool njsUtils_checkArgType(napi_env env, napi_value *args, int index,
        napi_valuetype expectedType);
bool njsUtils_getStringArg(napi_env env, napi_value *args, int index,
        char **result, uint32_t *resultLength);
bool njsUtils_getUnsignedIntArg(napi_env env, napi_value *args, int index,
        uint32_t *result);
bool njsUtils_validatePropType(napi_env env, napi_value value,
        napi_valuetype expectedType, const char *name);
bool njsUtils_getUnsignedIntProp(napi_env env, napi_value value,
        const char *name, uint32_t *result);
bool njsUtils_getSignedIntProp(napi_env env, napi_value value,
        const char *name, int32_t *result);
bool njsUtils_setPropUnsignedIntArray(napi_env env, napi_value value,
        const char *name, const uint32_t *allowed, uint32_t *numElements,
        uint32_t **elements);
bool njsUtils_getBoolOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name, bool *result,
        bool *found);
bool njsUtils_getUnsignedIntOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name, uint32_t *result,
        bool *found);
bool njsUtils_getSignedIntOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name, int32_t *result,
        bool *found);
bool njsUtils_getStringOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name, char **result,
        uint32_t *resultLength, bool *found);
bool njsUtils_getStringOrBufferOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name, char **result,
        uint32_t *resultLength);
bool njsUtils_getStringListOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name,
        uint32_t *numStrings, char ***strings, uint32_t **stringLengths);
bool njsUtils_getOptions(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const njsOptionSpec *specs,
        size_t numSpecs);
template <size_t numSpecs>
bool njsUtils_getOptions(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex,
        const njsOptionSpec (&specs)[numSpecs])
{
    return njsUtils_getOptions(env, call, options, argIndex, specs,
            numSpecs);
}
bool njsUtils_getEitherStringOption(napi_env env, njsAsyncCall *call,
        napi_value options, const char *name, const char *otherName,
        int errNum, char **result, uint32_t *resultLength);
bool njsUtils_getCredentialOptions(napi_env env, njsAsyncCall *call,
        napi_value options);
bool njsUtils_getShardingKeyOption(napi_env env, njsAsyncCall *call,
        napi_value options, int argIndex, const char *name,
        zelShardingKeyColumn **columns, uint8_t *numColumns);
void njsUtils_freeShardingKey(zelShardingKeyColumn **columns,
        uint8_t *numColumns);
bool njsUtils_getXid(napi_env env, njsAsyncCall *call, napi_value value,
        int argIndex, zelXid **xid);
void njsUtils_freeXid(zelXid **xid);
bool njsUtils_isDate(napi_env env, njsAsyncCall *call, napi_value value,
        bool *isDate);
bool njsUtils_getOwnPropertyNames(napi_env env, napi_value value,
        napi_value *names);
bool njsUtils_addTypeProperties(napi_env env, napi_value target,
        const char *baseName, uint32_t dbTypeNum, const char *objectTypeName,
        uint32_t objectTypeNameLength, napi_value objectClass);
bool njsUtils_createNull(napi_env env, napi_value *result);
bool njsUtils_createDate(napi_env env, njsAsyncCall *call, double value,
        napi_value *result);
bool njsUtils_createBool(napi_env env, bool value, napi_value *result);
bool njsUtils_createInt(napi_env env, int32_t value, napi_value *result);
bool njsUtils_createUnsignedInt(napi_env env, uint32_t value,
        napi_value *result);
bool njsUtils_createString(napi_env env, const char *value,
        uint32_t valueLength, napi_value *result);
bool njsUtils_createVersionString(napi_env env,
        const zelVersionInfo *versionInfo, napi_value *result);
bool njsUtils_createUnsignedIntArray(napi_env env, uint32_t numElements,
        const uint32_t *elements, napi_value *result);

//-----------------------------------------------------------------------------
// njsVarentaDb
//-----------------------------------------------------------------------------
extern const njsClassSpec njsClassDefVarentaDb;
void njsVarentaDb_setDefaults(njsVarentaDb *varentaDb);
void njsVarentaDb_finalize(napi_env env, void *record, void *hint);
bool njsVarentaDb_checkCall(njsAsyncCall *call);
bool njsVarentaDb_initClient(njsVarentaDb *varentaDb, napi_env env,
        njsAsyncCall *call, const zelContextCreateParams *params);

//-----------------------------------------------------------------------------
// njsConnection and njsPool
//-----------------------------------------------------------------------------
extern const njsClassSpec njsClassDefConnection;
extern const njsClassSpec njsClassDefPool;
bool njsConnection_newFromCall(njsAsyncCall *call, napi_env env,
        napi_value *result);
bool njsPool_newFromCall(njsAsyncCall *call, napi_env env, napi_value *result);

//-----------------------------------------------------------------------------
// njsPoolRegistry
//-----------------------------------------------------------------------------
bool njsPoolRegistry_create(napi_env env);
bool njsPoolRegistry_add(napi_env env, njsPool *pool);
void njsPoolRegistry_remove(napi_env env, njsPool *pool);
void njsPoolRegistry_beginWait(njsPool *pool);
void njsPoolRegistry_endWait(njsPool *pool);

#endif
