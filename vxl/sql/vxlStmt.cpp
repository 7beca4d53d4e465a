// vxlStmt.cpp - statement handles, their attributes, the statement cache,
// VXLStmtPrepare2 and VXLStmtRelease.
#include "vxlStmt.h"

#include "vxlCall.h"
#include "vxlDbErrors.h"
#include "vxlRowid.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlStmtCursor.h"
#include "vxlStmtErrors.h"

#include <cstring>

namespace {

// 1,073,741,824 bytes; VXLStmtPrepare2 refuses a longer text before reading it.
constexpr uint32_t MAX_SQL_LENGTH = 1u << 30;

// Reads the handle without entering a call on the session. An allocated handle that was never
// prepared has no entry, so the cases that depend on one fall back to an unknown type, a zero or
// VXL_NO_DATA.
int stmtAttrGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
                VXLError *error)
{
    const auto *stmt = static_cast<const VXLStmt *>(handle);
    const VxlStmtEntry *entry = stmt->entry.get();
    switch (attribute) {
    case VXL_ATTR_CHNF_REGHANDLE:
        return vxlAttr_getScalar(stmt->subscription, value, valueLength);
    case VXL_ATTR_STMT_TYPE:
        return vxlAttr_getScalar<uint16_t>(entry ? entry->text.type : VXL_STMT_UNKNOWN, value,
                                           valueLength);
    case VXL_ATTR_STMT_IS_RETURNING:
        return vxlAttr_getScalar<uint8_t>(entry && entry->text.returning, value, valueLength);
    case VXL_ATTR_STATEMENT:
        // The caller receives a pointer into the entry's own text, not a copy, so it is good only
        // while the entry lives. The length is in bytes.
        if (!entry || entry->sql.empty())
            return VXL_NO_DATA;
        *static_cast<const char **>(value) = entry->sql.data();
        if (valueLength)
            *valueLength = static_cast<uint32_t>(entry->sql.size());
        return VXL_SUCCESS;
    case VXL_ATTR_BIND_COUNT:
        return vxlAttr_getScalar<uint32_t>(entry ? entry->text.distinct : 0, value, valueLength);
    case VXL_ATTR_ROW_COUNT:
        // Keeps the low 32 bits of the count: 4294967297 rows read as 1 here.
        // VXL_ATTR_UB8_ROW_COUNT gives the full value.
        return vxlAttr_getScalar<uint32_t>(static_cast<uint32_t>(stmt->rowCount), value,
                                           valueLength);
    case VXL_ATTR_UB8_ROW_COUNT:
        return vxlAttr_getScalar<uint64_t>(stmt->rowCount, value, valueLength);
    case VXL_ATTR_ROWS_FETCHED:
        return vxlAttr_getScalar<uint32_t>(stmt->rowsFetched, value, valueLength);
    case VXL_ATTR_PREFETCH_ROWS:
        return vxlAttr_getScalar<uint32_t>(stmt->prefetchRows, value, valueLength);
    case VXL_ATTR_PARAM_COUNT: {
        uint32_t columns = 0;
        // Columns are known only from the engine statement, so the count is 0 before the first
        // execute, for anything but a query, and again after closeEngines until the next execute.
        if (entry && entry->engine && entry->text.type == VXL_STMT_SELECT)
            columns = vxlStmtCursor_visible(*entry, *entry->engine);
        return vxlAttr_getScalar<uint32_t>(columns, value, valueLength);
    }
    case VXL_ATTR_PARSE_ERROR_OFFSET:
        return vxlAttr_getScalar<uint16_t>(stmt->parseOffset, value, valueLength);
    case VXL_ATTR_NUM_DML_ERRORS:
        return vxlAttr_getScalar<uint32_t>(stmt->batchErrors, value, valueLength);
    case VXL_ATTR_ROWID: {
        if (!stmt->hasLastRowid)
            return VXL_NO_DATA;
        // Here `value` is the caller's own rowid descriptor, which is filled in place, and not the
        // address of a variable to write to.
        auto *rowid = vxlHandle_as<VXLRowid>(value);
        if (!rowid)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "rowid");
        vxlRowid_set(rowid, stmt->lastObjectId, stmt->lastRowNumber);
        return VXL_SUCCESS;
    }
    case VXL_ATTR_DML_ROW_COUNT_ARRAY:
        // Hands out the vector's own storage, which is good only until the counts change or the
        // handle goes. The length reported is the number of iterations, not bytes.
        if (stmt->iterationCounts.empty())
            return VXL_NO_DATA;
        *static_cast<const uint64_t **>(value) = stmt->iterationCounts.data();
        if (valueLength)
            *valueLength = static_cast<uint32_t>(stmt->iterationCounts.size());
        return VXL_SUCCESS;
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// Only the prefetch count and the subscription can be set. The other attributes that stmtAttrGet
// knows are listed so that they report read-only instead of invalid; a new readable attribute
// belongs in this list too.
int stmtAttrSet(VxlHandle *handle, uint32_t attribute, const void *value, uint32_t valueLength,
                VXLError *error)
{
    auto *stmt = static_cast<VXLStmt *>(handle);
    switch (attribute) {
    case VXL_ATTR_PREFETCH_ROWS:
        return vxlAttr_setScalar(handle, attribute, stmt->prefetchRows, value, valueLength, error);
    case VXL_ATTR_CHNF_REGHANDLE:
        // Checked when a query runs: the handle may be freed meanwhile.
        stmt->subscription = static_cast<VXLSubscription *>(const_cast<void *>(value));
        return VXL_SUCCESS;
    case VXL_ATTR_STMT_TYPE:
    case VXL_ATTR_STMT_IS_RETURNING:
    case VXL_ATTR_STATEMENT:
    case VXL_ATTR_BIND_COUNT:
    case VXL_ATTR_ROW_COUNT:
    case VXL_ATTR_UB8_ROW_COUNT:
    case VXL_ATTR_ROWS_FETCHED:
    case VXL_ATTR_PARAM_COUNT:
    case VXL_ATTR_PARSE_ERROR_OFFSET:
    case VXL_ATTR_NUM_DML_ERRORS:
    case VXL_ATTR_DML_ROW_COUNT_ARRAY:
    case VXL_ATTR_ROWID:
        return vxlAttr_readOnly(handle, attribute, error);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// Must stay ahead of stmtRegistration, which takes it at start-up: objects of one source file are
// initialised in the order they are defined.
const VxlKind stmtKind = vxlKindOf<VXLStmt>(false, "statement", stmtAttrGet, stmtAttrSet);
const VxlKindRegistration stmtRegistration(stmtKind);

// The statement an entry's engine statement is kept for is reset between
// users, so that an idle entry holds no rows open; one that cannot be
// reset (it failed) is closed and made again at its next execute.
void quiesce(VxlStmtEntry &entry)
{
    if (entry.engine && !entry.engine->reset())
        entry.engine.reset();
}

// A handle may still share the entry, so the entry is marked rather than freed. VXLStmtRelease
// sees the mark and leaves the session alone.
void close(VxlStmtEntry &entry)
{
    entry.engine.reset();
    entry.closed = true;
}

} // namespace

VXLStmt::~VXLStmt()
{
    // Freeing can happen on any thread, so the engine statement is not touched here; sweep closes
    // it within a later call on the session. After VXLStmtRelease there is no entry left to mark.
    if (entry && entry->cursor)
        entry->released = true;
    // The caller may have freed some of these already, so each handle is checked for being live
    // first. Destroying a result runs this destructor for it in turn and marks its own cursor
    // entry.
    for (VXLStmt *result : results)
        if (vxlHandle_as<VXLStmt>(result))
            vxlHandle_destroy(result);
    // The list is indexed by placeholder position, so positions that were never bound are null.
    for (VXLBind *bind : binds)
        if (bind && vxlHandle_as<VXLBind>(bind))
            vxlHandle_destroy(bind);
    for (VXLDefine *define : defines)
        if (define && vxlHandle_as<VXLDefine>(define))
            vxlHandle_destroy(define);
}

// Handles not yet released keep their entries alive through the shared pointer, with the engine
// statement gone and the closed mark set.
VxlStmtCache::~VxlStmtCache()
{
    for (auto *list : {&idle_, &busy_})
        for (const auto &entry : *list)
            close(*entry);
}

void VxlStmtCache::closeEngines()
{
    // Unlike close, this leaves `closed` unset and keeps the text and translation, so the entries
    // stay usable and need only a new engine statement.
    for (auto *list : {&idle_, &busy_})
        for (const auto &entry : *list)
            entry->engine.reset();
}

// Matches the text byte for byte, so a difference in case or spacing makes a separate entry. Only
// idle entries are searched: two handles that hold the same text at once never share one engine
// statement.
std::shared_ptr<VxlStmtEntry> VxlStmtCache::take(const char *sql, size_t length)
{
    std::string_view text(sql ? sql : "", length);
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        if ((*it)->sql == text) {
            // Moves the list node itself, so the entry keeps its address and what it has learnt.
            busy_.splice(busy_.begin(), idle_, it);
            return busy_.front();
        }
    }
    auto entry = std::make_shared<VxlStmtEntry>();
    entry->sql.assign(text);
    entry->text = vxlStmtText_read(entry->sql.data(), entry->sql.size());
    busy_.push_front(entry);
    return entry;
}

// The entry starts as a translated query and its text is not scanned, so its placeholder fields
// keep their defaults. The cursor flag makes give drop it instead of keeping it idle.
std::shared_ptr<VxlStmtEntry> VxlStmtCache::adopt(std::string sql)
{
    auto entry = std::make_shared<VxlStmtEntry>();
    entry->sql = std::move(sql);
    entry->text.type = VXL_STMT_SELECT;
    entry->translated = true;
    entry->cursor = true;
    busy_.push_front(entry);
    return entry;
}

void VxlStmtCache::sweep(VxlCall &call)
{
    for (auto it = busy_.begin(); it != busy_.end();) {
        VxlStmtEntry &entry = **it;
        if (!entry.cursor || !entry.released) {
            ++it;
            continue;
        }
        if (entry.engine)
            entry.engine->enter(call); // its end leaves the work as the call found it
        // Comes before the erase, which may drop the last reference to the entry.
        close(entry);
        it = busy_.erase(it);
    }
}

int vxlStmt_createOwned(VXLEnv *env, VXLError *error, VXLStmt *&stmt)
{
    if (vxlHandle_createOwned(env, stmtKind, stmt) != VXL_SUCCESS)
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    return VXL_SUCCESS;
}

// An entry that is not in the busy list is left alone, but the idle list is still trimmed.
void VxlStmtCache::give(const std::shared_ptr<VxlStmtEntry> &entry, uint32_t capacity, bool drop)
{
    for (auto it = busy_.begin(); it != busy_.end(); ++it) {
        if (*it != entry)
            continue;
        if (drop || capacity == 0 || entry->cursor) {
            close(*entry);
            busy_.erase(it);
        } else {
            // Reset before it becomes idle, so that the next take finds no rows open.
            quiesce(*entry);
            idle_.splice(idle_.begin(), busy_, it);
        }
        // The iterator is now either erased or in the other list, so the loop must not advance it.
        break;
    }
    // New entries go in at the front, so the back is the one unused longest. With capacity 2 and
    // A, B idle, giving C makes C, A, B and closes B. A lowered capacity takes effect at the next
    // give.
    while (idle_.size() > capacity) {
        close(*idle_.back());
        idle_.pop_back();
    }
}

// Writes `result` only when it returns null. A bad error handle gives the plain status, as there
// is nowhere to record an error.
VXLStmt *vxlStmt_checked(VXLStmt *stmt, VXLError *error, int &result)
{
    VXLStmt *record = vxlHandle_as<VXLStmt>(stmt);
    if (!vxlHandle_as<VXLError>(error) || !record) {
        result = VXL_INVALID_HANDLE;
        return nullptr;
    }
    if (!record->entry) {
        result = vxlError_set(error, VXL_ERR_STMT_NOT_PREPARED);
        return nullptr;
    }
    return record;
}

// The call must have entered its session. Creating the cache on demand needs no lock, because
// calls on one session run one at a time.
VxlStmtCache &vxlStmt_cache(VxlCall &call)
{
    VxlSessionCore &session = call.session();
    if (!session.statements)
        session.statements = std::make_unique<VxlStmtCache>();
    return *session.statements;
}

int VXLStmtPrepare2(VXLSvcCtx *svc, VXLStmt **stmt, VXLError *error, const char *sql,
                    uint32_t sqlLength, const char *key, uint32_t keyLength, uint32_t syntax,
                    uint32_t mode)
{
    if (!vxlHandle_as<VXLError>(error) || !vxlHandle_as<VXLSvcCtx>(svc))
        return VXL_INVALID_HANDLE;
    if (!stmt)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "stmt");
    *stmt = nullptr;
    // A null text with length 0 is accepted and prepared as an empty statement.
    if (!sql && sqlLength)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "sql");
    if (key || keyLength)
        return vxlError_set(error, VXL_ERR_NOT_SUPPORTED_YET, "a statement key");
    if (syntax != VXL_NTV_SYNTAX)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, syntax);
    if (mode != VXL_PREP_DEFAULT)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    if (sqlLength > MAX_SQL_LENGTH)
        return vxlError_set(error, VXL_ERR_VALUE_TOO_LONG, sqlLength, VXL_ATTR_STATEMENT,
                            MAX_SQL_LENGTH);
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::stmtPrepare, error);
        if (call.enter(svc) != VXL_SUCCESS)
            return VXL_ERROR;
        VXLStmt *created = nullptr;
        if (vxlHandle_createOwned(svc->env, stmtKind, created) != VXL_SUCCESS)
            return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
        // Each prepare also closes the cursors whose handles were freed since the last sweep,
        // before it takes an entry.
        vxlStmt_cache(call).sweep(call);
        // A new entry has no engine statement yet; that is made at the first execute.
        created->entry = vxlStmt_cache(call).take(sql, sqlLength);
        created->svc = svc;
        created->session = &call.session();
        *stmt = created;
        return VXL_SUCCESS;
    });
}

int VXLStmtRelease(VXLStmt *stmt, VXLError *error, const char *key, uint32_t keyLength,
                   uint32_t mode)
{
    if (!vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    VXLStmt *record = vxlHandle_as<VXLStmt>(stmt);
    // Only prepared statements go back; allocated ones are freed.
    if (!record || !record->entry)
        return VXL_INVALID_HANDLE;
    if (key || keyLength)
        return vxlError_set(error, VXL_ERR_NOT_SUPPORTED_YET, "a statement key");
    // Any bit other than VXL_STRLS_DROP is refused, and the handle then stays valid.
    if (mode & ~uint32_t{VXL_STRLS_DROP})
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    return vxlGuard(error, [&] {
        int result = VXL_SUCCESS;
        // A closed entry has nothing left to give back, so releasing its handle just frees it and
        // succeeds.
        if (!record->entry->closed) {
            VxlCall call(VxlFunction::stmtRelease, error);
            result = call.enter(record->svc, true);
            if (result == VXL_SUCCESS) {
                if (record->entry->engine)
                    record->entry->engine->enter(call);
                vxlStmt_cache(call).give(record->entry, record->svc->stmtCacheSize,
                                         mode & VXL_STRLS_DROP);
                // Tested again because give may have closed the engine statement: on a drop, with
                // no room, or when its reset failed.
                if (record->entry->engine)
                    record->entry->engine->leave();
            }
        }
        // Runs even when entering the session failed, so the handle is gone whatever the result
        // and must not be released again. With the entry let go first, the destructor finds no
        // cursor to mark.
        record->entry.reset();
        vxlHandle_destroy(record);
        return result;
    });
}
