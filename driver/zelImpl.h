// zelImpl.h - declarations shared by the driver's own modules: trace levels,
// error records and the catalogue, handles, memory, the client library's
// symbol table and call wrappers, global state, environments.
#ifndef ZEL_IMPL_H
#define ZEL_IMPL_H

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

#include "vxl.h"
#include "zel.h"
#include "zelCallGate.h"

#if defined(__GNUC__)
#define ZEL_PRINTF_FORMAT(formatIndex, firstArgIndex) \
    __attribute__((format(printf, formatIndex, firstArgIndex)))
#else
#define ZEL_PRINTF_FORMAT(formatIndex, firstArgIndex)
#endif

// help page quoted when the client library cannot be found and the caller
// names none of its own
#define ZEL_DEFAULT_LOAD_ERROR_URL \
    "https://varentadb.dev/zelkit/doc/installation.html"

// the bit width of this build, quoted when the client library is not found
#define ZEL_BUILD_BITS "64"

struct zelEnv;
struct zelHandlePool;

//-----------------------------------------------------------------------------
// tracing (zelTrace.cpp)
//-----------------------------------------------------------------------------
#define ZEL_TRACE_LEVEL_UNREPORTED_ERRORS 0x0001u
#define ZEL_TRACE_LEVEL_REFS 0x0002u
#define ZEL_TRACE_LEVEL_FNS 0x0004u
#define ZEL_TRACE_LEVEL_ERRORS 0x0008u
#define ZEL_TRACE_LEVEL_SQL 0x0010u
#define ZEL_TRACE_LEVEL_MEM 0x0020u
#define ZEL_TRACE_LEVEL_LOAD_LIB 0x0040u

#define ZEL_TRACE_PREFIX_SIZE 64
#define ZEL_TRACE_DEFAULT_PREFIX "ZELK [%i] %d %t: "

// the trace level bit set; set once by the module-load step
extern unsigned long zelTraceLevel;

// Writes one trace message: the expanded prefix, then the message.
void zelTrace(const char *format, ...) ZEL_PRINTF_FORMAT(1, 2);

// Takes the trace level and prefix from their setting texts (either may be
// null, meaning unset).
void zelTrace_configure(const char *levelText, const char *prefixText);

// Expands the trace prefix for a message of the given format length into
// buffer (at least ZEL_TRACE_EXPANSION_SIZE bytes).
#define ZEL_TRACE_EXPANSION_SIZE 512
void zelTrace_expandPrefix(size_t formatLength, char *buffer);

//-----------------------------------------------------------------------------
// the driver's message catalogue (zelErrorCatalogue.cpp); only these numbers
// exist, so a number without a message cannot be recorded
//-----------------------------------------------------------------------------
enum zelErrorNum {
    ZEL_ERR_NONE = 0,
    ZEL_ERR_NO_ERROR = 1000,
    ZEL_ERR_NO_MEMORY = 1001,
    ZEL_ERR_INVALID_HANDLE = 1002,
    ZEL_ERR_ERROR_HANDLE_NOT_INITIALIZED = 1003,
    ZEL_ERR_GET_ERROR_FAILED = 1004,
    ZEL_ERR_CREATE_ENV = 1005,
    ZEL_ERR_CONVERT_TEXT = 1006,
    ZEL_ERR_QUERY_NOT_EXECUTED = 1007,
    ZEL_ERR_UNSUPPORTED_DATA_TYPE = 1008,
    ZEL_ERR_INVALID_ARRAY_POSITION = 1009,
    ZEL_ERR_NOT_CONNECTED = 1010,
    ZEL_ERR_CONN_NOT_FROM_POOL = 1011,
    ZEL_ERR_PROXY_WITH_HOMOGENEOUS_POOL = 1012,
    ZEL_ERR_NOT_SUPPORTED = 1013,
    ZEL_ERR_CONVERSION_NOT_IMPLEMENTED = 1014,
    ZEL_ERR_ARRAY_SIZE_TOO_LARGE = 1015,
    ZEL_ERR_INVALID_DATE = 1016,
    ZEL_ERR_VALUE_IS_NULL = 1017,
    ZEL_ERR_ARRAY_SIZE_TOO_SMALL = 1018,
    ZEL_ERR_BUFFER_SIZE_TOO_SMALL = 1019,
    ZEL_ERR_INTERFACE_VERSION = 1020,
    ZEL_ERR_INVALID_VARENTA_TYPE = 1021,
    ZEL_ERR_ATTR_NOT_IN_TYPE = 1022,
    ZEL_ERR_NOT_COLLECTION = 1023,
    ZEL_ERR_NO_ELEMENT_AT_INDEX = 1024,
    ZEL_ERR_NO_OBJECT_TYPE = 1025,
    ZEL_ERR_INVALID_CHARSET = 1026,
    ZEL_ERR_SCROLL_OUT_OF_RESULT_SET = 1027,
    ZEL_ERR_INVALID_QUERY_POSITION = 1028,
    ZEL_ERR_NO_ROW_FETCHED = 1029,
    ZEL_ERR_THREAD_LOCAL_STORAGE = 1030,
    ZEL_ERR_ARRAY_SIZE_ZERO = 1031,
    ZEL_ERR_CREDENTIALS_WITH_EXTERNAL_AUTH = 1032,
    ZEL_ERR_GET_ROW_OFFSET = 1033,
    ZEL_ERR_CLOSE_EXTERNAL_CONN = 1034,
    ZEL_ERR_TRANSACTION_ID_TOO_LARGE = 1035,
    ZEL_ERR_BRANCH_ID_TOO_LARGE = 1036,
    ZEL_ERR_COLUMN_FETCH = 1037,
    ZEL_ERR_STMT_CLOSED = 1039,
    ZEL_ERR_LOB_CLOSED = 1040,
    ZEL_ERR_INVALID_CHARSET_ID = 1041,
    ZEL_ERR_INVALID_VXL_NUMBER = 1042,
    ZEL_ERR_INVALID_NUMBER = 1043,
    ZEL_ERR_NUMBER_NOT_REPRESENTABLE = 1044,
    ZEL_ERR_NUMBER_TEXT_TOO_LONG = 1045,
    ZEL_ERR_NULL_POINTER_PARAMETER = 1046,
    ZEL_ERR_LOAD_LIBRARY = 1047,
    ZEL_ERR_LOAD_SYMBOL = 1049,
    ZEL_ERR_CLIENT_TOO_OLD = 1050,
    ZEL_ERR_NLS_ENV_VAR_GET = 1052,
    ZEL_ERR_NULL_POINTER_WITH_LENGTH = 1053,
    ZEL_ERR_NAN = 1055,
    ZEL_ERR_WRONG_OBJECT_TYPE = 1056,
    ZEL_ERR_BUFFER_SIZE_TOO_LARGE = 1057,
    ZEL_ERR_EDITION_WITH_CONN_CLASS = 1058,
    ZEL_ERR_BINDS_IN_DDL = 1059,
    ZEL_ERR_SUBSCR_CLOSED = 1060,
    ZEL_ERR_EDITION_WITH_NEW_PASSWORD = 1061,
    ZEL_ERR_UNEXPECTED_VXL_RESULT = 1062,
    ZEL_ERR_EXEC_MODE_NEEDS_DML = 1063,
    ZEL_ERR_ARRAY_VAR_IN_EXECUTE_MANY = 1064,
    ZEL_ERR_EVENTS_MODE_REQUIRED = 1065,
    ZEL_ERR_DATABASE_TOO_OLD = 1066,
    ZEL_ERR_CALL_TIMEOUT = 1067,
    ZEL_ERR_KIVO_CURSOR_CLOSED = 1068,
    ZEL_ERR_PROXY_NAME_NOT_BRACKETED = 1069,
    ZEL_ERR_NO_PAYLOAD = 1070,
    ZEL_ERR_WRONG_PAYLOAD_TYPE = 1071,
    ZEL_ERR_CLIENT_UNSUPPORTED = 1072,
    ZEL_ERR_SHARDING_KEY_REQUIRED = 1073,
    ZEL_ERR_CONTEXT_NOT_CREATED = 1074,
    ZEL_ERR_OS = 1075,
    ZEL_ERR_JSON_NODE_TYPE = 1076,
    ZEL_ERR_JSON_SCALAR_TYPE = 1077,
    ZEL_ERR_JSON_NATIVE_TYPE = 1078,
    ZEL_ERR_CLIENT_NOT_DBRU = 1079,
    ZEL_ERR_CONN_CLOSED_BY_DATABASE = 1080,
    ZEL_ERR_EXTERNAL_HANDLE_WITH_POOL = 1081,
};

// The catalogue text (a printf format) of a message number.
const char *zelErrorCatalogue_text(zelErrorNum errorNum);

//-----------------------------------------------------------------------------
// error records (zelError.cpp)
//-----------------------------------------------------------------------------
#define ZEL_MAX_MESSAGE_SIZE 3072
#define ZEL_MAX_CHARSET_NAME_SIZE 100

// one per thread, plus the process-wide record used before per-thread
// storage exists and when it fails
struct zelErrorRecord {
    int32_t code;
    uint32_t offset;
    zelErrorNum errorNum;
    const char *fnName;
    const char *action;
    char encoding[ZEL_MAX_CHARSET_NAME_SIZE];
    char message[ZEL_MAX_MESSAGE_SIZE];
    uint32_t messageLength;
    int isRecoverable;
    int isWarning;
};

// one per public call: the record in use, the VXL error handle the call
// borrowed (or the global one during initialisation) and the environment of
// the main handle
struct zelErrorContext {
    zelErrorRecord *buffer;
    VXLError *handle;
    zelEnv *env;
};

// Points the context at the calling thread's record, creating it on first
// use; with a function name the record is reset for a new call.
int zelError_getThreadRecord(const char *fnName, zelErrorContext *error);

// Resets a record for a new call of the named function.
void zelError_resetRecord(zelErrorRecord *record, const char *fnName);

// Records a driver error; always returns -1.
int zelError_set(zelErrorContext *error, const char *action,
        zelErrorNum errorNum, ...);

// Reads the first error record of a VXL error or environment handle.
int zelError_fromVxl(void *handle, uint32_t handleType, uint16_t charsetId,
        const char *action, zelErrorContext *error);

// Checks a VXL result other than 0: warnings succeed, the rest fail.
int zelError_check(zelErrorContext *error, int status, const char *action);

// The same for a call on a connection's session: an error that shows the
// session is gone marks the connection dead and becomes ZEL-1080, and one
// that ends a call over its call timeout becomes ZEL-1067.
int zelError_check(zelErrorContext *error, int status, zelConn *conn,
        const char *action);

// The SQL state of a record.
const char *zelError_sqlState(const zelErrorRecord *record);

// Describes a record in an information record (offset only when asked).
void zelError_fillInfo(const zelErrorRecord *record, zelErrorInfo *info,
        bool withOffset);

// A missing pointer parameter: ZEL-1046. ZEL_PARAMETER gives the name and
// the action text.
#define ZEL_PARAMETER(name) #name, "check parameter " #name
int zelError_checkNotNull(zelErrorContext *error, const void *value,
        const char *name, const char *action);

// A text parameter missing while its length is not 0: ZEL-1053. Name and
// action as with ZEL_PARAMETER.
int zelError_checkText(zelErrorContext *error, const void *text,
        uint32_t length, const char *name, const char *action);

// Database messages come in the character set of the call's environment:
// its name goes into the record and its id is returned.
uint16_t zelErrorContext_useEnvEncoding(zelErrorContext *error);

// Makes the context use an environment, returning a VXL error handle it
// borrowed from another environment first.
void zelErrorContext_setEnv(zelErrorContext *error, zelEnv *env);

// Gives the context a VXL error handle from its environment's pool when it
// has none yet.
int zelErrorContext_ensureHandle(zelErrorContext *error);

// Returns a borrowed VXL error handle to its environment's pool.
void zelErrorContext_releaseHandle(zelErrorContext *error);

//-----------------------------------------------------------------------------
// memory (zelMemory.cpp)
//-----------------------------------------------------------------------------

// Allocates memory (zeroed when asked), traced at memory level; a failure
// records ZEL-1001 with the action text.
int zelMemory_alloc(size_t size, bool zeroed, const char *action,
        void **ptr, zelErrorContext *error);

// Frees memory from zelMemory_alloc, traced at memory level; null is fine.
void zelMemory_free(void *ptr);

// Replaces an array of handle slots by a zeroed one of newNumSlots slots
// that starts with the old numSlots ones (none at first); on failure the
// old array stays.
int zelMemory_growSlots(void ***slots, uint32_t numSlots, uint32_t newNumSlots,
        const char *action, zelErrorContext *error);

// Allocates and value-initialises an object of a type with C++ members.
template <typename T>
int zelMemory_new(const char *action, T **object, zelErrorContext *error)
{
    void *memory;

    if (zelMemory_alloc(sizeof(T), true, action, &memory, error) < 0)
        return -1;
    *object = new (memory) T();
    return 0;
}

// Destroys and frees an object from zelMemory_new; null is fine.
template <typename T>
void zelMemory_delete(T *object)
{
    if (object) {
        object->~T();
        zelMemory_free(object);
    }
}

// The memory callbacks handed to VXL when memory tracing is on.
void *zelMemory_vxlAlloc(void *context, size_t size);
void *zelMemory_vxlRealloc(void *context, void *memory, size_t size);
void zelMemory_vxlFree(void *context, void *memory);

// A buffer owned by its holder: it grows by replacement (a buffer too small
// for what is needed is freed and one of exactly the needed size takes its
// place) and frees itself.
class zelBuffer {
public:
    zelBuffer() = default;
    zelBuffer(const zelBuffer &) = delete;
    zelBuffer &operator=(const zelBuffer &) = delete;
    ~zelBuffer() { zelMemory_free(ptr); }

    // Makes the buffer hold at least size bytes.
    int ensure(size_t size, const char *action, zelErrorContext *error);

    // Copies a text and its terminator into the buffer.
    int assign(const char *text, const char *action, zelErrorContext *error);

    char *ptr = nullptr;
    size_t size = 0;
};

//-----------------------------------------------------------------------------
// the client library: loading, symbol table (zelLibrary.cpp)
//-----------------------------------------------------------------------------

// Every VXL function the driver calls, by its own name.
#define ZEL_VXL_FUNCTIONS(X) \
    X(VXLAttrGet) \
    X(VXLAttrSet) \
    X(VXLBreak) \
    X(VXLClientVersion) \
    X(VXLContextGetValue) \
    X(VXLContextSetValue) \
    X(VXLDBShutdown) \
    X(VXLDBStartup) \
    X(VXLDateTimeConstruct) \
    X(VXLDateTimeGetDate) \
    X(VXLDateTimeGetTime) \
    X(VXLDateTimeGetTimeZoneOffset) \
    X(VXLDateTimeIntervalAdd) \
    X(VXLDateTimeSubtract) \
    X(VXLDescriptorAlloc) \
    X(VXLDescriptorFree) \
    X(VXLEnvNlsCreate) \
    X(VXLErrorGet) \
    X(VXLHandleAlloc) \
    X(VXLHandleFree) \
    X(VXLIntervalGetDaySecond) \
    X(VXLIntervalGetYearMonth) \
    X(VXLIntervalSetDaySecond) \
    X(VXLIntervalSetYearMonth) \
    X(VXLMemoryAlloc) \
    X(VXLMemoryFree) \
    X(VXLNlsCharSetConvert) \
    X(VXLNlsCharSetIdToName) \
    X(VXLNlsCharSetNameToId) \
    X(VXLNlsEnvironmentVariableGet) \
    X(VXLNlsNameMap) \
    X(VXLNlsNumericInfoGet) \
    X(VXLNumberFromInt) \
    X(VXLNumberFromReal) \
    X(VXLNumberToInt) \
    X(VXLNumberToReal) \
    X(VXLParamGet) \
    X(VXLPasswordChange) \
    X(VXLPing) \
    X(VXLRowidToChar) \
    X(VXLServerAttach) \
    X(VXLServerDetach) \
    X(VXLServerRelease) \
    X(VXLServerRelease2) \
    X(VXLSessionBegin) \
    X(VXLSessionEnd) \
    X(VXLSessionGet) \
    X(VXLSessionPoolCreate) \
    X(VXLSessionPoolDestroy) \
    X(VXLSessionRelease) \
    X(VXLShardingKeyColumnAdd) \
    X(VXLThreadKeyDestroy) \
    X(VXLThreadKeyGet) \
    X(VXLThreadKeyInit) \
    X(VXLThreadKeySet) \
    X(VXLThreadProcessInit) \
    X(VXLTransCommit) \
    X(VXLTransDetach) \
    X(VXLTransForget) \
    X(VXLTransPrepare) \
    X(VXLTransRollback) \
    X(VXLTransStart)

// one function-address slot: empty until the function is first needed
template <typename Fn>
struct zelVxlSlot {
    const char *name;
    std::atomic<Fn> address;
};

struct zelVxlSymbolTable {
#define ZEL_VXL_DECLARE_SLOT(name) zelVxlSlot<decltype(&::name)> name;
    ZEL_VXL_FUNCTIONS(ZEL_VXL_DECLARE_SLOT)
#undef ZEL_VXL_DECLARE_SLOT
};

extern zelVxlSymbolTable zelVxlSymbols;

// Looks a VXL function up by name in the loaded library (null: not there).
void *zelLibrary_lookup(const char *name);

// Fills an empty slot by looking its name up; ZEL-1049 when it is missing.
template <typename Fn>
int zelLibrary_bind(zelVxlSlot<Fn> &slot, Fn *fn, zelErrorContext *error)
{
    *fn = slot.address.load(std::memory_order_acquire);
    if (*fn)
        return 0;
    *fn = reinterpret_cast<Fn>(zelLibrary_lookup(slot.name));
    if (!*fn)
        return zelError_set(error, "get symbol", ZEL_ERR_LOAD_SYMBOL,
                slot.name);
    slot.address.store(*fn, std::memory_order_release);
    return 0;
}

// Finds, loads and validates the client library unless it is loaded.
int zelLibrary_load(const zelContextCreateParams *params,
        zelErrorContext *error);

// Checks a freshly loaded library and fills the client version.
int zelLibrary_validate(zelVersionInfo *versionInfo, zelErrorContext *error);

// The client version found by validation.
const zelVersionInfo *zelLibrary_getClientVersion();

//-----------------------------------------------------------------------------
// calls into the client library (zelVxl.cpp): each binds its function, takes
// a VXL error handle where the function needs one and checks the result
//-----------------------------------------------------------------------------
int zelVxl_attrGet(const void *handle, uint32_t handleType, void *value,
        uint32_t *valueLength, uint32_t attribute, const char *action,
        zelErrorContext *error);
int zelVxl_attrSet(void *handle, uint32_t handleType, const void *value,
        uint32_t valueLength, uint32_t attribute, const char *action,
        zelErrorContext *error);
int zelVxl_clientVersion(zelVersionInfo *versionInfo, zelErrorContext *error);
int zelVxl_dateTimeConstruct(VXLEnv *env, VXLDateTime *datetime,
        int16_t year, uint8_t month, uint8_t day, uint8_t hour,
        uint8_t minute, uint8_t second, uint32_t fsecond,
        const char *timeZone, size_t timeZoneLength, zelErrorContext *error);
int zelVxl_descriptorAlloc(VXLEnv *env, void **descriptor, uint32_t type,
        const char *action, zelErrorContext *error);
void zelVxl_descriptorFree(void *descriptor, uint32_t type);
int zelVxl_envNlsCreate(VXLEnv **env, uint32_t mode, uint16_t charsetId,
        uint16_t ncharsetId, zelErrorContext *error);
bool zelVxl_errorIsRecoverable(VXLError *errorHandle);
int zelVxl_errorGet(void *handle, uint32_t handleType, int32_t *code,
        char *buffer, uint32_t bufferSize, const char *action,
        zelErrorContext *error);
int zelVxl_handleAlloc(VXLEnv *env, void **handle, uint32_t type,
        const char *action, zelErrorContext *error);
void zelVxl_handleFree(void *handle, uint32_t type);
int zelVxl_nlsCharSetConvert(VXLEnv *env, uint16_t dstCharsetId, void *dst,
        size_t dstSize, uint16_t srcCharsetId, const void *src,
        size_t srcLength, size_t *resultLength, zelErrorContext *error);
// *found / *mapped tell whether VXL knew the id or name; -1 only when the
// function cannot be bound
int zelVxl_nlsCharSetIdToName(VXLEnv *env, char *buffer, size_t bufferSize,
        uint16_t id, bool *found, zelErrorContext *error);
int zelVxl_nlsCharSetNameToId(VXLEnv *env, const char *name, uint16_t *id,
        zelErrorContext *error);
int zelVxl_nlsEnvironmentVariableGet(uint16_t item, uint16_t *value,
        zelErrorContext *error);
int zelVxl_nlsNameMap(VXLEnv *env, char *buffer, size_t bufferSize,
        const char *name, uint32_t direction, bool *mapped,
        zelErrorContext *error);
int zelVxl_nlsNumericInfoGet(VXLEnv *env, int32_t *value, uint16_t item,
        zelErrorContext *error);
// the thread-key calls of error records report VXL's result unchecked
int zelVxl_threadKeyGet(VXLEnv *env, VXLError *errorHandle, VXLThreadKey *key,
        void **value);
int zelVxl_threadKeySet(VXLEnv *env, VXLError *errorHandle, VXLThreadKey *key,
        void *value);
int zelVxl_threadKeyDestroy(VXLEnv *env, VXLThreadKey **key,
        zelErrorContext *error);
int zelVxl_threadKeyInit(VXLEnv *env, VXLThreadKey **key,
        VXLThreadKeyDestructor destructor, zelErrorContext *error);
int zelVxl_threadProcessInit(zelErrorContext *error);

//-----------------------------------------------------------------------------
// global state (zelGlobal.cpp)
//-----------------------------------------------------------------------------

// Runs on every context creation: initialises the process once (library,
// global environment, error handle, thread key) and then points the error
// context at the calling thread's record.
int zelGlobal_init(const char *fnName, const zelContextCreateParams *params,
        const zelVersionInfo **versionInfo, zelErrorContext *error);

bool zelGlobal_isInitialized();
VXLEnv *zelGlobal_getEnv();
VXLError *zelGlobal_getErrorHandle();
VXLThreadKey *zelGlobal_getThreadKey();
zelErrorRecord *zelGlobal_getProcessErrorRecord();

//-----------------------------------------------------------------------------
// handles (zelHandle.cpp)
//-----------------------------------------------------------------------------
enum zelHandleTypeNum : uint32_t {
    ZEL_HTYPE_CONN = 4001,
    ZEL_HTYPE_POOL,
    ZEL_HTYPE_STMT,
    ZEL_HTYPE_VAR,
    ZEL_HTYPE_LOB,
    ZEL_HTYPE_OBJECT,
    ZEL_HTYPE_OBJECT_TYPE,
    ZEL_HTYPE_OBJECT_ATTR,
    ZEL_HTYPE_SUBSCR,
    ZEL_HTYPE_DEQ_OPTIONS,
    ZEL_HTYPE_ENQ_OPTIONS,
    ZEL_HTYPE_MSG_PROPS,
    ZEL_HTYPE_ROWID,
    ZEL_HTYPE_CONTEXT,
    ZEL_HTYPE_KIVO_COLL,
    ZEL_HTYPE_KIVO_COLL_CURSOR,
    ZEL_HTYPE_KIVO_DB,
    ZEL_HTYPE_KIVO_DOC,
    ZEL_HTYPE_KIVO_DOC_CURSOR,
    ZEL_HTYPE_QUEUE,
    ZEL_HTYPE_JSON,
};
#define ZEL_HTYPE_FIRST ZEL_HTYPE_CONN
#define ZEL_HTYPE_COUNT (ZEL_HTYPE_JSON - ZEL_HTYPE_FIRST + 1)

// one row of the handle-type table; a type whose record is not built yet
// has size 0 and cannot be allocated
struct zelHandleTypeDef {
    const char *name;
    size_t size;
    uint32_t checkInt;
    void (*free)(void *handle, zelErrorContext *error);
};

// first in every handle record
struct zelHandleHeader {
    const zelHandleTypeDef *typeDef;
    uint32_t checkInt;
    uint32_t refCount;
    zelEnv *env;
};

const zelHandleTypeDef *zelHandle_getTypeDef(zelHandleTypeNum type);

// Allocates a zeroed handle record with one reference; a handle other than
// a context given no environment gets a new, zeroed one.
int zelHandle_allocate(zelHandleTypeNum type, zelEnv *env, void **handle,
        zelErrorContext *error);

// Releases the record of a handle (free routines end with this).
void zelHandle_freeRecord(void *handle);

// The set of live handle records (zelHandleRegistry.cpp). Adding fails when
// out of memory; looking up reads nothing of the record itself.
bool zelHandleRegistry_add(const void *record);
void zelHandleRegistry_remove(const void *record);
bool zelHandleRegistry_contains(const void *record);

// Is the handle live and of the type? ZEL-1002 with the action when not.
int zelHandle_check(const void *handle, zelHandleTypeNum type,
        const char *action, zelErrorContext *error);

// Changes the reference count; at 0 the handle's free routine runs.
void zelHandle_setRefCount(void *handle, zelErrorContext *error, int delta);

// The entry check and exit step of a public function. The body runs only
// when the entry check passed; the exit step runs on every path.
class zelPublicCall {
public:
    zelPublicCall(const char *fnName, const void *handle);
    zelPublicCall(const zelPublicCall &) = delete;
    zelPublicCall &operator=(const zelPublicCall &) = delete;
    ~zelPublicCall();

    int enter(zelHandleTypeNum type);

    zelErrorContext error;
    int status = -1;

private:
    const char *fnName;
    const void *handle;
};

template <typename Body>
int zelPublicCall_run(const char *fnName, const void *handle,
        zelHandleTypeNum type, Body &&body)
{
    zelPublicCall call(fnName, handle);
    if (call.enter(type) == 0)
        call.status = body(&call.error);
    return call.status;
}

// The public add-reference (delta 1) and release (delta -1) of a handle.
inline int zelPublicCall_changeRef(const char *fnName, void *handle,
        zelHandleTypeNum type, int delta)
{
    return zelPublicCall_run(fnName, handle, type,
            [&](zelErrorContext *error) {
                zelHandle_setRefCount(handle, error, delta);
                return 0;
            });
}

//-----------------------------------------------------------------------------
// handle lists (zelHandleList.cpp) and pools of VXL error handles
// (zelHandlePool.cpp)
//-----------------------------------------------------------------------------
#define ZEL_HANDLE_SLOTS_INCREMENT 8

struct zelHandleList {
    void **handles;
    uint32_t numSlots;
    uint32_t numUsedSlots;
    uint32_t currentPos;
    std::mutex lock;
};

int zelHandleList_create(zelHandleList **list, zelErrorContext *error);
int zelHandleList_addHandle(zelHandleList *list, void *handle,
        uint32_t *slot, zelErrorContext *error);
void zelHandleList_removeHandle(zelHandleList *list, uint32_t slot);
void zelHandleList_free(zelHandleList *list);

// An environment's released error handles are spread over lanes: each lane
// is a first-in first-out ring with a lock of its own, on cache lines of its
// own, and a thread gives back to and borrows from its own lane first, so
// that calls on many threads into one environment meet no common lock. A
// new handle is made only after every lane, all locked at once, was found
// empty: an environment never has more handles than calls that overlapped.
#define ZEL_HANDLE_POOL_LANES 16

struct zelHandlePoolLane {
    std::mutex lock;
    uint32_t acquirePos;
    uint32_t releasePos;
};

// Lanes 128 bytes apart never share a cache line, however the pool is
// aligned.
struct zelHandlePoolPaddedLane : zelHandlePoolLane {
    char padding[128 - sizeof(zelHandlePoolLane)];
};

// Unused slots after each ring, so that no two rings share a cache line.
#define ZEL_HANDLE_POOL_RING_GAP 8

struct zelHandlePool {
    void **handles;         // one ring of numSlots slots per lane, in order,
                            // each followed by the gap
    uint32_t numSlots;      // slots of each ring (room for every handle made)
    uint32_t numUsedSlots;  // error handles made for this environment
    // handles, numSlots and numUsedSlots change only with every lane locked
    zelHandlePoolPaddedLane lanes[ZEL_HANDLE_POOL_LANES];
};

int zelHandlePool_create(zelHandlePool **pool, zelErrorContext *error);
int zelHandlePool_acquire(zelErrorContext *error);
void zelHandlePool_release(zelHandlePool *pool, void *handle);
void zelHandlePool_free(zelHandlePool *pool);

//-----------------------------------------------------------------------------
// contexts (zelContext.cpp)
//-----------------------------------------------------------------------------
struct zelContext {
    zelHandleHeader header;
    char *defaultEncoding;
    char *defaultDriverName;
    const zelVersionInfo *versionInfo;
    uint8_t interfaceMinorVersion;
};

void zelContext_free(void *handle, zelErrorContext *error);

// The defaults of the create-parameter records.
void zelContext_defaultCommonCreateParams(const zelContext *context,
        zelCommonCreateParams *params);
void zelContext_defaultPoolCreateParams(zelPoolCreateParams *params);

// The common parameters a connection or pool uses: the caller's record, or
// the defaults when it gives none.
void zelContext_useCommonCreateParams(const zelContext *context,
        const zelCommonCreateParams *given, zelCommonCreateParams *params);

//-----------------------------------------------------------------------------
// environments (zelEnv.cpp) and character sets (zelCharset.cpp)
//-----------------------------------------------------------------------------
#define ZEL_CHARSET_ID_ASCII 1
#define ZEL_CHARSET_ID_UTF8 873
#define ZEL_CHARSET_ID_UTF16 1000
#define ZEL_CHARSET_NAME_ASCII "ASCII"
#define ZEL_CHARSET_NAME_UTF8 "UTF-8"
#define ZEL_CHARSET_NAME_UTF16 "UTF-16"

struct zelEnv {
    const zelContext *context;
    VXLEnv *handle;
    std::mutex mutex;   // used only when threaded
    char encoding[ZEL_MAX_CHARSET_NAME_SIZE];
    uint32_t maxBytesPerCharacter;
    uint16_t charsetId;
    char nencoding[ZEL_MAX_CHARSET_NAME_SIZE];
    uint32_t nmaxBytesPerCharacter;
    uint16_t ncharsetId;
    zelHandlePool *errorHandles;
    const zelVersionInfo *versionInfo;
    std::atomic<void *> baseDate;
    std::atomic<void *> baseDateTz;
    std::atomic<void *> baseDateLtz;
    bool threaded;
    bool events;
    bool externalHandle;
};

int zelEnv_allocate(zelEnv **env, zelErrorContext *error);
int zelEnv_init(zelEnv *env, const zelContext *context,
        const zelCommonCreateParams *params, VXLEnv *externalHandle,
        uint32_t createMode, zelErrorContext *error);
void zelEnv_free(zelEnv *env, zelErrorContext *error);

// The descriptor of 1970-01-01 00:00:00 +00:00 for a timestamp type
// (2012, 2013 or 2014), made on first use and kept by the environment.
int zelEnv_getBaseDate(zelEnv *env, uint32_t dbTypeNum, void **descriptor,
        zelErrorContext *error);

// Creates a VXL environment (with the traced memory callbacks when memory
// tracing is on); shared by environments and global initialisation.
int zelEnv_createVxlEnv(VXLEnv **handle, uint32_t mode, uint16_t charsetId,
        uint16_t ncharsetId, zelErrorContext *error);

int zelCharset_getIdFromName(const char *name, uint16_t *id,
        zelErrorContext *error);
int zelCharset_getNames(zelEnv *env, uint32_t attribute, uint16_t *id,
        char *name, zelErrorContext *error);

//-----------------------------------------------------------------------------
// connections (zelConn*.cpp), session pools (zelPool*.cpp) and two-phase
// commit (zelTpc.cpp)
//-----------------------------------------------------------------------------
struct zelConn {
    zelHandleHeader header;
    zelPool *pool;                  // holds a reference
    VXLSvcCtx *handle;              // none once closed
    VXLServer *serverHandle;
    VXLSession *sessionHandle;
    VXLShardingKey *shardingKey;
    VXLShardingKey *superShardingKey;
    VXLTrans *transactionHandle;
    char *releaseString;            // kept for clients older than 20.3
    uint32_t releaseStringLength;
    zelVersionInfo versionInfo;     // of the server; major 0 until fetched
    uint32_t commitMode;            // of the next commit
    uint16_t charsetId;             // of the server
    zelHandleList *openStmts;
    zelHandleList *openLobs;
    zelHandleList *objects;
    bool externalHandle;
    bool standalone;
    bool creating;
    // a call on another thread may find the session ended
    std::atomic<bool> deadSession;
    // the calls on the session pass through it; shut while a close runs and
    // for good once one succeeded, so the handles above change only while
    // no other call is inside
    zelCallGate calls;
};

struct zelPool {
    zelHandleHeader header;
    VXLSessionPool *handle;         // none once closed; changes only while
                                    // no other call is inside the gate
    const char *name;               // owned by VXL; the connect string of
    uint32_t nameLength;            // every acquisition
    std::atomic<uint32_t> stmtCacheSize;    // set while acquisitions run
    std::atomic<int32_t> pingInterval;
    int32_t pingTimeout;
    bool homogeneous;
    bool externalAuth;
    // acquisitions, settings and counts pass through it; a close shuts it
    zelCallGate calls;
};

inline bool zelConn_isDead(const zelConn *conn)
{
    return conn->deadSession.load();
}

inline void zelConn_markDead(zelConn *conn, bool dead = true)
{
    conn->deadSession.store(dead);
}

// Is the pool open? Its connections ask while the pool may be closing.
inline bool zelPool_isOpen(const zelPool *pool)
{
    return !pool->calls.isShut();
}

void zelConn_free(void *handle, zelErrorContext *error);
void zelPool_free(void *handle, zelErrorContext *error);

// ZEL-1010 unless the call got past the connection's gate (no close runs
// or succeeded), the connection has its session, is not dead, and its pool
// (when it has one) is open.
int zelConn_checkConnected(const zelConn *conn, const zelCallPass &pass,
        zelErrorContext *error);

// A call on a pooled connection that failed once the pool was closed lost
// the race against that close (a forced close takes the sessions in use
// away from under their calls): it fails as not connected, ZEL-1010.
int zelConn_checkFailure(const zelConn *conn, zelErrorContext *error);

// The pattern of the connection functions: the entry check, then the
// connected check, then the body, which runs inside the connection's gate.
template <typename Body>
int zelConn_run(const char *fnName, zelConn *conn, Body &&body)
{
    return zelPublicCall_run(fnName, conn, ZEL_HTYPE_CONN,
            [&](zelErrorContext *error) {
                zelCallPass pass(conn->calls);
                if (zelConn_checkConnected(conn, pass, error) < 0)
                    return -1;
                if (body(error) < 0)
                    return zelConn_checkFailure(conn, error);
                return 0;
            });
}

// Makes conn->versionInfo hold the server's version.
int zelConn_fetchServerVersion(zelConn *conn, zelErrorContext *error);

// The one call-and-check path of VXL functions that report on an error
// handle: bind the function, borrow the call's error handle, call, check
// the result (with the connection, when the call is on its session: see
// zelError_check).
template <typename Fn, typename Call>
int zelVxl_callOnConn(zelVxlSlot<Fn> &slot, const char *action,
        zelConn *conn, zelErrorContext *error, Call &&call)
{
    Fn fn;
    if (zelLibrary_bind(slot, &fn, error) < 0 ||
            zelErrorContext_ensureHandle(error) < 0)
        return -1;
    int status = call(fn, error->handle);
    return (status == VXL_SUCCESS) ? 0 :
            zelError_check(error, status, conn, action);
}

// the client library calls of connections, pools and transactions
// (zelConnVxl.cpp); those given a connection call on its service context
// and check their results with it
// a text attribute; no data (100) reads as empty text
int zelVxl_attrGetText(const void *handle, uint32_t handleType,
        uint32_t attribute, const char **value, uint32_t *valueLength,
        const char *action, zelErrorContext *error);
int zelVxl_breakExecution(zelConn *conn, zelErrorContext *error);
int zelVxl_contextGetValue(zelConn *conn, const char *key, void **value,
        zelErrorContext *error);
int zelVxl_contextSetValue(VXLSession *session, const char *key,
        void *value, zelErrorContext *error);
int zelVxl_dbShutdown(VXLSvcCtx *svc, uint32_t mode, zelErrorContext *error);
int zelVxl_dbStartup(VXLSvcCtx *svc, VXLAdmin *admin, uint32_t flags,
        zelErrorContext *error);
int zelVxl_memoryAlloc(VXLSession *session, void **memory, uint32_t size,
        zelErrorContext *error);
void zelVxl_memoryFree(VXLSession *session, void *memory,
        zelErrorContext *error);
int zelVxl_paramGet(const void *handle, uint32_t handleType, void **param,
        uint32_t position, const char *action, zelErrorContext *error);
int zelVxl_passwordChange(VXLSvcCtx *svc, zelConn *conn, const char *userName,
        uint32_t userNameLength, const char *oldPassword,
        uint32_t oldPasswordLength, const char *newPassword,
        uint32_t newPasswordLength, uint32_t mode, zelErrorContext *error);
int zelVxl_ping(zelConn *conn, zelErrorContext *error);
int zelVxl_serverAttach(VXLServer *server, const char *connectString,
        uint32_t connectStringLength, zelErrorContext *error);
int zelVxl_serverDetach(VXLServer *server, zelErrorContext *error);
// with no buffer only the number is asked for
int zelVxl_serverRelease(zelConn *conn, char *buffer, uint32_t bufferSize,
        uint32_t *version, zelErrorContext *error);
int zelVxl_sessionBegin(VXLSvcCtx *svc, VXLSession *session,
        uint32_t credentials, uint32_t mode, zelErrorContext *error);
int zelVxl_sessionEnd(VXLSvcCtx *svc, VXLSession *session,
        zelErrorContext *error);
int zelVxl_sessionGet(VXLEnv *env, VXLSvcCtx **svc, VXLSession *authInfo,
        const char *connectString, uint32_t connectStringLength,
        const char *tag, uint32_t tagLength, const char **outTag,
        uint32_t *outTagLength, int32_t *outTagFound, uint32_t mode,
        zelErrorContext *error);
int zelVxl_sessionPoolCreate(VXLEnv *env, VXLSessionPool *pool,
        const char **poolName, uint32_t *poolNameLength,
        const char *connectString, uint32_t connectStringLength,
        uint32_t minSessions, uint32_t maxSessions, uint32_t sessionIncrement,
        const char *userName, uint32_t userNameLength, const char *password,
        uint32_t passwordLength, uint32_t mode, zelErrorContext *error);
int zelVxl_sessionPoolDestroy(VXLSessionPool *pool, uint32_t mode,
        zelErrorContext *error);
int zelVxl_sessionRelease(VXLSvcCtx *svc, const char *tag,
        uint32_t tagLength, uint32_t mode, zelErrorContext *error);
int zelVxl_shardingKeyColumnAdd(VXLShardingKey *shardingKey,
        const void *value, uint32_t valueLength, uint16_t typeCode,
        zelErrorContext *error);
int zelVxl_transCommit(zelConn *conn, uint32_t flags, zelErrorContext *error);
int zelVxl_transDetach(zelConn *conn, uint32_t flags, zelErrorContext *error);
int zelVxl_transForget(zelConn *conn, zelErrorContext *error);
// *commitNeeded is false when the transaction was read-only
int zelVxl_transPrepare(zelConn *conn, bool *commitNeeded,
        zelErrorContext *error);
int zelVxl_transRollback(zelConn *conn, zelErrorContext *error);
int zelVxl_transStart(zelConn *conn, uint32_t transactionTimeout,
        uint32_t flags, zelErrorContext *error);

//-----------------------------------------------------------------------------
// version checks (zelVersion.cpp)
//-----------------------------------------------------------------------------
int zelVersion_checkClient(const zelVersionInfo *versionInfo,
        int minimumMajor, int minimumMinor, zelErrorContext *error);
int zelVersion_checkClientDbru(const zelVersionInfo *versionInfo,
        zelErrorContext *error);
int zelVersion_checkDatabase(zelConn *conn, int minimumMajor,
        int minimumMinor, zelErrorContext *error);

// Is the version major.minor or later?
bool zelVersion_isAtLeast(const zelVersionInfo *versionInfo,
        int minimumMajor, int minimumMinor);

// Computes fullVersion from the five numbers.
void zelVersion_setFullVersion(zelVersionInfo *versionInfo);

//-----------------------------------------------------------------------------
// values: the type catalogue (zelConvertCatalogue.cpp), numbers as decimal
// text (zelConvertDecimal.cpp), numbers, date-times and intervals through
// the client library (zelConvertNumber.cpp, zelConvertDateTime.cpp,
// zelConvertInterval.cpp, with their VXL calls in zelConvertVxl.cpp), and
// rowids (zelRowid.cpp)
//-----------------------------------------------------------------------------
#define ZEL_CHARSET_FORM_IMPLICIT 1
#define ZEL_CHARSET_FORM_NCHAR 2

// the longest decimal text a number is scanned from or written as, in
// characters (single bytes, or 16-bit units in UTF-16 environments)
#define ZEL_NUMBER_AS_TEXT_CHARS 172

// Writes single-byte text as UTF-16 units in the machine's byte order into
// wide, which has room for 2 * length bytes (zelConvertUtf16.cpp).
void zelConvert_widenToUtf16(const char *text, size_t length, char *wide);

// one row of the type catalogue: the fixed properties of a database type
struct zelDbType {
    uint32_t num;
    uint32_t defaultNativeType;
    uint16_t vxlTypeCode;       // passed to VXL when binding or defining
    uint8_t charsetForm;
    uint32_t sizeInBytes;       // per buffer element; 0: the caller gives it
    uint32_t isCharacterData;   // sizes are also measured in characters
    uint32_t canBeInArray;
    uint32_t holdsHandles;      // elements are handles renewed before every
                                // further fetch
};

// The catalogue row of a database type; ZEL-1021 when there is none.
int zelDbType_getByNum(uint32_t num, const zelDbType **dbType,
        zelErrorContext *error);

// Numbers from and to decimal text in the environment's character set.
// The text of numberToText goes into text->ptr, whose room text->length
// gives; on success text->length is the text's length in bytes.
int zelConvert_textToNumber(const zelBytes *text, const zelEnv *env,
        VXLNumber *number, zelErrorContext *error);
int zelConvert_numberToText(const VXLNumber *number, const zelEnv *env,
        zelBytes *text, zelErrorContext *error);

// Numbers from and to 64-bit integers (value->asInt64 when signed,
// value->asUint64 otherwise) and doubles.
int zelConvert_numberToInt(const VXLNumber *number, bool isSigned,
        zelDataValue *value, zelErrorContext *error);
int zelConvert_intToNumber(const zelDataValue *value, bool isSigned,
        VXLNumber *number, zelErrorContext *error);
int zelConvert_numberToDouble(const VXLNumber *number, double *value,
        zelErrorContext *error);
int zelConvert_doubleToNumber(double value, VXLNumber *number,
        zelErrorContext *error);

// Date-time values as milliseconds since 1970-01-01 00:00:00 UTC, through
// the environment's base dates. dbTypeNum names the descriptor's kind
// (TIMESTAMP, TIMESTAMP WITH TIME ZONE or WITH LOCAL TIME ZONE).
int zelConvert_timestampToMs(const VXLDateTime *descriptor,
        uint32_t dbTypeNum, zelEnv *env, double *ms, zelErrorContext *error);
int zelConvert_msToTimestamp(double ms, uint32_t dbTypeNum, zelEnv *env,
        VXLDateTime *descriptor, zelErrorContext *error);
int zelConvert_dateToMs(const VXLDate *date, zelEnv *env, double *ms,
        zelErrorContext *error);
int zelConvert_msToDate(double ms, zelEnv *env, VXLDate *date,
        zelErrorContext *error);

// Date-time values as zelTimestamp records; withTimeZone for the two kinds
// that carry a time zone.
int zelConvert_timestampFromVxl(const VXLDateTime *descriptor,
        bool withTimeZone, const zelEnv *env, zelTimestamp *timestamp,
        zelErrorContext *error);
int zelConvert_timestampToVxl(const zelTimestamp *timestamp,
        bool withTimeZone, const zelEnv *env, VXLDateTime *descriptor,
        zelErrorContext *error);
void zelConvert_dateToTimestamp(const VXLDate *date, zelTimestamp *timestamp);
void zelConvert_timestampToDate(const zelTimestamp *timestamp, VXLDate *date);

// Intervals between their records and VXL's interval descriptors.
int zelConvert_intervalDSFromVxl(const VXLInterval *descriptor,
        zelIntervalDS *interval, zelErrorContext *error);
int zelConvert_intervalDSToVxl(const zelIntervalDS *interval,
        VXLInterval *descriptor, zelErrorContext *error);
int zelConvert_intervalYMFromVxl(const VXLInterval *descriptor,
        zelIntervalYM *interval, zelErrorContext *error);
int zelConvert_intervalYMToVxl(const zelIntervalYM *interval,
        VXLInterval *descriptor, zelErrorContext *error);

// The call-and-check path of VXL functions that report on an error handle
// and concern no connection.
template <typename Fn, typename Call>
int zelVxl_call(zelVxlSlot<Fn> &slot, const char *action,
        zelErrorContext *error, Call &&call)
{
    return zelVxl_callOnConn(slot, action, nullptr, error,
            std::forward<Call>(call));
}

// VXL's value functions (zelConvertVxl.cpp); handle arguments of type VXLEnv
// are the environment the value belongs to.
int zelVxl_numberFromInt(const void *value, uint32_t valueLength,
        uint32_t signFlag, VXLNumber *number, zelErrorContext *error);
int zelVxl_numberToInt(const VXLNumber *number, uint32_t resultLength,
        uint32_t signFlag, void *result, zelErrorContext *error);
int zelVxl_numberFromReal(const void *value, uint32_t valueLength,
        VXLNumber *number, zelErrorContext *error);
int zelVxl_numberToReal(const VXLNumber *number, uint32_t resultLength,
        void *result, zelErrorContext *error);
int zelVxl_dateTimeGetDate(VXLEnv *env, const VXLDateTime *datetime,
        int16_t *year, uint8_t *month, uint8_t *day, zelErrorContext *error);
int zelVxl_dateTimeGetTime(VXLEnv *env, const VXLDateTime *datetime,
        uint8_t *hour, uint8_t *minute, uint8_t *second, uint32_t *fsecond,
        zelErrorContext *error);
int zelVxl_dateTimeGetTimeZoneOffset(VXLEnv *env,
        const VXLDateTime *datetime, int8_t *hour, int8_t *minute,
        zelErrorContext *error);
int zelVxl_dateTimeSubtract(VXLEnv *env, const VXLDateTime *minuend,
        const VXLDateTime *subtrahend, VXLInterval *result,
        zelErrorContext *error);
int zelVxl_dateTimeIntervalAdd(VXLEnv *env, const VXLDateTime *datetime,
        const VXLInterval *interval, VXLDateTime *result,
        zelErrorContext *error);
int zelVxl_intervalGetDaySecond(const VXLInterval *interval, int32_t *days,
        int32_t *hours, int32_t *minutes, int32_t *seconds, int32_t *fseconds,
        zelErrorContext *error);
int zelVxl_intervalSetDaySecond(VXLInterval *interval, int32_t days,
        int32_t hours, int32_t minutes, int32_t seconds, int32_t fseconds,
        zelErrorContext *error);
int zelVxl_intervalGetYearMonth(const VXLInterval *interval, int32_t *years,
        int32_t *months, zelErrorContext *error);
int zelVxl_intervalSetYearMonth(VXLInterval *interval, int32_t years,
        int32_t months, zelErrorContext *error);
// the length of a rowid's text, or 0 when VXL cannot tell; records nothing
uint16_t zelVxl_rowidTextLength(const VXLRowid *rowid,
        zelErrorContext *error);
int zelVxl_rowidToChar(const VXLRowid *rowid, char *buffer,
        uint16_t *bufferLength, zelErrorContext *error);

// a rowid: VXL's rowid descriptor and its text, built on first demand
struct zelRowid {
    zelHandleHeader header;
    VXLRowid *handle;
    char *buffer;
    uint16_t bufferLength;
};

// Creates a rowid with an empty descriptor in the environment.
int zelRowid_allocate(zelEnv *env, zelRowid **rowid, zelErrorContext *error);

// The free routine of rowids.
void zelRowid_free(void *handle, zelErrorContext *error);

#endif // ZEL_IMPL_H
