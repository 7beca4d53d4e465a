/*
 * zel.h - public interface of the Zelkit driver library.
 *
 * Every function returns 0 on success and -1 on failure. The details of a
 * failure stay in the calling thread's error record and are read with
 * zelContext_getErrorInfo(); only zelContext_createWithParams(), which runs
 * before any context exists, hands them out directly.
 *
 * Texts cross this interface as pointer and byte length; output texts stay
 * owned by the driver object that returned them.
 */
#ifndef ZEL_H
#define ZEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* version of this library and of the interface it implements */
#define ZEL_MAJOR_VERSION 4
#define ZEL_MINOR_VERSION 4
#define ZEL_PATCH_LEVEL 0
#define ZEL_VERSION_STRING "4.4.0-dev"
#define ZEL_DEFAULT_DRIVER_NAME "Zelkit : " ZEL_VERSION_STRING

/* results of every function */
#define ZEL_SUCCESS 0
#define ZEL_FAILURE -1

/* bits of the environment create mode (zelCommonCreateParams.createMode) */
#define ZEL_MODE_CREATE_DEFAULT 0x00000000u
#define ZEL_MODE_CREATE_THREADED 0x00000001u
#define ZEL_MODE_CREATE_EVENTS 0x00000004u

/* handles */
typedef struct zelContext zelContext;

/* version of the client library (and, with connections, of a server) */
typedef struct {
    int32_t major;
    int32_t minor;
    int32_t update;
    int32_t portRelease;
    int32_t portUpdate;
    /* major * 100000000 + minor * 1000000 + update * 10000 +
       portRelease * 100 + portUpdate; unsigned, since from major 22 on the
       figure no longer fits a signed 32-bit number */
    uint32_t fullVersion;
} zelVersionInfo;

/* the error information handed to callers; the pointers stay valid until
   the thread's next driver call */
typedef struct {
    int32_t code;           /* database error number, 0 for driver errors */
    uint16_t offset16;      /* low 16 bits of offset */
    const char *message;    /* the message, in encoding */
    uint32_t messageLength; /* its length in bytes */
    const char *encoding;
    const char *fnName;     /* public function in which the error arose */
    const char *action;     /* the step that failed */
    const char *sqlState;
    int32_t isRecoverable;
    int32_t isWarning;      /* the call succeeded; message is the warning */
    uint32_t offset;        /* parse position of a failing statement */
} zelErrorInfo;

/* parameters of zelContext_createWithParams(); each member may be null */
typedef struct {
    const char *defaultDriverName;
    const char *defaultEncoding;
    const char *loadErrorUrl;
    const char *varentaClientLibDir;
    const char *varentaClientConfigDir;
} zelContextCreateParams;

/* parameters shared by standalone connections and pools */
typedef struct {
    uint32_t createMode;
    const char *encoding;
    const char *nencoding;
    const char *edition;
    uint32_t editionLength;
    const char *driverName;
    uint32_t driverNameLength;
    int32_t kivoMetadataCache;
    uint32_t stmtCacheSize;
} zelCommonCreateParams;

/* parameters of a session pool */
typedef struct {
    uint32_t minSessions;
    uint32_t maxSessions;
    uint32_t sessionIncrement;
    int32_t pingInterval;      /* seconds; negative disables pinging */
    int32_t pingTimeout;       /* time limit of the health ping */
    int32_t homogeneous;
    int32_t externalAuth;
    uint8_t getMode;
    const char *outPoolName;
    uint32_t outPoolNameLength;
    uint32_t timeout;
    uint32_t waitTimeout;
    uint32_t maxLifetimeSession;
    const char *stateFixupCallback;
    uint32_t stateFixupCallbackLength;
    uint32_t maxSessionsPerShard;
} zelPoolCreateParams;

/* a change notification, delivered on a thread of the client library */
typedef struct zelNotification zelNotification;
typedef void (*zelSubscrCallback)(void *context, zelNotification *message);

/* subscription namespaces and grouping types */
#define ZEL_SUBSCR_NAMESPACE_AQ 1
#define ZEL_SUBSCR_NAMESPACE_DBCHANGE 2
#define ZEL_SUBSCR_GROUPING_TYPE_SUMMARY 1
#define ZEL_SUBSCR_GROUPING_TYPE_LAST 2

/* parameters of a subscription */
typedef struct {
    uint32_t subscrNamespace;
    uint32_t protocol;
    uint32_t qos;
    uint32_t operations;
    uint32_t portNumber;
    uint32_t timeout;
    const char *name;
    uint32_t nameLength;
    zelSubscrCallback callback;
    void *callbackContext;
    const char *ipAddress;
    uint32_t ipAddressLength;
    uint8_t groupingClass;
    uint32_t groupingValue;
    uint8_t groupingType;
    int32_t clientInitiated;
    uint64_t outRegId;
} zelSubscrCreateParams;

/* Creates a context for an application written against interface
   majorVersion.minorVersion; the first creation in the process loads the
   client library. On failure *errorInfo (when given) describes why. */
int zelContext_createWithParams(unsigned int majorVersion,
        unsigned int minorVersion, const zelContextCreateParams *params,
        zelContext **context, zelErrorInfo *errorInfo);

/* Destroys a context at once; handles created through it stay usable. */
int zelContext_destroy(zelContext *context);

/* Copies the version of the loaded client library. */
int zelContext_getClientVersion(const zelContext *context,
        zelVersionInfo *versionInfo);

/* Describes the calling thread's most recent driver call. Fails (and then
   describes that failure) when the context is not valid. */
int zelContext_getErrorInfo(const zelContext *context, zelErrorInfo *info);

/* Fill a parameter record with its defaults. */
int zelContext_initCommonCreateParams(const zelContext *context,
        zelCommonCreateParams *params);
int zelContext_initPoolCreateParams(const zelContext *context,
        zelPoolCreateParams *params);
int zelContext_initSubscrCreateParams(const zelContext *context,
        zelSubscrCreateParams *params);

/*---------------------------------------------------------------------------
 * values: database and native type numbers, the value record zelData and
 * the type description zelTypeInfo, rowids
 *---------------------------------------------------------------------------*/

/* handles a value can carry */
typedef struct zelJson zelJson;
typedef struct zelLob zelLob;
typedef struct zelObject zelObject;
typedef struct zelObjectType zelObjectType;
typedef struct zelRowid zelRowid;
typedef struct zelStmt zelStmt;

/* database type numbers; 2000 labels the null node of a JSON value and
   2028, 2029 its object and array nodes */
#define ZEL_DB_TYPE_NONE 2000
#define ZEL_DB_TYPE_VARCHAR 2001
#define ZEL_DB_TYPE_NVARCHAR 2002
#define ZEL_DB_TYPE_CHAR 2003
#define ZEL_DB_TYPE_NCHAR 2004
#define ZEL_DB_TYPE_ROWID 2005
#define ZEL_DB_TYPE_RAW 2006
#define ZEL_DB_TYPE_BINARY_FLOAT 2007
#define ZEL_DB_TYPE_BINARY_DOUBLE 2008
#define ZEL_DB_TYPE_BINARY_INTEGER 2009
#define ZEL_DB_TYPE_NUMBER 2010
#define ZEL_DB_TYPE_DATE 2011
#define ZEL_DB_TYPE_TIMESTAMP 2012
#define ZEL_DB_TYPE_TIMESTAMP_TZ 2013
#define ZEL_DB_TYPE_TIMESTAMP_LTZ 2014
#define ZEL_DB_TYPE_INTERVAL_DS 2015
#define ZEL_DB_TYPE_INTERVAL_YM 2016
#define ZEL_DB_TYPE_CLOB 2017
#define ZEL_DB_TYPE_NCLOB 2018
#define ZEL_DB_TYPE_BLOB 2019
#define ZEL_DB_TYPE_BFILE 2020
#define ZEL_DB_TYPE_CURSOR 2021
#define ZEL_DB_TYPE_BOOLEAN 2022
#define ZEL_DB_TYPE_OBJECT 2023
#define ZEL_DB_TYPE_LONG 2024
#define ZEL_DB_TYPE_LONG_RAW 2025
#define ZEL_DB_TYPE_NATIVE_UINT 2026
#define ZEL_DB_TYPE_JSON 2027
#define ZEL_DB_TYPE_JSON_OBJECT 2028
#define ZEL_DB_TYPE_JSON_ARRAY 2029
#define ZEL_DB_TYPE_ROWID2 2030
#define ZEL_DB_TYPE_LONG_NCHAR 2031

/* native type numbers: the member of zelDataValue that holds a value */
#define ZEL_NATIVE_INT64 3000
#define ZEL_NATIVE_UINT64 3001
#define ZEL_NATIVE_FLOAT 3002
#define ZEL_NATIVE_DOUBLE 3003
#define ZEL_NATIVE_BYTES 3004
#define ZEL_NATIVE_TIMESTAMP 3005
#define ZEL_NATIVE_INTERVAL_DS 3006
#define ZEL_NATIVE_INTERVAL_YM 3007
#define ZEL_NATIVE_LOB 3008
#define ZEL_NATIVE_OBJECT 3009
#define ZEL_NATIVE_STMT 3010
#define ZEL_NATIVE_BOOLEAN 3011
#define ZEL_NATIVE_ROWID 3012
#define ZEL_NATIVE_JSON 3013
#define ZEL_NATIVE_JSON_OBJECT 3014
#define ZEL_NATIVE_JSON_ARRAY 3015
#define ZEL_NATIVE_NULL 3016

/* bytes, not terminated; encoding names the character set of a text */
typedef struct {
    char *ptr;
    uint32_t length;
    const char *encoding;
} zelBytes;

/* a date and time; fsecond in nanoseconds, the offsets both carry the sign
   of the time zone's offset from UTC */
typedef struct {
    int16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint32_t fsecond;
    int8_t tzHourOffset;
    int8_t tzMinuteOffset;
} zelTimestamp;

/* interval day to second; fseconds in nanoseconds */
typedef struct {
    int32_t days;
    int32_t hours;
    int32_t minutes;
    int32_t seconds;
    int32_t fseconds;
} zelIntervalDS;

/* interval year to month */
typedef struct {
    int32_t years;
    int32_t months;
} zelIntervalYM;

typedef struct zelJsonNode zelJsonNode;
typedef union zelDataValue zelDataValue;

/* the fields of a JSON object node: names and nodes, with the nodes'
   values side by side */
typedef struct {
    uint32_t numFields;
    char **fieldNames;
    uint32_t *fieldNameLengths;
    zelJsonNode *fields;
    zelDataValue *fieldValues;
} zelJsonObject;

/* the elements of a JSON array node, with their values side by side */
typedef struct {
    uint32_t numElements;
    zelJsonNode *elements;
    zelDataValue *elementValues;
} zelJsonArray;

/* one value in the form its native type names */
union zelDataValue {
    int64_t asInt64;
    uint64_t asUint64;
    float asFloat;
    double asDouble;
    int32_t asBoolean;      /* nonzero is true */
    zelBytes asBytes;
    zelTimestamp asTimestamp;
    zelIntervalDS asIntervalDS;
    zelIntervalYM asIntervalYM;
    zelLob *asLob;
    zelObject *asObject;
    zelStmt *asStmt;
    zelRowid *asRowid;
    zelJson *asJson;
    zelJsonObject asJsonObject;
    zelJsonArray asJsonArray;
};

/* one node of a JSON value */
struct zelJsonNode {
    uint32_t dbType;
    uint32_t nativeType;
    zelDataValue *value;
};

/* one value between the driver and its callers; it never owns the bytes
   or handles it points to */
typedef struct {
    int32_t isNull;
    zelDataValue value;
} zelData;

/* the type of a query column, object attribute or collection element */
typedef struct {
    uint32_t dbType;            /* 0: a type the driver does not support */
    uint32_t defaultNativeType;
    uint16_t vxlTypeCode;       /* the code the client library reported */
    uint32_t dbSizeInBytes;
    uint32_t clientSizeInBytes;
    uint32_t sizeInChars;
    int16_t precision;
    int8_t scale;
    uint8_t fsPrecision;        /* fractional-seconds precision */
    zelObjectType *objectType;  /* object types only; holds a reference */
} zelTypeInfo;

/* Adds a reference to a rowid. */
int zelRowid_addRef(zelRowid *rowid);

/* Releases a reference to a rowid; the last one frees it. */
int zelRowid_release(zelRowid *rowid);

/* The text of a rowid and its length in bytes (UTF-16 units in a UTF-16
   environment); built on first use and owned by the rowid until it is
   freed. */
int zelRowid_getStringValue(zelRowid *rowid, const char **value,
        uint32_t *valueLength);

/*---------------------------------------------------------------------------
 * JSON values: the elements of JSON variables
 *---------------------------------------------------------------------------*/

/* Adds and releases a reference; the last release frees the value. */
int zelJson_addRef(zelJson *json);
int zelJson_release(zelJson *json);

/* The value as a fresh tree of nodes (numbers as doubles, dates and
   timestamps as milliseconds; a null node when the value holds nothing);
   the tree belongs to the value and stays valid until its next get or set
   or its release. */
int zelJson_getValue(zelJson *json, zelJsonNode **topNode);

/* Replaces the value's content with the tree; the caller keeps the tree,
   which may be the one zelJson_getValue gave. */
int zelJson_setValue(zelJson *json, zelJsonNode *topNode);

/*---------------------------------------------------------------------------
 * variables: the buffers of bind positions and query columns
 *---------------------------------------------------------------------------*/

typedef struct zelConn zelConn;
typedef struct zelVar zelVar;

/* Creates a variable of maxArraySize elements of a database type, whose
   values callers see in the native type's form through *data (valid while
   the variable lives). size is the size of an element in bytes for types
   without a fixed size; elements above 32767 bytes are kept in chunks.
   isArray: bound as one collection rather than one value per execute row.
   objectType: the type of object variables. */
int zelConn_newVar(zelConn *conn, uint32_t dbType, uint32_t nativeType,
        uint32_t maxArraySize, uint32_t size, int isArray,
        zelObjectType *objectType, zelVar **var, zelData **data);

/* Adds and releases a reference; the last release frees the variable. */
int zelVar_addRef(zelVar *var);
int zelVar_release(zelVar *var);

/* Copies bytes into the element at the zero-based position pos of a
   variable of native type bytes, or makes them the value of the element's
   LOB (native type LOB); value may be null only with length 0. */
int zelVar_setFromBytes(zelVar *var, uint32_t pos, const char *value,
        uint32_t valueLength);

/* Makes the element at the zero-based position pos of a cursor variable
   the statement stmt (the variable takes a reference to it); a statement
   that has this variable among its binds is refused. */
int zelVar_setFromStmt(zelVar *var, uint32_t pos, zelStmt *stmt);

/* Makes element pos of a LOB variable stand for lob; the variable holds a
   reference to it. */
int zelVar_setFromLob(zelVar *var, uint32_t pos, zelLob *lob);

/* Makes element pos of an object variable stand for obj; the variable
   holds a reference to it. An object of another type than the variable's
   is refused (ZEL-1056). */
int zelVar_setFromObject(zelVar *var, uint32_t pos, zelObject *obj);

/* The number of elements in use: of an array variable, or the rows the
   first execute row of a DML RETURNING statement returned. */
int zelVar_setNumElementsInArray(zelVar *var, uint32_t numElements);
int zelVar_getNumElementsInArray(zelVar *var, uint32_t *numElements);

/* The rows execute row pos of a DML RETURNING statement returned and their
   values; 0 and null when the statement returned none. */
int zelVar_getReturnedData(zelVar *var, uint32_t pos, uint32_t *numElements,
        zelData **data);

/*---------------------------------------------------------------------------
 * statements: prepared SQL texts of a connection
 *---------------------------------------------------------------------------*/

/* statement types (zelStmtInfo.statementType) */
#define ZEL_STMT_TYPE_UNKNOWN 0
#define ZEL_STMT_TYPE_SELECT 1
#define ZEL_STMT_TYPE_UPDATE 2
#define ZEL_STMT_TYPE_DELETE 3
#define ZEL_STMT_TYPE_INSERT 4
#define ZEL_STMT_TYPE_CREATE 5
#define ZEL_STMT_TYPE_DROP 6
#define ZEL_STMT_TYPE_ALTER 7
#define ZEL_STMT_TYPE_BEGIN 8
#define ZEL_STMT_TYPE_DECLARE 9
#define ZEL_STMT_TYPE_CALL 10
#define ZEL_STMT_TYPE_EXPLAIN_PLAN 15
#define ZEL_STMT_TYPE_MERGE 16
#define ZEL_STMT_TYPE_ROLLBACK 17
#define ZEL_STMT_TYPE_COMMIT 21

/* execution modes, a bit set passed to the client library as it stands */
#define ZEL_MODE_EXEC_DEFAULT 0x00000000u
#define ZEL_MODE_EXEC_COMMIT_ON_SUCCESS 0x00000020u
#define ZEL_MODE_EXEC_BATCH_ERRORS 0x00000080u
#define ZEL_MODE_EXEC_PARSE_ONLY 0x00000100u
#define ZEL_MODE_EXEC_ARRAY_DML_ROWCOUNTS 0x00100000u

/* what kind of statement a statement is */
typedef struct {
    int32_t isQuery;
    int32_t isProcedural;   /* BEGIN, DECLARE, CALL */
    int32_t isDDL;
    int32_t isDML;          /* INSERT, UPDATE, DELETE, MERGE */
    uint16_t statementType;
    int32_t isReturning;    /* has a RETURNING ... INTO clause */
} zelStmtInfo;

/* one column of a query; name points into the statement, valid while it
   lives (length 0 when the column has none) */
typedef struct {
    const char *name;
    uint32_t nameLength;
    zelTypeInfo typeInfo;
    int32_t nullOk;
} zelQueryInfo;

/* Prepares sql (sqlLength bytes; null only with length 0) on the
   connection, through its statement cache. */
int zelConn_prepareStmt(zelConn *conn, const char *sql, uint32_t sqlLength,
        zelStmt **stmt);

/* Adds and releases a reference; the last release closes the statement
   (without reporting errors) and frees it. */
int zelStmt_addRef(zelStmt *stmt);
int zelStmt_release(zelStmt *stmt);

/* Closes the statement now, giving it back to the statement cache unless
   it failed in a way that makes it unfit for reuse; closing again
   succeeds, every other call after it fails. */
int zelStmt_close(zelStmt *stmt);

/* A new temporary LOB of type lobType (ZEL_DB_TYPE_CLOB, _NCLOB or _BLOB)
   with one reference, living until it is closed. */
int zelConn_newTempLob(zelConn *conn, uint32_t lobType, zelLob **lob);

/* Adds and releases a reference; the last release closes the LOB
   (without reporting errors), then releases its connection. */
int zelLob_addRef(zelLob *lob);
int zelLob_release(zelLob *lob);

/* Closes the LOB now, freeing a temporary LOB; closing again succeeds,
   every other call after it fails with ZEL-1040. */
int zelLob_close(zelLob *lob);

/* A new LOB handle of the same type that stands for the same value (a
   temporary LOB is copied). */
int zelLob_copy(zelLob *lob, zelLob **copiedLob);

/* Bytes needed to hold sizeInChars characters of the LOB (the
   environment's largest character for CLOB and NCLOB). */
int zelLob_getBufferSize(zelLob *lob, uint64_t sizeInChars,
        uint64_t *sizeInBytes);
int zelLob_getChunkSize(zelLob *lob, uint32_t *size);
/* The length in characters (CLOB, NCLOB) or bytes (BLOB, BFILE). */
int zelLob_getSize(zelLob *lob, uint64_t *size);

/* Reads amount characters or bytes from offset (1-based) into value;
   *valueLength gives the buffer's size in bytes and receives the bytes
   read. A BFILE is opened for the read when it is not open. */
int zelLob_readBytes(zelLob *lob, uint64_t offset, uint64_t amount,
        char *value, uint64_t *valueLength);
/* Writes valueLength bytes at offset (1-based, characters for CLOB and
   NCLOB). */
int zelLob_writeBytes(zelLob *lob, uint64_t offset, const char *value,
        uint64_t valueLength);

/* Drops the statement from the statement cache when it closes. */
int zelStmt_deleteFromCache(zelStmt *stmt);

int zelStmt_getInfo(zelStmt *stmt, zelStmtInfo *info);

/* Binds a variable to a placeholder by its 1-based position (the distinct
   names in order of first appearance) or by its name; binding the same
   placeholder again replaces the variable. The statement holds a
   reference to each bound variable. */
int zelStmt_bindByPos(zelStmt *stmt, uint32_t pos, zelVar *var);
int zelStmt_bindByName(zelStmt *stmt, const char *name, uint32_t nameLength,
        zelVar *var);

/* The number of placeholders of the text. */
int zelStmt_getBindCount(zelStmt *stmt, uint32_t *count);

/* Runs the statement once; *numQueryColumns (may be null) receives the
   columns of a query, 0 for other statements. */
int zelStmt_execute(zelStmt *stmt, uint32_t mode, uint32_t *numQueryColumns);

/* Runs a DML or procedural statement numIters times with the elements
   0 to numIters - 1 of its bound variables. */
int zelStmt_executeMany(zelStmt *stmt, uint32_t mode, uint32_t numIters);

/* Rows changed by the last execute of DML or a procedural block, rows
   handed out since the execute of a query, 0 for other statements. */
int zelStmt_getRowCount(zelStmt *stmt, uint64_t *count);

/* The columns of an executed query. */
int zelStmt_getNumQueryColumns(zelStmt *stmt, uint32_t *numQueryColumns);
/* The metadata of the column at the 1-based position pos. */
int zelStmt_getQueryInfo(zelStmt *stmt, uint32_t pos, zelQueryInfo *info);

/* Fetches the column at pos into the variable, whose elements must number
   at least the fetch array size; the statement holds a reference. Columns
   left undefined get variables of their own type on the first fetch. */
int zelStmt_define(zelStmt *stmt, uint32_t pos, zelVar *var);

/* The next rows of a query, at most maxRows: they are at bufferRowIndex on
   in the data of the query's variables. *moreRows tells whether a later
   call may give more. */
int zelStmt_fetchRows(zelStmt *stmt, uint32_t maxRows,
        uint32_t *bufferRowIndex, uint32_t *numRowsFetched, int *moreRows);

/* The rowid of the last row the last DML changed, null when it changed
   none or the statement is no DML; the rowid stays the statement's. */
int zelStmt_getLastRowid(zelStmt *stmt, zelRowid **rowid);

/* The next result set a procedural block returned, as a new statement
   the caller owns, or null when there is none. */
int zelStmt_getImplicitResult(zelStmt *stmt, zelStmt **implicitResult);

/* The failed iterations of the last execute with batch errors: their
   number, and one record each (offset: the iteration) into errors, which
   has room for numErrors. */
int zelStmt_getBatchErrorCount(zelStmt *stmt, uint32_t *count);
int zelStmt_getBatchErrors(zelStmt *stmt, uint32_t numErrors,
        zelErrorInfo *errors);

/* The rows each iteration changed, after an execute with
   ZEL_MODE_EXEC_ARRAY_DML_ROWCOUNTS; the array stays the statement's. */
int zelStmt_getRowCounts(zelStmt *stmt, uint32_t *numRowCounts,
        uint64_t **rowCounts);

/* The distinct placeholder names in order of first appearance;
   *numBindNames holds the room of the arrays and receives the count. The
   names stay the statement's. */
int zelStmt_getBindNames(zelStmt *stmt, uint32_t *numBindNames,
        const char **bindNames, uint32_t *bindNameLengths);

/* Rows per fetch (0 means 100) and rows read ahead on execute. */
int zelStmt_setFetchArraySize(zelStmt *stmt, uint32_t arraySize);
int zelStmt_getFetchArraySize(zelStmt *stmt, uint32_t *arraySize);
int zelStmt_setPrefetchRows(zelStmt *stmt, uint32_t numRows);

/*---------------------------------------------------------------------------
 * object types, their attributes, and object and collection instances
 *---------------------------------------------------------------------------*/

typedef struct zelObjectAttr zelObjectAttr;

/* an object or collection type; the texts stay owned by the type */
typedef struct {
    const char *schema;
    uint32_t schemaLength;
    const char *name;
    uint32_t nameLength;
    int32_t isCollection;
    zelTypeInfo elementTypeInfo;    /* collections only */
    uint16_t numAttributes;         /* 0 for collections */
} zelObjectTypeInfo;

/* an attribute of an object type; the name stays owned by the attribute */
typedef struct {
    const char *name;
    uint32_t nameLength;
    zelTypeInfo typeInfo;
} zelObjectAttrInfo;

/* The type named name (schema.name, or name in the current schema),
   described on the connection, with one reference. */
int zelConn_getObjectType(zelConn *conn, const char *name,
        uint32_t nameLength, zelObjectType **objType);

int zelObjectType_addRef(zelObjectType *objType);
int zelObjectType_release(zelObjectType *objType);
int zelObjectType_getInfo(zelObjectType *objType, zelObjectTypeInfo *info);

/* One new attribute handle per attribute, in declaration order, into an
   array of numAttributes entries; the caller releases each. A short array
   fails (ZEL-1018) and creates none. */
int zelObjectType_getAttributes(zelObjectType *objType,
        uint16_t numAttributes, zelObjectAttr **attributes);

/* A new, empty instance of the type with one reference. */
int zelObjectType_createObject(zelObjectType *objType, zelObject **obj);

int zelObjectAttr_addRef(zelObjectAttr *attr);
int zelObjectAttr_release(zelObjectAttr *attr);
int zelObjectAttr_getInfo(zelObjectAttr *attr, zelObjectAttrInfo *info);

int zelObject_addRef(zelObject *obj);
int zelObject_release(zelObject *obj);

/* A new object of the same type holding a copy of the instance, with one
   reference; later changes to either leave the other alone. */
int zelObject_copy(zelObject *obj, zelObject **copiedObj);

/* Attribute values in the native type nativeType. A value read that is a
   LOB or object comes as a new handle the caller releases; an object so
   read lives inside obj, which it keeps alive. */
int zelObject_getAttributeValue(zelObject *obj, zelObjectAttr *attr,
        uint32_t nativeType, zelData *data);
int zelObject_setAttributeValue(zelObject *obj, zelObjectAttr *attr,
        uint32_t nativeType, zelData *data);

/* Elements of collections, by index (sparse for associative arrays); a
   missing element fails with ZEL-1024. */
int zelObject_getElementValueByIndex(zelObject *obj, int32_t index,
        uint32_t nativeType, zelData *data);
int zelObject_setElementValueByIndex(zelObject *obj, int32_t index,
        uint32_t nativeType, zelData *data);
int zelObject_appendElement(zelObject *obj, uint32_t nativeType,
        zelData *data);
int zelObject_deleteElementByIndex(zelObject *obj, int32_t index);
int zelObject_getElementExistsByIndex(zelObject *obj, int32_t index,
        int *exists);

/* The indexes of a collection: *exists is 0 when there is no such index
   (*index is then left alone). */
int zelObject_getFirstIndex(zelObject *obj, int32_t *index, int *exists);
int zelObject_getLastIndex(zelObject *obj, int32_t *index, int *exists);
int zelObject_getNextIndex(zelObject *obj, int32_t index, int32_t *nextIndex,
        int *exists);
int zelObject_getPrevIndex(zelObject *obj, int32_t index, int32_t *prevIndex,
        int *exists);

/* The number of elements, and removing numToTrim from the end. */
int zelObject_getSize(zelObject *obj, int32_t *size);
int zelObject_trim(zelObject *obj, uint32_t numToTrim);

/*---------------------------------------------------------------------------
 * connections, session pools, two-phase commit and database startup and
 * shutdown
 *---------------------------------------------------------------------------*/

typedef struct zelPool zelPool;

/* authentication modes (zelConnCreateParams.authMode), a bit set */
#define ZEL_MODE_AUTH_DEFAULT 0x00000000u
#define ZEL_MODE_AUTH_SYSDBA 0x00000002u
#define ZEL_MODE_AUTH_SYSOPER 0x00000004u
#define ZEL_MODE_AUTH_PRELIM 0x00000008u
#define ZEL_MODE_AUTH_SYSASM 0x00008000u
#define ZEL_MODE_AUTH_SYSBKP 0x00020000u
#define ZEL_MODE_AUTH_SYSDGD 0x00040000u
#define ZEL_MODE_AUTH_SYSKMT 0x00080000u
#define ZEL_MODE_AUTH_SYSRAC 0x00100000u

/* session purity (zelConnCreateParams.purity) */
#define ZEL_PURITY_DEFAULT 0
#define ZEL_PURITY_NEW 1
#define ZEL_PURITY_SELF 2

/* modes of zelConn_close(), a bit set; both only for pooled connections */
#define ZEL_MODE_CONN_CLOSE_DEFAULT 0x0000u
#define ZEL_MODE_CONN_CLOSE_DROP 0x0001u  /* drop the session */
#define ZEL_MODE_CONN_CLOSE_RETAG 0x0002u /* release it with the new tag */

/* modes of zelPool_close() */
#define ZEL_MODE_POOL_CLOSE_DEFAULT 0x0000u
#define ZEL_MODE_POOL_CLOSE_FORCE 0x0001u /* also while sessions are busy */

/* flags of zelConn_tpcBegin() and zelConn_tpcEnd() */
#define ZEL_TPC_BEGIN_NEW 0x00000001u
#define ZEL_TPC_BEGIN_JOIN 0x00000002u
#define ZEL_TPC_BEGIN_RESUME 0x00000004u
#define ZEL_TPC_BEGIN_PROMOTE 0x00000008u
#define ZEL_TPC_END_NORMAL 0x00000000u
#define ZEL_TPC_END_SUSPEND 0x00100000u

/* modes of zelConn_startupDatabaseWithPfile(), a bit set */
#define ZEL_MODE_STARTUP_DEFAULT 0x0000u
#define ZEL_MODE_STARTUP_FORCE 0x0001u
#define ZEL_MODE_STARTUP_RESTRICT 0x0002u

/* modes of zelConn_shutdownDatabase() */
#define ZEL_MODE_SHUTDOWN_DEFAULT 0
#define ZEL_MODE_SHUTDOWN_TRANSACTIONAL 1
#define ZEL_MODE_SHUTDOWN_TRANSACTIONAL_LOCAL 2
#define ZEL_MODE_SHUTDOWN_IMMEDIATE 3
#define ZEL_MODE_SHUTDOWN_ABORT 4
#define ZEL_MODE_SHUTDOWN_FINAL 5

/* the longest global transaction id and branch qualifier of a zelXid */
#define ZEL_XID_PART_MAX_SIZE 64

/* one application context entry set on a new session */
typedef struct {
    const char *namespaceName;
    uint32_t namespaceNameLength;
    const char *name;
    uint32_t nameLength;
    const char *value;
    uint32_t valueLength;
} zelAppContext;

/* one column of a sharding key: the value in the member of value that
   nativeTypeNum names */
typedef struct {
    uint32_t dbTypeNum;
    uint32_t nativeTypeNum;
    zelDataValue value;
} zelShardingKeyColumn;

/* parameters of a connection; fill with zelContext_initConnCreateParams() */
typedef struct {
    uint32_t authMode;
    const char *connectionClass;
    uint32_t connectionClassLength;
    uint32_t purity;
    const char *newPassword;         /* change the password on connecting */
    uint32_t newPasswordLength;
    zelAppContext *appContext;
    uint32_t numAppContext;
    int32_t externalAuth;
    void *externalHandle;            /* a VXL service context to wrap */
    zelPool *pool;                   /* acquire from this pool */
    const char *tag;                 /* requested session tag (pooled) */
    uint32_t tagLength;
    int32_t matchAnyTag;
    const char *outTag;              /* out: tag of the session obtained */
    uint32_t outTagLength;
    int32_t outTagFound;             /* out: the requested tag was found */
    zelShardingKeyColumn *shardingKeyColumns;
    uint8_t numShardingKeyColumns;
    zelShardingKeyColumn *superShardingKeyColumns;
    uint8_t numSuperShardingKeyColumns;
    int32_t outNewSession;           /* out: the session is a new one */
} zelConnCreateParams;

/* an X/Open transaction identifier */
typedef struct {
    int32_t formatId;
    const char *globalTransactionId;
    uint32_t globalTransactionIdLength;  /* at most 64 */
    const char *branchQualifier;
    uint32_t branchQualifierLength;      /* at most 64 */
} zelXid;

/* Fills a connection parameter record: every member zero or none. */
int zelContext_initConnCreateParams(const zelContext *context,
        zelConnCreateParams *params);

/* Creates a connection: a standalone session, or one acquired from
   params->pool. Missing records take their defaults. */
int zelConn_create(const zelContext *context, const char *userName,
        uint32_t userNameLength, const char *password,
        uint32_t passwordLength, const char *connectString,
        uint32_t connectStringLength,
        const zelCommonCreateParams *commonParams,
        zelConnCreateParams *createParams, zelConn **conn);

/* Adds and releases a reference; the last release frees the connection,
   closing its session when it is still open. */
int zelConn_addRef(zelConn *conn);
int zelConn_release(zelConn *conn);

/* Closes the session; a pooled one goes back to its pool, dropped or with
   a new tag as mode asks. */
int zelConn_close(zelConn *conn, uint32_t mode, const char *tag,
        uint32_t tagLength);

/* A round trip to the server. */
int zelConn_ping(zelConn *conn);

int zelConn_commit(zelConn *conn);
int zelConn_rollback(zelConn *conn);

/* Interrupts the call running on the connection on another thread. */
int zelConn_breakExecution(zelConn *conn);

int zelConn_changePassword(zelConn *conn, const char *userName,
        uint32_t userNameLength, const char *oldPassword,
        uint32_t oldPasswordLength, const char *newPassword,
        uint32_t newPasswordLength);

/* The version of the database server. */
int zelConn_getServerVersion(zelConn *conn, zelVersionInfo *versionInfo);

/* The time limit of each round trip, in milliseconds (0: none). */
int zelConn_getCallTimeout(zelConn *conn, uint32_t *value);
int zelConn_setCallTimeout(zelConn *conn, uint32_t value);

int zelConn_getStmtCacheSize(zelConn *conn, uint32_t *cacheSize);

/* Text attributes of the session; values read stay owned by the
   connection. */
int zelConn_getCurrentSchema(zelConn *conn, const char **value,
        uint32_t *valueLength);
int zelConn_getExternalName(zelConn *conn, const char **value,
        uint32_t *valueLength);
int zelConn_getInternalName(zelConn *conn, const char **value,
        uint32_t *valueLength);
int zelConn_setAction(zelConn *conn, const char *value, uint32_t valueLength);
int zelConn_setClientIdentifier(zelConn *conn, const char *value,
        uint32_t valueLength);
int zelConn_setClientInfo(zelConn *conn, const char *value,
        uint32_t valueLength);
int zelConn_setCurrentSchema(zelConn *conn, const char *value,
        uint32_t valueLength);
int zelConn_setDbOp(zelConn *conn, const char *value, uint32_t valueLength);
int zelConn_setEcontextId(zelConn *conn, const char *value,
        uint32_t valueLength);
int zelConn_setExternalName(zelConn *conn, const char *value,
        uint32_t valueLength);
int zelConn_setInternalName(zelConn *conn, const char *value,
        uint32_t valueLength);
int zelConn_setModule(zelConn *conn, const char *value, uint32_t valueLength);

/* Two-phase commit. xid is required by begin and forget and optional
   elsewhere; without one the transaction of the session is meant. */
int zelConn_tpcBegin(zelConn *conn, const zelXid *xid,
        uint32_t transactionTimeout, uint32_t flags);
int zelConn_tpcEnd(zelConn *conn, const zelXid *xid, uint32_t flags);
/* *commitNeeded is 0 when the branch was read-only and is already done */
int zelConn_tpcPrepare(zelConn *conn, const zelXid *xid, int *commitNeeded);
int zelConn_tpcCommit(zelConn *conn, const zelXid *xid, int onePhase);
int zelConn_tpcRollback(zelConn *conn, const zelXid *xid);
int zelConn_tpcForget(zelConn *conn, const zelXid *xid);

/* Starts the database instance (with a parameter file when pfileLength is
   not 0) and shuts it down, over a privileged connection. */
int zelConn_startupDatabaseWithPfile(zelConn *conn, const char *pfile,
        uint32_t pfileLength, uint32_t mode);
int zelConn_shutdownDatabase(zelConn *conn, uint32_t mode);

/* Creates a session pool; params->outPoolName receives its name. */
int zelPool_create(const zelContext *context, const char *userName,
        uint32_t userNameLength, const char *password,
        uint32_t passwordLength, const char *connectString,
        uint32_t connectStringLength,
        const zelCommonCreateParams *commonParams,
        zelPoolCreateParams *createParams, zelPool **pool);

int zelPool_addRef(zelPool *pool);
int zelPool_release(zelPool *pool);

/* Acquires a connection from the pool (credentials only for
   heterogeneous pools and proxy users). */
int zelPool_acquireConnection(zelPool *pool, const char *userName,
        uint32_t userNameLength, const char *password,
        uint32_t passwordLength, zelConnCreateParams *params,
        zelConn **conn);

/* Closes the pool; a pool with busy sessions closes only with force. A
   failed close leaves it open. */
int zelPool_close(zelPool *pool, uint32_t mode);

/* Changes the pool's size limits while it runs. */
int zelPool_reconfigure(zelPool *pool, uint32_t minSessions,
        uint32_t maxSessions, uint32_t sessionIncrement);

int zelPool_getBusyCount(zelPool *pool, uint32_t *value);
int zelPool_getOpenCount(zelPool *pool, uint32_t *value);
int zelPool_setTimeout(zelPool *pool, uint32_t value);
int zelPool_setStmtCacheSize(zelPool *pool, uint32_t value);
int zelPool_setMaxSessionsPerShard(zelPool *pool, uint32_t value);
/* seconds of idleness after which an acquired session is pinged first;
   negative: never */
int zelPool_setPingInterval(zelPool *pool, int32_t value);
int zelPool_getKivoMetadataCache(zelPool *pool, int *enabled);
int zelPool_setKivoMetadataCache(zelPool *pool, int enabled);

/*-----------------------------------------------------------------------------
 * queues: a queue reached through a connection, its dequeue and enqueue
 * options and the properties of its messages
 *---------------------------------------------------------------------------*/

typedef struct zelQueue zelQueue;
typedef struct zelDeqOptions zelDeqOptions;
typedef struct zelEnqOptions zelEnqOptions;
typedef struct zelMsgProps zelMsgProps;

/* A queue named name (nameLength bytes; null only with length 0) on the
   connection; payloadType is the object type of its payload, or none for
   raw bytes (it holds a reference). */
int zelConn_newQueue(zelConn *conn, const char *name, uint32_t nameLength,
        zelObjectType *payloadType, zelQueue **queue);
/* The same for a queue whose payload is JSON. */
int zelConn_newJsonQueue(zelConn *conn, const char *name,
        uint32_t nameLength, zelQueue **queue);
/* A new message without payload or properties set. */
int zelConn_newMsgProps(zelConn *conn, zelMsgProps **props);

int zelQueue_addRef(zelQueue *queue);
int zelQueue_release(zelQueue *queue);
/* One message, or none (*props null) when none came within the wait; the
   caller owns the message's one reference. */
int zelQueue_deqOne(zelQueue *queue, zelMsgProps **props);
/* Up to *numProps messages into props; *numProps receives how many. */
int zelQueue_deqMany(zelQueue *queue, uint32_t *numProps, zelMsgProps **props);
int zelQueue_enqOne(zelQueue *queue, zelMsgProps *props);
/* On a failure the error's offset is the position of the failing message. */
int zelQueue_enqMany(zelQueue *queue, uint32_t numProps, zelMsgProps **props);
/* The queue's own options (made on first use; no reference added). */
int zelQueue_getDeqOptions(zelQueue *queue, zelDeqOptions **options);
int zelQueue_getEnqOptions(zelQueue *queue, zelEnqOptions **options);

/* Dequeue options; texts are valid while the options live. */
int zelDeqOptions_addRef(zelDeqOptions *options);
int zelDeqOptions_release(zelDeqOptions *options);
int zelDeqOptions_getCondition(zelDeqOptions *options, const char **value,
        uint32_t *valueLength);
int zelDeqOptions_setCondition(zelDeqOptions *options, const char *value,
        uint32_t valueLength);
int zelDeqOptions_getConsumerName(zelDeqOptions *options, const char **value,
        uint32_t *valueLength);
int zelDeqOptions_setConsumerName(zelDeqOptions *options, const char *value,
        uint32_t valueLength);
int zelDeqOptions_getCorrelation(zelDeqOptions *options, const char **value,
        uint32_t *valueLength);
int zelDeqOptions_setCorrelation(zelDeqOptions *options, const char *value,
        uint32_t valueLength);
int zelDeqOptions_getMode(zelDeqOptions *options, uint32_t *value);
int zelDeqOptions_setMode(zelDeqOptions *options, uint32_t value);
int zelDeqOptions_getMsgId(zelDeqOptions *options, const char **value,
        uint32_t *valueLength);
int zelDeqOptions_setMsgId(zelDeqOptions *options, const char *value,
        uint32_t valueLength);
int zelDeqOptions_getNavigation(zelDeqOptions *options, uint32_t *value);
int zelDeqOptions_setNavigation(zelDeqOptions *options, uint32_t value);
int zelDeqOptions_getTransformation(zelDeqOptions *options,
        const char **value, uint32_t *valueLength);
int zelDeqOptions_setTransformation(zelDeqOptions *options,
        const char *value, uint32_t valueLength);
int zelDeqOptions_getVisibility(zelDeqOptions *options, uint32_t *value);
int zelDeqOptions_setVisibility(zelDeqOptions *options, uint32_t value);
/* seconds; 0 no wait, 4294967295 without limit */
int zelDeqOptions_getWait(zelDeqOptions *options, uint32_t *value);
int zelDeqOptions_setWait(zelDeqOptions *options, uint32_t value);

/* Enqueue options. */
int zelEnqOptions_addRef(zelEnqOptions *options);
int zelEnqOptions_release(zelEnqOptions *options);
int zelEnqOptions_setDeliveryMode(zelEnqOptions *options, uint16_t value);
int zelEnqOptions_getTransformation(zelEnqOptions *options,
        const char **value, uint32_t *valueLength);
int zelEnqOptions_setTransformation(zelEnqOptions *options,
        const char *value, uint32_t valueLength);
int zelEnqOptions_getVisibility(zelEnqOptions *options, uint32_t *value);
int zelEnqOptions_setVisibility(zelEnqOptions *options, uint32_t value);

/* Message properties. */
int zelMsgProps_addRef(zelMsgProps *props);
int zelMsgProps_release(zelMsgProps *props);
int zelMsgProps_getCorrelation(zelMsgProps *props, const char **value,
        uint32_t *valueLength);
int zelMsgProps_setCorrelation(zelMsgProps *props, const char *value,
        uint32_t valueLength);
int zelMsgProps_getDelay(zelMsgProps *props, int32_t *value);
int zelMsgProps_setDelay(zelMsgProps *props, int32_t value);
int zelMsgProps_getDeliveryMode(zelMsgProps *props, uint16_t *value);
int zelMsgProps_getExceptionQ(zelMsgProps *props, const char **value,
        uint32_t *valueLength);
int zelMsgProps_setExceptionQ(zelMsgProps *props, const char *value,
        uint32_t valueLength);
int zelMsgProps_getExpiration(zelMsgProps *props, int32_t *value);
int zelMsgProps_setExpiration(zelMsgProps *props, int32_t value);
int zelMsgProps_getNumAttempts(zelMsgProps *props, int32_t *value);
int zelMsgProps_getOriginalMsgId(zelMsgProps *props, const char **value,
        uint32_t *valueLength);
int zelMsgProps_getPriority(zelMsgProps *props, int32_t *value);
int zelMsgProps_setPriority(zelMsgProps *props, int32_t value);
/* ready 0, waiting 1, processed 2, expired 3 */
int zelMsgProps_getState(zelMsgProps *props, uint32_t *value);
/* The identifier the last enqueue or dequeue gave it (empty before). */
int zelMsgProps_getMsgId(zelMsgProps *props, const char **value,
        uint32_t *valueLength);
/* The payload: its object (no reference added) and its bytes; each out
   argument may be null, the bytes only given with both. */
int zelMsgProps_getPayload(zelMsgProps *props, zelObject **obj,
        const char **value, uint32_t *valueLength);
int zelMsgProps_setPayloadBytes(zelMsgProps *props, const char *value,
        uint32_t valueLength);
int zelMsgProps_setPayloadObject(zelMsgProps *props, zelObject *obj);
/* A JSON payload: the message's JSON value (no reference added; none
   while it has none), read with zelJson_getValue; set from a tree of
   nodes, which the caller keeps. */
int zelMsgProps_getPayloadJson(zelMsgProps *props, zelJson **json);
int zelMsgProps_setPayloadJson(zelMsgProps *props, zelJsonNode *topNode);

/*-----------------------------------------------------------------------------
 * subscriptions: registrations for change and queue notifications, and the
 * notifications delivered to their callbacks
 *---------------------------------------------------------------------------*/

typedef struct zelSubscr zelSubscr;

/* bits of zelSubscrCreateParams.qos */
#define ZEL_SUBSCR_QOS_RELIABLE 0x01u
#define ZEL_SUBSCR_QOS_DEREG_NFY 0x02u
#define ZEL_SUBSCR_QOS_ROWIDS 0x04u
#define ZEL_SUBSCR_QOS_QUERY 0x08u
#define ZEL_SUBSCR_QOS_BEST_EFFORT 0x10u

/* event types of a notification */
#define ZEL_EVENT_STARTUP 1
#define ZEL_EVENT_SHUTDOWN 2
#define ZEL_EVENT_SHUTDOWN_ANY 3
#define ZEL_EVENT_DEREG 5
#define ZEL_EVENT_OBJCHANGE 6
#define ZEL_EVENT_QUERYCHANGE 7
#define ZEL_EVENT_AQ 100

/* bits of the operations of tables and rows */
#define ZEL_OPCODE_ALL_OPS 0x00u
#define ZEL_OPCODE_ALL_ROWS 0x01u
#define ZEL_OPCODE_INSERT 0x02u
#define ZEL_OPCODE_UPDATE 0x04u
#define ZEL_OPCODE_DELETE 0x08u
#define ZEL_OPCODE_ALTER 0x10u
#define ZEL_OPCODE_DROP 0x20u

/* one changed row of a table */
typedef struct {
    uint32_t operation;
    const char *rowid;
    uint32_t rowidLength;
} zelNotificationRow;

/* one changed table; no rows when operation has ZEL_OPCODE_ALL_ROWS */
typedef struct {
    uint32_t operation;
    const char *name;
    uint32_t nameLength;
    zelNotificationRow *rows;
    uint32_t numRows;
} zelNotificationTable;

/* one registered query whose result may have changed */
typedef struct {
    uint64_t id;
    uint32_t operation;
    zelNotificationTable *tables;
    uint32_t numTables;
} zelNotificationQuery;

/* One notification; everything it points to is valid only while the
   callback runs. errorInfo is set when the notification could not be read
   in full; registered is 0 once the registration has ended. */
struct zelNotification {
    uint32_t eventType;
    const char *dbName;
    uint32_t dbNameLength;
    zelNotificationTable *tables;
    uint32_t numTables;
    zelNotificationQuery *queries;
    uint32_t numQueries;
    zelErrorInfo *errorInfo;
    const void *txId;
    uint32_t txIdLength;
    int registered;
    const char *queueName;
    uint32_t queueNameLength;
    const char *consumerName;
    uint32_t consumerNameLength;
};

/* Registers a subscription on the connection (whose environment must have
   been created with ZEL_MODE_CREATE_EVENTS) and fills params->outRegId.
   The callback runs on threads of the client library, one notification at
   a time per subscription. */
int zelConn_subscribe(zelConn *conn, zelSubscrCreateParams *params,
        zelSubscr **subscr);
/* Ends the registration (no callback runs once this returns) and releases
   the caller's reference. */
int zelConn_unsubscribe(zelConn *conn, zelSubscr *subscr);
int zelSubscr_addRef(zelSubscr *subscr);
int zelSubscr_release(zelSubscr *subscr);
/* Prepares a query whose execution registers it under the subscription. */
int zelSubscr_prepareStmt(zelSubscr *subscr, const char *sql,
        uint32_t sqlLength, zelStmt **stmt);

/*-----------------------------------------------------------------------------
 * document store: the store of a connection, its collections, documents
 * and document cursors
 *---------------------------------------------------------------------------*/

typedef struct zelKivoDb zelKivoDb;
typedef struct zelKivoColl zelKivoColl;
typedef struct zelKivoDoc zelKivoDoc;
typedef struct zelKivoDocCursor zelKivoDocCursor;

/* bits of the flags argument */
#define ZEL_KIVO_FLAGS_ATOMIC_COMMIT 0x00000001u   /* commit when it succeeds */
#define ZEL_KIVO_FLAGS_CREATE_COLL_MAP 0x00000002u /* createCollection over a table */
#define ZEL_KIVO_FLAGS_INDEX_DROP_FORCE 0x00000004u

/* Which documents an operation works on; texts are pointer and byte
   length, and 0 (or a length of 0) means "not set". */
typedef struct {
    uint32_t numKeys;
    const char **keys;
    uint32_t *keyLengths;
    const char *key;
    uint32_t keyLength;
    const char *version;
    uint32_t versionLength;
    const char *filter;
    uint32_t filterLength;
    uint32_t skip;
    uint32_t limit;
    uint32_t fetchArraySize;
    /* callers of interface minor version 0 or 1 pass the record without
       the members below */
    const char *hint;
    uint32_t hintLength;
} zelKivoOperOptions;

/* Collection names: every names[i] points into one buffer (names[0] is its
   start); the names are not NUL-terminated. */
typedef struct {
    uint32_t numNames;
    const char **names;
    uint32_t *nameLengths;
} zelKivoCollNames;

int zelConn_getKivoDb(zelConn *conn, zelKivoDb **db);

int zelKivoDb_addRef(zelKivoDb *db);
int zelKivoDb_release(zelKivoDb *db);
/* *coll is none when openCollection finds no collection of that name */
int zelKivoDb_createCollection(zelKivoDb *db, const char *name,
        uint32_t nameLength, const char *metadata, uint32_t metadataLength,
        uint32_t flags, zelKivoColl **coll);
int zelKivoDb_openCollection(zelKivoDb *db, const char *name,
        uint32_t nameLength, uint32_t flags, zelKivoColl **coll);
/* limit 0: no limit; the names are freed with freeCollectionNames */
int zelKivoDb_getCollectionNames(zelKivoDb *db, const char *startName,
        uint32_t startNameLength, uint32_t limit, uint32_t flags,
        zelKivoCollNames *names);
int zelKivoDb_freeCollectionNames(zelKivoDb *db, zelKivoCollNames *names);
/* A document not yet stored anywhere. */
int zelKivoDb_createDocument(zelKivoDb *db, const char *key,
        uint32_t keyLength, const char *content, uint32_t contentLength,
        const char *mediaType, uint32_t mediaTypeLength, uint32_t flags,
        zelKivoDoc **doc);

int zelKivoColl_addRef(zelKivoColl *coll);
int zelKivoColl_release(zelKivoColl *coll);
int zelKivoColl_find(zelKivoColl *coll, const zelKivoOperOptions *options,
        uint32_t flags, zelKivoDocCursor **cursor);
/* *doc is none when nothing matched */
int zelKivoColl_findOne(zelKivoColl *coll, const zelKivoOperOptions *options,
        uint32_t flags, zelKivoDoc **doc);
int zelKivoColl_getDocCount(zelKivoColl *coll,
        const zelKivoOperOptions *options, uint32_t flags, uint64_t *count);
int zelKivoColl_remove(zelKivoColl *coll, const zelKivoOperOptions *options,
        uint32_t flags, uint64_t *count);
/* replaced and replacedDoc may be null */
int zelKivoColl_replaceOne(zelKivoColl *coll,
        const zelKivoOperOptions *options, zelKivoDoc *doc, uint32_t flags,
        int *replaced, zelKivoDoc **replacedDoc);
/* insertedDoc / insertedDocs / savedDoc may be null; options may be null */
int zelKivoColl_insertOneWithOptions(zelKivoColl *coll, zelKivoDoc *doc,
        const zelKivoOperOptions *options, uint32_t flags,
        zelKivoDoc **insertedDoc);
int zelKivoColl_insertManyWithOptions(zelKivoColl *coll, uint32_t numDocs,
        zelKivoDoc **docs, const zelKivoOperOptions *options, uint32_t flags,
        zelKivoDoc **insertedDocs);
int zelKivoColl_saveWithOptions(zelKivoColl *coll, zelKivoDoc *doc,
        const zelKivoOperOptions *options, uint32_t flags,
        zelKivoDoc **savedDoc);
int zelKivoColl_createIndex(zelKivoColl *coll, const char *indexSpec,
        uint32_t indexSpecLength, uint32_t flags);
int zelKivoColl_dropIndex(zelKivoColl *coll, const char *name,
        uint32_t nameLength, uint32_t flags, int *isDropped);
int zelKivoColl_drop(zelKivoColl *coll, uint32_t flags, int *isDropped);
int zelKivoColl_truncate(zelKivoColl *coll);
/* *doc is none when the collection has no data guide */
int zelKivoColl_getDataGuide(zelKivoColl *coll, uint32_t flags,
        zelKivoDoc **doc);
int zelKivoColl_getMetadata(zelKivoColl *coll, const char **value,
        uint32_t *valueLength);
int zelKivoColl_getName(zelKivoColl *coll, const char **value,
        uint32_t *valueLength);

/* A document's values stay valid while it lives. */
int zelKivoDoc_addRef(zelKivoDoc *doc);
int zelKivoDoc_release(zelKivoDoc *doc);
int zelKivoDoc_getKey(zelKivoDoc *doc, const char **value,
        uint32_t *valueLength);
int zelKivoDoc_getVersion(zelKivoDoc *doc, const char **value,
        uint32_t *valueLength);
int zelKivoDoc_getLastModified(zelKivoDoc *doc, const char **value,
        uint32_t *valueLength);
int zelKivoDoc_getCreatedOn(zelKivoDoc *doc, const char **value,
        uint32_t *valueLength);
int zelKivoDoc_getMediaType(zelKivoDoc *doc, const char **value,
        uint32_t *valueLength);
/* *encoding is the content's encoding name, or none when it is unknown */
int zelKivoDoc_getContent(zelKivoDoc *doc, const char **value,
        uint32_t *valueLength, const char **encoding);

int zelKivoDocCursor_addRef(zelKivoDocCursor *cursor);
int zelKivoDocCursor_release(zelKivoDocCursor *cursor);
/* *doc is none after the last document */
int zelKivoDocCursor_getNext(zelKivoDocCursor *cursor, uint32_t flags,
        zelKivoDoc **doc);
int zelKivoDocCursor_close(zelKivoDocCursor *cursor);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_H */
