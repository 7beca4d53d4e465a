// vxlStmt.h - statement handles, their binds and defines, and the
// statement cache of a session.
//
// A prepared statement is an entry of its session's cache (VxlStmtCache):
// the SQL text, what was learnt from it once (type, placeholders) and the
// engine statement, made at the first execute and kept for the next ones.
// The handle VXLStmtPrepare2 gives holds the entry until VXLStmtRelease
// puts it back (or drops it). Every entry a session has, idle or handed
// out, stays listed in its cache, so that the session's end closes the
// engine statements before their connection goes; a handle whose session
// ended only learns so (ZKV-03114). An engine statement lives only on the
// session's active work: when that changes (a global transaction attached,
// detached or started from the session's own) the engine statements close
// and are made again at their next execute. Entries are used inside calls
// on their session, which run one at a time, so they need no lock of their
// own.
#ifndef VXL_STMT_H
#define VXL_STMT_H

#include "vxlEngine.h"
#include "vxlInternal.h"
#include "vxlSqlType.h"
#include "vxlStmtText.h"
#include "vxlTranslate.h"

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <vector>

class VxlCall;
class VxlSessionCore;
struct VxlBlockProgram;
struct VxlWork;

// Caller buffers of one bind or define.
struct VxlBuffers {
    void *value = nullptr;
    int64_t valueSize = 0;
    uint16_t dataType = 0;
    int16_t *indicators = nullptr;
    uint16_t *lengths16 = nullptr; // one of the two length arrays, or none
    uint32_t *lengths32 = nullptr;
    uint16_t *returnCodes = nullptr;
    uint8_t charsetForm = 1;
    uint32_t maxDataSize = 0;
    uint8_t lobPrefetchLength = 0; // of a LOB define: small values come with the row
    // Of an object bind or define (VXLBindObject, VXLDefineObject): the
    // type, and each element's indicator structure.
    const VXLType *objectType = nullptr;
    void **objectIndicators = nullptr;

    void *element(uint32_t index) const
    {
        return static_cast<char *>(value) + static_cast<size_t>(valueSize) * index;
    }
    uint32_t length(uint32_t index) const;
    void setLength(uint32_t index, uint32_t length) const;
};

struct VXLBind : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_BIND;

    VxlBuffers buffers;
    uint32_t position = 0; // of the placeholder (1 based)
    // An array bound to a procedural block: its elements at most, and the
    // caller's count of those in use (read before and written after).
    uint32_t maxArrayLength = 0;
    uint32_t *currentArrayLength = nullptr;
    // VXL_DATA_AT_EXEC: values come from the in callback, and RETURNING
    // ... INTO delivers its rows through the out callback.
    bool dynamic = false;
    VXLBindInCallback in = nullptr;
    void *inContext = nullptr;
    VXLBindOutCallback out = nullptr;
    void *outContext = nullptr;
    uint32_t rowsReturned = 0; // by the iteration being delivered
};

struct VXLDefine : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_DEFINE;

    VxlBuffers buffers;
    uint32_t position = 0; // of the column (1 based)
    // VXL_DYNAMIC_FETCH: the callback hands out where each piece goes.
    bool dynamic = false;
    VXLDefineCallback callback = nullptr;
    void *context = nullptr;
};

struct VxlStmtEntry {
    std::string sql;
    VxlStmtText text;                      // type and placeholders
    VxlTranslation translation;            // the engine text, made at the first execute
    bool translated = false;
    std::string namesKey;                  // what its names were resolved under (vxlNames_sessionKey)
    std::unique_ptr<VxlStatement> engine;  // once executed
    VxlWork *work = nullptr;               // the work the engine statement is on
    std::vector<VxlStoredForm> columnForms; // how each column keeps its values (text: an expression)
    std::vector<uint32_t> rowidObjects;     // of ROWID columns, their table's object id (vxlStmtRowid.h)
    std::string selectList;                // column names and declared types, as described
    int reprepares = 0;                    // the engine statement's, when selectList was read
    std::atomic<bool> closed{false};       // the session ended (read by callers outside its calls)
    std::shared_ptr<const VxlBlockProgram> block; // a procedural block's tree, parsed at its first execute
    // A query a block opened for its caller belongs to the handle it was
    // opened into; freeing that handle (on any thread) only marks the
    // entry, which the next call on the session closes (sweep).
    bool cursor = false;
    std::atomic<bool> released{false};
};

// One session's statements.
class VxlStmtCache {
public:
    ~VxlStmtCache(); // closes every entry

    // An idle entry of the text, or a new one; the cache keeps at most
    // `capacity` idle entries, the least recently used going first.
    std::shared_ptr<VxlStmtEntry> take(const char *sql, size_t length);
    // Puts an entry back; with drop, or no room, it goes.
    void give(const std::shared_ptr<VxlStmtEntry> &entry, uint32_t capacity, bool drop);
    size_t idle() const { return idle_.size(); }
    // A new entry of its own for a query a block opens, never idle.
    std::shared_ptr<VxlStmtEntry> adopt(std::string sql);
    // Closes the entries of cursors whose handles were freed.
    void sweep(VxlCall &call);
    // Closes the engine statements of every entry, which are made again at
    // their next execute: the session's active work changes. An open query
    // is then out of sequence.
    void closeEngines();

private:
    std::list<std::shared_ptr<VxlStmtEntry>> idle_; // most recently used first
    std::list<std::shared_ptr<VxlStmtEntry>> busy_;
};

struct VXLStmt : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_STMT;

    std::shared_ptr<VxlStmtEntry> entry;  // none for an allocated, empty handle
    VXLSvcCtx *svc = nullptr;             // where it was prepared
    const VxlSessionCore *session = nullptr; // whose cache the entry is in (compared, never read)
    std::vector<VXLBind *> binds;         // by placeholder position - 1
    std::vector<VXLDefine *> defines;     // by column - 1
    uint32_t prefetchRows = 1;
    uint64_t rowCount = 0;                // changed by the last execute, or fetched since it
    uint32_t rowsFetched = 0;             // by the last fetch
    std::vector<uint64_t> iterationCounts; // with VXL_EXEC_ARRAY_DML_ROWCOUNTS
    uint32_t batchErrors = 0;             // of the last execute with VXL_EXEC_BATCH_ERRORS
    uint16_t parseOffset = 0;             // of its last failure
    bool executed = false;                // a query was opened
    bool rowReady = false;                // its next row is read (execute reads the first)
    bool exhausted = false;               // and read to its end
    std::vector<VXLStmt *> results;       // implicit results the blocks it ran returned
    size_t nextResult = 0;                // the next one VXLStmtGetNextResult hands out
    bool hasLastRowid = false;            // the last execute changed a row of a table:
    uint32_t lastObjectId = 0;            //   the table's id
    int64_t lastRowNumber = 0;            //   and the row's number in it
    VXLSubscription *subscription = nullptr; // executing the query registers it here

    ~VXLStmt();
};

// The prepared statement a call was given: none, with `result` set to
// VXL_INVALID_HANDLE or the recorded error, for a handle that is not live
// or holds no prepared statement.
VXLStmt *vxlStmt_checked(VXLStmt *stmt, VXLError *error, int &result);

// The statement cache of a session, made on first use.
VxlStmtCache &vxlStmt_cache(VxlCall &call);

// Gives an entry the engine statement made for it on `work`, with the
// forms of its columns and its select list.
void vxlStmt_keepEngine(VxlStmtEntry &entry, std::unique_ptr<VxlStatement> engine, VxlWork &work);

// A statement handle the library makes and owns (an implicit result).
int vxlStmt_createOwned(VXLEnv *env, VXLError *error, VXLStmt *&stmt);

// The descriptor of column `position` (1 based) of an executed or
// described query, for VXLParamGet.
int vxlStmt_paramGet(VXLStmt *stmt, VXLError *error, void **param, uint32_t position);

// The batch error `index` recorded on an error handle, for VXLParamGet.
int vxlStmt_batchErrorGet(VXLError *error, VXLError *error2, void **batchError, uint32_t index);

#endif // VXL_STMT_H
