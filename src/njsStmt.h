// Records of executing SQL from JavaScript: the variable record around one
// driver variable (a bind or a query column), the statement part of a call
// record, and the record of a ResultSet.
#ifndef NJS_STMT_H
#define NJS_STMT_H

#include "njsModule.h"

// bind directions
#define NJS_BIND_IN 3001
#define NJS_BIND_INOUT 3002
#define NJS_BIND_OUT 3003

// row shapes
#define NJS_OUT_FORMAT_ARRAY 4001
#define NJS_OUT_FORMAT_OBJECT 4002

// the size out binds get when none is given
#define NJS_DEFAULT_OUT_MAX_SIZE 200

// a size that makes the driver's variable keep values of any length
#define NJS_DYNAMIC_MAX_SIZE 4294967295u

struct njsVar;
struct njsDbObjectType;

// the chunk size and length of one LOB, read on the worker thread so that
// the main thread makes its Lob without a call into the database
struct njsLobSizes {
    uint32_t chunkSize;
    uint64_t length;
};

// the elements of a variable, or the rows one iteration of a DML
// RETURNING statement returned
struct njsVarBuffer {
    uint32_t numElements;
    zelData *data;
};

// one bind or one query column
struct njsVar {
    char *name;
    uint32_t nameLength;
    uint32_t pos;
    uint32_t dbType;
    uint32_t varType;
    uint32_t nativeType;
    zelVar *var;
    uint32_t bindDir;
    uint32_t maxArraySize;
    uint32_t maxSize;
    uint32_t dbSizeInBytes;
    int16_t precision;
    int8_t scale;
    bool isArray;
    bool isNullable;
    njsVarBuffer buffer;
    // LOB variables: the sizes of the LOBs in buffer, element by element
    njsLobSizes *lobSizes;
    uint32_t numReturnBuffers;
    njsVarBuffer *returnBuffers;
    // the column definitions of the cursors a cursor variable holds; every
    // result set made for one of them gets its own copy
    uint32_t numQueryVars;
    njsVar *queryVars;
    // object variables: the type (one reference) and, once known on the
    // main thread, its class record
    zelObjectType *objectType;
    njsDbObjectType *objectTypeRecord;
};

// a column fetch type asked for by name
struct njsFetchInfo {
    char *name;
    uint32_t nameLength;
    uint32_t type;
};

// the settings that decide how the columns of a query are fetched; a
// result set keeps its own copy for the cursors its rows hold
struct njsFetchRules {
    uint32_t numFetchInfo;
    njsFetchInfo *fetchInfo;
    uint32_t numFetchAsString;
    uint32_t *fetchAsString;
    uint32_t numFetchAsBuffer;
    uint32_t *fetchAsBuffer;
    uint32_t fetchArraySize;
    uint32_t prefetchRows;
    uint32_t outFormat;
    bool extendedMetaData;
    bool dbObjectAsPojo;
};

// the statements a procedural block returned as implicit results
struct njsImplicitResult {
    zelStmt *stmt;
    uint32_t numQueryVars;
    njsVar *queryVars;
};

// the statement part of a call record: owned by it, freed with it
struct njsStmtCall {
    // the connection record the statements belong to
    njsConnection *conn;
    char *sql;
    uint32_t sqlLength;
    zelStmt *stmt;
    zelStmtInfo stmtInfo;
    uint32_t numQueryColumns;
    uint32_t numVars;
    njsVar *vars;
    uint32_t numQueryVars;
    njsVar *queryVars;
    bool bindByName;
    uint32_t numIters;
    njsFetchRules rules;
    uint32_t maxRows;
    bool autoCommit;
    bool keepInStmtCache;
    bool batchErrors;
    bool dmlRowCounts;
    bool isExecuteMany;
    uint64_t rowCount;
    char *lastRowid;
    uint32_t lastRowidLength;
    uint32_t numImplicitResults;
    njsImplicitResult *implicitResults;
    uint32_t numRowCounts;
    uint64_t *rowCounts;
    uint32_t numBatchErrors;
    zelErrorInfo *batchErrorInfos;
    char **batchErrorMessages;

    // _getRows of a result set
    uint32_t numRows;
    uint32_t bufferRowIndex;
    uint32_t numRowsFetched;
    bool releaseAfter;
    bool releaseWhenDone;
    bool released;

    // execute: the first round of rows fetched with it (package only)
    bool fetchFirstRound;
    bool firstRoundDefined;
    bool fetchedFirstRound;

    // the members of a Lob and _createLob
    zelLob *lob;
    uint32_t lobType;
    uint64_t lobOffset;
    char *lobData;
    const char *lobBufferData;
    uint64_t lobDataLength;
    njsLobSizes lobSizes;

    // the activeCall slot of the object the call holds, if any
    njsAsyncCall **heldBy;
};

// the record of a Lob: a null LOB means closed
struct njsLob {
    zelLob *lob;
    njsVarentaDb *varentaDb;
    uint32_t dbType;
    char *buffer;
    uint32_t bufferSize;
    uint32_t pieceSize;
    uint32_t chunkSize;
    uint64_t length;
    bool isAutoClose;
    // a write happened: the length is read again before the next read
    bool isLengthStale;
    // the call now working on the Lob, if any
    njsAsyncCall *activeCall;
};

// the record of a ResultSet: a null statement means closed
struct njsResultSet {
    zelStmt *stmt;
    njsConnection *conn;
    uint32_t numQueryVars;
    njsVar *queryVars;
    njsFetchRules rules;
    bool varsDefined;
    // the call now working on the result set, if any
    njsAsyncCall *activeCall;
};

// njsStmtCall
njsStmtCall *njsStmtCall_get(njsAsyncCall *call);
void njsStmtCall_free(njsStmtCall *stmtCall);
bool njsStmtCall_bindVars(njsAsyncCall *call);
napi_value njsStmtCall_queueHolding(njsAsyncCall *call, napi_env env,
        njsAsyncCall **activeCall, bool argsOk, const char *resourceName,
        njsAsyncWorkFunc work, njsAsyncAfterWorkFunc afterWork);
void njsStmtCall_endHold(njsAsyncCall *call);
void njsFetchRules_free(njsFetchRules *rules);
bool njsFetchRules_copy(const njsFetchRules *source, njsFetchRules *target);

// njsVar
void njsVar_freeArray(njsVar *vars, uint32_t numVars);
bool njsVar_copyDefinitions(const njsVar *source, uint32_t numVars,
        njsVar **target);
bool njsVar_readBinds(njsAsyncCall *call, napi_env env, napi_value binds);
bool njsVar_readManyBinds(njsAsyncCall *call, napi_env env,
        napi_value rows, napi_value bindDefs, napi_value numberColumns);
bool njsVar_processOutBinds(njsAsyncCall *call);
bool njsVar_readLobSizes(njsAsyncCall *call, njsVar *var, uint32_t first,
        uint32_t count);
bool njsVar_getValue(njsAsyncCall *call, napi_env env, njsVar *var,
        zelData *data, const njsFetchRules *rules, napi_value parent,
        napi_value *result);
bool njsVar_buildOutBinds(njsAsyncCall *call, napi_env env,
        uint32_t iteration, napi_value *result);

// the column variables a connection keeps for its next query
void njsSpareVars_keep(njsConnection *conn, njsVar *vars, uint32_t numVars);
void njsSpareVars_adopt(njsConnection *conn, njsVar *vars, uint32_t numVars,
        uint32_t numRows);
void njsSpareVars_release(njsConnection *conn);

// query columns and result sets
bool njsResultSet_defineColumns(njsAsyncCall *call, zelStmt *stmt,
        const njsFetchRules *rules, uint32_t *numQueryVars,
        njsVar **queryVars);
bool njsResultSet_new(njsAsyncCall *call, napi_env env,
        njsConnection *conn, zelStmt **stmt,
        uint32_t *numQueryVars, njsVar **queryVars,
        const njsFetchRules *rules, napi_value parent, napi_value *result);
bool njsResultSet_fetchFirstRound(njsAsyncCall *call);
bool njsResultSet_buildColumns(njsAsyncCall *call, napi_env env,
        njsVar *queryVars, uint32_t numQueryVars, const njsFetchRules *rules,
        napi_value *result);
bool njsResultSet_makeNamesUnique(napi_env env, njsVar *vars,
        uint32_t numVars);
bool njsResultSet_buildMetaData(napi_env env, const njsVar *queryVars,
        uint32_t numQueryVars, bool extended, napi_value *result);
extern const njsClassSpec njsClassDefResultSet;

// njsLob
bool njsLob_readSizes(njsAsyncCall *call, zelLob *lob, njsLobSizes *sizes);
bool njsLob_new(njsAsyncCall *call, napi_env env, zelLob **lob,
        uint32_t dbType, bool isAutoClose, const njsLobSizes *sizes,
        napi_value parent, napi_value *result);
extern const njsClassSpec njsClassDefLob;

// the members of Connection that run SQL or make LOBs
napi_value njsConnection_createLob(napi_env env, napi_callback_info info);
napi_value njsConnection_execute(napi_env env, napi_callback_info info);
napi_value njsConnection_executeAll(napi_env env, napi_callback_info info);
napi_value njsConnection_executeMany(napi_env env, napi_callback_info info);
napi_value njsConnection_getStatementInfo(napi_env env,
        napi_callback_info info);
bool njsConnection_createCall(napi_env env, napi_callback_info info,
        size_t numArgs, napi_value *args, njsAsyncCall **call);

#endif
