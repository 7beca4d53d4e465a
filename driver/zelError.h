// zelError.h - the driver's message catalogue (zelErrorCatalogue.cpp),
// error records and error contexts (zelError.cpp).
#ifndef ZEL_ERROR_H
#define ZEL_ERROR_H

#include <cstdint>

#include "vxl.h"
#include "zel.h"

struct zelEnv;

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

#endif // ZEL_ERROR_H
