// zelStmt.h - statements: one prepared SQL text of a connection with the
// variables bound to its placeholders. Preparing, classifying, closing and
// the public entry pattern (zelStmt.cpp), binding (zelStmtBind.cpp) and
// executing with row counts (zelStmtExecute.cpp), the columns of queries
// and fetching (zelStmtQuery.cpp) and batch errors and per-iteration row
// counts (zelStmtBatch.cpp).
#ifndef ZEL_STMT_H
#define ZEL_STMT_H

#include "zelConn.h"
#include "zelHandle.h"
#include "zelVxl.h"

// rows per fetch at creation and for a size of 0
#define ZEL_STMT_DEFAULT_FETCH_ARRAY_SIZE 100
// rows the library reads ahead on execute, at creation
#define ZEL_STMT_DEFAULT_PREFETCH_ROWS 2
// the list of bound variables grows by this many entries
#define ZEL_STMT_BIND_VARS_INCREMENT 8

// one bound placeholder: by position (name empty) or by name (pos 0)
struct zelStmtBindVar {
    zelVar *var;                // holds a reference
    uint32_t pos;
    char *name;                 // owned copy
    uint32_t nameLength;
};

struct zelStmt {
    zelHandleHeader header;
    zelConn *conn;              // holds a reference
    uint32_t openSlot;          // in the connection's open statements
    VXLStmt *handle;            // none once closed
    // of an implicit result: the statement that returned it, which owns
    // its handle; holds a reference
    zelStmt *parentStmt;
    uint32_t fetchArraySize;
    uint32_t prefetchRows;
    uint32_t numBindVars;
    uint32_t allocatedBindVars;
    zelStmtBindVar *bindVars;
    uint32_t bufferRowCount;    // rows in the fetch buffer
    uint32_t bufferRowIndex;    // next buffered row to hand out
    uint32_t numQueryVars;
    zelVar **queryVars;         // one per column, each holds a reference
    zelQueryInfo *queryInfo;    // one per column
    uint32_t numBatchErrors;    // of the last execute with batch errors
    zelErrorRecord *batchErrors;
    uint64_t rowCount;          // rows handed out since a query's execute
    uint64_t bufferMinRow;      // row number of the first buffered row
    zelRowid *lastRowid;        // of the last DML; holds a reference
    uint16_t statementType;     // the library's; 0 until known
    bool hasRowsToFetch;
    bool isReturning;
    bool deleteFromCache;       // drop from the statement cache on close
    bool closing;               // under the environment's lock
    bool ownsHandle;            // a cursor's empty handle: freed, not released
};

// The free routine of statements: closes one still open, without
// reporting errors, then releases the connection.
void zelStmt_free(void *handle, zelErrorContext *error);

// Closes a statement: releases its variables and gives its library
// statement back (dropped from the cache when it is marked so). A second
// close does nothing. A close the connection runs leaves the connection's
// list to the connection.
int zelStmt_closeInternal(zelStmt *stmt, bool reportErrors,
        bool byConnection, zelErrorContext *error);

// Closes every statement still open on a connection that is closing,
// without reporting errors, and empties its list.
void zelStmt_closeAllOf(zelConn *conn, zelErrorContext *error);

// The pattern of the statement functions: the entry check, then the
// statement must be open (ZEL-1039) and its connection connected
// (ZEL-1010), then the body, inside the connection's gate.
int zelStmt_checkOpen(const zelStmt *stmt, zelErrorContext *error);

template <typename Body>
int zelStmt_run(const char *fnName, zelStmt *stmt, Body &&body)
{
    return zelPublicCall_run(fnName, stmt, ZEL_HTYPE_STMT,
            [&](zelErrorContext *error) {
                // inside the gate no connection close can close the
                // statement under the call
                zelCallPass pass(stmt->conn->calls);
                if (zelStmt_checkOpen(stmt, error) < 0 ||
                        zelConn_checkConnected(stmt->conn, pass, error) < 0)
                    return -1;
                if (body(error) < 0)
                    return zelConn_checkFailure(stmt->conn, error);
                return 0;
            });
}

// A statement prepared on the connection (the body of
// zelConn_prepareStmt, for the callers that checked its arguments).
int zelStmt_create(zelConn *conn, const char *sql, uint32_t sqlLength,
        zelStmt **stmt, zelErrorContext *error);

// A statement around a result set a procedural block returned.
int zelStmt_createImplicitResult(zelStmt *parent, VXLStmt *handle,
        zelStmt **stmt, zelErrorContext *error);

// A statement around a fresh, empty library statement that a procedural
// block opens a query into (the element of a cursor variable).
int zelStmt_createForCursor(zelConn *conn, zelStmt **stmt,
        zelErrorContext *error);
// Reads what a block opened into such a statement: its type and columns.
int zelStmt_readOpenedCursor(zelStmt *stmt, zelErrorContext *error);

// Statement kinds by the library's type.
bool zelStmt_isQuery(const zelStmt *stmt);
bool zelStmt_isDML(const zelStmt *stmt);
bool zelStmt_isDDL(const zelStmt *stmt);
bool zelStmt_isProcedural(const zelStmt *stmt);

// Binding (zelStmtBind.cpp): a variable at a position (name none) or a
// name (pos 0).
int zelStmt_bindVar(zelStmt *stmt, zelVar *var, uint32_t pos,
        const char *name, uint32_t nameLength, zelErrorContext *error);
// Releases every bound variable and the list.
void zelStmt_freeBindVars(zelStmt *stmt, zelErrorContext *error);
// Binds every bound variable again, to a library statement made anew.
int zelStmt_bindAllAgain(zelStmt *stmt, zelErrorContext *error);

// Gives the library statement back to the session's statement cache, or
// drops it from there when the statement is marked so (zelStmt.cpp).
int zelStmt_releaseHandle(zelStmt *stmt, zelErrorContext *error);

// Queries (zelStmtQuery.cpp): the columns' metadata, after an execute;
// releasing the columns' variables and metadata.
int zelStmt_readQueryInfo(zelStmt *stmt, zelErrorContext *error);
void zelStmt_freeQueryVars(zelStmt *stmt, zelErrorContext *error);

// Batch errors (zelStmtBatch.cpp): each failed iteration of the last
// execute with batch errors, kept as an error record with its iteration as
// the offset.
int zelStmt_readBatchErrors(zelStmt *stmt, zelErrorContext *error);
void zelStmt_discardBatchErrors(zelStmt *stmt);

// The error context the variables' callbacks report into while a library
// call runs: a record of its own, so that the library's report of a
// callback that failed does not overwrite the callback's reason.
class zelStmtCallbackError {
public:
    explicit zelStmtCallbackError(zelErrorContext *call);
    ~zelStmtCallbackError();
    zelStmtCallbackError(const zelStmtCallbackError &) = delete;
    zelStmtCallbackError &operator=(const zelStmtCallbackError &) = delete;

    zelErrorContext *context() { return &callback; }
    // After the library call failed: true when a callback failed, whose
    // reason then becomes the call's error.
    bool tookOver();

private:
    zelErrorContext *call;
    zelErrorRecord record;
    zelErrorContext callback;
};

// Executing (zelStmtExecute.cpp). A query whose table was re-created with
// other columns is prepared again and run once more when reexecuteAllowed.
int zelStmt_runIterations(zelStmt *stmt, uint32_t numIters, uint32_t mode,
        bool reexecuteAllowed, zelErrorContext *error);
int zelStmt_rowCountOf(zelStmt *stmt, uint64_t *count,
        zelErrorContext *error);

#endif // ZEL_STMT_H
