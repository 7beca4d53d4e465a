// vxlStmtExecute.cpp - VXLStmtExecute and VXLStmtFetch2: values bound per
// iteration, queries opened and read into the defines.
#include "vxlStmt.h"

#include "vxlAlterModify.h"
#include "vxlBlock.h"
#include "vxlBlockRoutines.h"
#include "vxlCall.h"
#include "vxlChangeCapture.h"
#include "vxlDbErrors.h"
#include "vxlDirectory.h"
#include "vxlObjectConstructor.h"
#include "vxlTypeCatalog.h"
#include "vxlLobRow.h"
#include "vxlNames.h"
#include "vxlNotifyQuery.h"
#include "vxlQueue.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlStmtDdl.h"
#include "vxlStmtCursor.h"
#include "vxlStmtDynamic.h"
#include "vxlStmtRowid.h"
#include "vxlStmtErrors.h"
#include "vxlStmtLastRow.h"
#include "vxlStmtTransaction.h"
#include "vxlStmtValues.h"
#include "vxlSequence.h"
#include "vxlStoreTriggers.h"
#include "vxlTranslateColumns.h"
#include "vxlUserStatement.h"
#include "vxlWork.h"

#include <optional>

namespace {

constexpr uint32_t EXECUTE_MODES = VXL_EXEC_DESCRIBE_ONLY | VXL_EXEC_COMMIT_ON_SUCCESS |
                                   VXL_EXEC_BATCH_ERRORS | VXL_EXEC_PARSE_ONLY |
                                   VXL_EXEC_ARRAY_DML_ROWCOUNTS;

// Keeps a kept engine statement entered for the length of a call.
class Entered {
public:
    Entered(VxlStatement &engine, VxlCall &call) : engine_(engine) { engine_.enter(call); }
    ~Entered() { engine_.leave(); }
    Entered(const Entered &) = delete;
    Entered &operator=(const Entered &) = delete;

private:
    VxlStatement &engine_;
};

uint16_t offsetOf(VXLError *error)
{
    const VXLError *self = vxlHandle_as<VXLError>(error);
    return self ? static_cast<uint16_t>(self->errors.offset) : 0;
}

// The names and declared types of the columns of an engine statement.
std::string selectListOf(const VxlStatement &engine)
{
    std::string list;
    for (int column = 0; column < engine.columns(); column++) {
        const char *name = engine.columnName(column);
        const char *declared = engine.declaredType(column);
        list.append(name ? name : "").append(1, '\0');
        list.append(declared ? declared : "").append(1, '\0');
    }
    return list;
}

// The engine statement of an entry on the call's work, made when the
// entry has none there yet from the entry's translation (made once). A
// failure to translate or prepare is the call's error, its parse offset
// in the user's text.
int engineFor(VxlCall &call, VXLStmt &stmt)
{
    VxlStmtEntry &entry = *stmt.entry;
    VxlWork &work = call.session().activeWork();
    // Names resolve for the session's current schema and the privileges of
    // the moment: a change of either makes the statement anew.
    // So does a table whose column types the translation read, re-created
    // with other types; a query whose select list that changes fails with
    // ZKV-01007 once, as any query of a re-created table.
    std::string described;
    if (!vxlNames_sameKey(call, entry.namesKey)) {
        entry.translated = false;
        entry.engine.reset();
    } else if (entry.translated && vxlTranslateColumns_stale(call, work, entry.translation)) {
        entry.translated = false;
        entry.engine.reset();
        if (entry.text.type == VXL_STMT_SELECT)
            described = entry.selectList;
    }
    if (entry.engine && entry.work == &work)
        return VXL_SUCCESS;
    entry.engine.reset();
    if (!entry.translated) {
        VxlNameScope scope;
        VxlColumnReader columns = vxlTranslateColumns_engineReader(call, work);
        int named = vxlNames_sessionScope(call, scope);
        scope.objectColumnType = vxlTypeCatalog_columnTypes(call);
        if (named != VXL_SUCCESS ||
            vxlTranslate_statement(call.error(), entry.sql, entry.translation, &scope,
                                   &columns) != VXL_SUCCESS) {
            stmt.parseOffset = offsetOf(call.error());
            return VXL_ERROR;
        }
        vxlTranslateColumns_noteVersion(call, work, entry.translation);
        entry.translated = true;
        entry.namesKey = vxlNames_sessionKey(call);
    }
    if (vxlObjectConstructor_ensure(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    auto engine = std::make_unique<VxlStatement>(call, work, entry.translation.engineSql);
    engine->leave();
    if (engine->status() != VXL_SUCCESS) {
        vxlTranslate_mapErrorOffset(call.error(), entry.translation);
        stmt.parseOffset = offsetOf(call.error());
        return VXL_ERROR;
    }
    if (engine->empty())
        return vxlError_set(call.error(), VXL_ERR_INVALID_SQL);
    if (vxlStmtCursor_check(call, work, entry.translation) != VXL_SUCCESS)
        return VXL_ERROR;
    if (entry.text.type == VXL_STMT_SELECT) // LOB columns reach their rows
        vxlLobRow_addRowid(call, work, entry.translation.engineSql, engine);
    vxlStmt_keepEngine(entry, std::move(engine), work);
    if (!described.empty() && described != entry.selectList)
        return vxlError_set(call.error(), VXL_ERR_NOT_IN_SELECT_LIST);
    return VXL_SUCCESS;
}

// Binds element `index` of every bind (a dynamic bind: the value its
// callback gives for iteration `index`): engine parameter N is placeholder
// position N (the translator numbers the distinct names in the order the
// statement text gives them positions); every placeholder needs one, also
// those RETURNING ... INTO writes, which come after the engine's.
int bindOne(VXLStmt &stmt, VxlStatement &engine, size_t slot, uint32_t index, VXLError *error)
{
    VXLBind *bind = slot < stmt.binds.size() ? stmt.binds[slot] : nullptr;
    if (!bind)
        return vxlError_set(error, VXL_ERR_NOT_ALL_BOUND);
    int parameter = static_cast<int>(slot) + 1;
    return bind->dynamic
               ? vxlStmtDynamic_bind(engine, parameter, *bind, index, stmt.env, error)
               : vxlStmtValues_bind(engine, parameter, bind->buffers, index, stmt.env, error,
                                    true);
}

int bindAll(VXLStmt &stmt, VxlStatement &engine, uint32_t index, VXLError *error)
{
    size_t parameters = static_cast<size_t>(engine.parameters());
    for (size_t slot = 0; slot < parameters; slot++)
        if (bindOne(stmt, engine, slot, index, error) != VXL_SUCCESS)
            return VXL_ERROR;
    for (uint32_t position : stmt.entry->translation.returningInto)
        if (position > stmt.binds.size() || !stmt.binds[position - 1])
            return vxlError_set(error, VXL_ERR_NOT_ALL_BOUND);
    return VXL_SUCCESS;
}

// The result of a call whose values all moved: VXL_SUCCESS_WITH_INFO
// when one was cut (1406) or a null met no indicator (1405).
int warned(VXLError *error, int32_t warning)
{
    if (!warning)
        return VXL_SUCCESS;
    if (warning == 1406)
        vxlError_set(error, VXL_ERR_TRUNCATED);
    else
        vxlError_set(error, VXL_ERR_NULL_NO_INDICATOR);
    return VXL_SUCCESS_WITH_INFO;
}

// Reads up to `rows` rows into the defines; VXL_NO_DATA when the query
// ended (the rows read are in rowsFetched), VXL_SUCCESS_WITH_INFO when a
// value was cut or a null met no indicator.
int fetchRows(VxlCall &call, VXLStmt &stmt, VxlStatement &engine, uint32_t rows)
{
    VXLError *error = call.error();
    stmt.rowsFetched = 0;
    int32_t warning = 0;
    int columns = static_cast<int>(vxlStmtCursor_visible(*stmt.entry, engine));
    for (const VXLDefine *define : stmt.defines)
        if (define && static_cast<int>(define->position) > columns)
            return vxlError_set(error, VXL_ERR_NOT_IN_SELECT_LIST);
    while (stmt.rowsFetched < rows) {
        if (!stmt.rowReady && !(stmt.rowReady = engine.row()))
            break;
        for (VXLDefine *define : stmt.defines) {
            size_t column = define ? define->position - 1 : 0;
            VxlStoredForm form = stmt.entry->columnForms[column];
            const std::vector<uint32_t> &rowids = stmt.entry->rowidObjects;
            if (define && !rowids.empty() && rowids[column] && !define->dynamic &&
                vxlStmtRowid_define(engine, static_cast<int>(column), rowids[column],
                                    define->buffers, stmt.rowsFetched, &warning))
                continue;
            const VxlTranslation::NestedCursor *cursor =
                define && define->buffers.dataType == VXL_TYPE_CURSOR && !define->dynamic
                    ? vxlStmtCursor_at(*stmt.entry, column)
                    : nullptr;
            if (cursor) {
                if (vxlStmtCursor_define(call, stmt, engine, *cursor, define->buffers,
                                         stmt.rowsFetched) != VXL_SUCCESS) {
                    stmt.rowReady = false;
                    return VXL_ERROR;
                }
                continue;
            }
            if (define &&
                (define->dynamic
                     ? vxlStmtDynamic_define(engine, static_cast<int>(column), form, *define,
                                             stmt.rowsFetched, stmt.env, error, &warning)
                     : vxlStmtValues_define(engine, static_cast<int>(column), form,
                                            define->buffers, stmt.rowsFetched, stmt.env, error,
                                            &warning)) != VXL_SUCCESS) {
                stmt.rowReady = false;
                return VXL_ERROR;
            }
        }
        stmt.rowReady = false;
        stmt.rowsFetched++;
    }
    stmt.rowCount += stmt.rowsFetched;
    if (engine.status() != VXL_SUCCESS) {
        stmt.exhausted = true;
        return VXL_ERROR;
    }
    if (stmt.rowsFetched < rows) {
        stmt.exhausted = true;
        vxlError_set(error, VXL_ERR_NO_DATA_FOUND);
        return VXL_NO_DATA;
    }
    return warned(error, warning);
}

int executeQuery(VxlCall &call, VXLStmt &stmt, VxlStatement &engine, uint32_t iterations,
                 uint32_t rowOffset)
{
    VXLError *error = call.error();
    if (bindAll(stmt, engine, rowOffset, error) != VXL_SUCCESS)
        return VXL_ERROR;
    stmt.executed = true;
    // The first row is read now: failures of the query surface here, and
    // a column that is an expression describes with its value.
    stmt.rowReady = engine.row();
    if (engine.status() != VXL_SUCCESS) {
        stmt.executed = false;
        stmt.parseOffset = offsetOf(error);
        return VXL_ERROR;
    }
    // The engine made the statement again because the schema changed: if
    // a table it reads was re-created with other columns, the select list
    // is no longer what the caller described and defined. The engine
    // statement is then made again (and described anew) at the next execute.
    VxlStmtEntry &entry = *stmt.entry;
    if (engine.reprepares() != entry.reprepares) {
        if (selectListOf(engine) != entry.selectList) {
            stmt.executed = stmt.rowReady = false;
            engine.reset(); // holds no read of the database meanwhile
            entry.work = nullptr;
            return vxlError_set(error, VXL_ERR_NOT_IN_SELECT_LIST);
        }
        entry.reprepares = engine.reprepares();
    }
    // A statement naming a subscription registers its query, values bound.
    if (stmt.subscription &&
        vxlNotifyQuery_register(call, stmt.subscription, engine) != VXL_SUCCESS) {
        stmt.executed = stmt.rowReady = false;
        return VXL_ERROR;
    }
    // The prefetched rows come with the execute: a query that ends within
    // them no longer reads the database while its rows wait to be fetched.
    if (stmt.rowReady && engine.readAhead(stmt.prefetchRows) != VXL_SUCCESS) {
        stmt.executed = stmt.rowReady = false;
        stmt.parseOffset = offsetOf(error);
        return VXL_ERROR;
    }
    if (iterations == 0)
        return VXL_SUCCESS;
    return fetchRows(call, stmt, engine, iterations);
}

// After the engine statement of an iteration ran, the translation's
// followers run with the same binds; `changed` is what the counted ones
// and the engine statement changed.
int runFollowers(VxlCall &call, VXLStmt &stmt, const VxlStatement &engine, uint32_t index,
                 uint64_t &changed)
{
    changed = static_cast<uint64_t>(engine.changes());
    for (const VxlTranslation::Follower &follower : stmt.entry->translation.after) {
        VxlStatement next(call, call.session().activeWork(), follower.sql);
        if (bindAll(stmt, next, index, call.error()) != VXL_SUCCESS || next.run() != VXL_SUCCESS)
            return VXL_ERROR;
        if (follower.counted)
            changed += static_cast<uint64_t>(next.changes());
    }
    return VXL_SUCCESS;
}

int executeChange(VxlCall &call, VXLStmt &stmt, VxlStatement &engine, uint32_t iterations,
                  uint32_t rowOffset, uint32_t mode)
{
    VXLError *error = call.error();
    bool counts = mode & VXL_EXEC_ARRAY_DML_ROWCOUNTS;
    uint16_t type = stmt.entry->text.type;
    bool dml = type == VXL_STMT_INSERT || type == VXL_STMT_UPDATE || type == VXL_STMT_DELETE ||
               type == VXL_STMT_MERGE;
    bool batch = mode & VXL_EXEC_BATCH_ERRORS;
    auto *errors = vxlHandle_as<VXLError>(error);
    if (batch)
        vxlError_clearBatch(errors);
    const VxlTranslation &translation = stmt.entry->translation;
    bool returning = !translation.returningInto.empty();
    int32_t warning = 0; // a returned value was cut
    std::optional<VxlLastRow> lastRow;
    if (dml)
        lastRow.emplace(call.session().activeWork());
    if (vxlStoreTriggers_before(call, call.session().activeWork(), translation,
                                type == VXL_STMT_ALTER) != VXL_SUCCESS)
        return VXL_ERROR;
    // Each iteration runs to its end and binds every value again, and the
    // caller's buffers stay put during the call: they are read in place.
    VxlBorrowedValues borrowed(engine);
    std::optional<VxlStatement> reread; // the rows RETURNING gives, as stored
    std::optional<VxlBorrowedValues> rereadBorrowed;
    if (returning && !translation.returningReread.empty()) {
        reread.emplace(call, call.session().activeWork(), translation.returningReread);
        if (reread->status() != VXL_SUCCESS)
            return VXL_ERROR;
        rereadBorrowed.emplace(*reread);
    }
    auto bindReread = [&](uint32_t i) {
        if (reread)
            for (uint32_t position : translation.returningValues)
                if (bindOne(stmt, *reread, position - 1, i, error) != VXL_SUCCESS)
                    return VXL_ERROR;
        return VXL_SUCCESS;
    };
    for (uint32_t i = rowOffset; i < rowOffset + iterations; i++) {
        if (i != rowOffset)
            engine.reset();
        uint64_t changed = 0;
        if (bindAll(stmt, engine, i, error) != VXL_SUCCESS ||
            (returning ? bindReread(i) != VXL_SUCCESS
                             ? VXL_ERROR
                             : vxlStmtDynamic_returning(engine, reread ? &*reread : nullptr,
                                                        stmt, i, error, &warning)
                       : engine.run()) != VXL_SUCCESS ||
            runFollowers(call, stmt, engine, i, changed) != VXL_SUCCESS) {
            stmt.parseOffset = offsetOf(error);
            // With batch errors a failed iteration is recorded and the
            // next one runs, unless the call itself was stopped. A table
            // an ALTER TABLE failed on keeps its store triggers.
            if (type == VXL_STMT_ALTER)
                vxlStoreTriggers_after(call, call.session().activeWork(), translation);
            if (!batch || call.stopped())
                return VXL_ERROR;
            if (vxlError_addBatch(errors, errors->errors, i) != VXL_SUCCESS)
                return VXL_ERROR;
            engine.forgetFailure();
            if (counts)
                stmt.iterationCounts.push_back(0);
            continue;
        }
        changed = dml ? changed : 0;
        stmt.rowCount += changed;
        if (counts)
            stmt.iterationCounts.push_back(changed);
    }
    if (vxlStoreTriggers_after(call, call.session().activeWork(), translation) != VXL_SUCCESS ||
        vxlSequence_after(call, call.session().activeWork(), translation) != VXL_SUCCESS)
        return VXL_ERROR;
    if (lastRow && lastRow->changed()) {
        stmt.hasLastRowid = true;
        stmt.lastObjectId = lastRow->objectId();
        stmt.lastRowNumber = lastRow->rowNumber();
    }
    if (mode & VXL_EXEC_COMMIT_ON_SUCCESS) {
        VxlWork &work = call.session().activeWork();
        if (vxlWork_inTransaction(work) && vxlWork_commit(call, work) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    if (batch && !errors->batch.empty()) {
        stmt.batchErrors = static_cast<uint32_t>(errors->batch.size());
        vxlError_set(error, VXL_ERR_ARRAY_DML);
        return VXL_SUCCESS_WITH_INFO;
    }
    return warned(error, warning);
}

} // namespace

void vxlStmt_keepEngine(VxlStmtEntry &entry, std::unique_ptr<VxlStatement> engine, VxlWork &work)
{
    entry.columnForms.assign(static_cast<size_t>(engine->columns()), VxlStoredForm::text);
    for (int column = 0; column < engine->columns(); column++) {
        VxlColumnType type;
        if (vxlSqlType_fromDeclared(engine->declaredType(column), type))
            entry.columnForms[static_cast<size_t>(column)] = type.form;
    }
    entry.rowidObjects = vxlStmtRowid_columns(*engine);
    entry.selectList = selectListOf(*engine);
    entry.reprepares = 0;
    entry.engine = std::move(engine);
    entry.work = &work;
}

int VXLStmtExecute(VXLSvcCtx *svc, VXLStmt *stmt, VXLError *error, uint32_t iterations,
                   uint32_t rowOffset, const void *snapIn, void *snapOut, uint32_t mode)
{
    if (!vxlHandle_as<VXLSvcCtx>(svc))
        return VXL_INVALID_HANDLE;
    int checked = VXL_SUCCESS;
    VXLStmt *record = vxlStmt_checked(stmt, error, checked);
    if (!record)
        return checked;
    if (mode & ~EXECUTE_MODES)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    if (snapIn || snapOut)
        return vxlError_set(error, VXL_ERR_NOT_SUPPORTED_YET, "a snapshot");
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::stmtExecute, error);
        if (call.enter(svc) != VXL_SUCCESS)
            return VXL_ERROR;
        if (record->entry->closed)
            return vxlError_set(error, VXL_ERR_NOT_CONNECTED);
        if (record->session != &call.session())
            return vxlError_set(error, VXL_ERR_OTHER_SESSION);
        if (vxlBlockRoutines_catchUp(error, call.session().activeWork()) != VXL_SUCCESS)
            return VXL_ERROR;
        bool query = record->entry->text.type == VXL_STMT_SELECT;
        record->parseOffset = 0;
        record->rowCount = 0;
        record->rowsFetched = 0;
        record->iterationCounts.clear();
        record->batchErrors = 0;
        record->hasLastRowid = false;
        record->executed = record->rowReady = record->exhausted = false;
        if (iterations == 0 && !query && !(mode & (VXL_EXEC_DESCRIBE_ONLY | VXL_EXEC_PARSE_ONLY)))
            return vxlError_set(error, VXL_ERR_ZERO_ITERATIONS);
        if (vxlUserStatement_is(record->entry->sql))
            return mode & (VXL_EXEC_DESCRIBE_ONLY | VXL_EXEC_PARSE_ONLY)
                       ? VXL_SUCCESS
                       : vxlUserStatement_run(call, record->entry->sql);
        if (vxlBlock_is(record->entry->text.type))
            return vxlBlock_execute(call, *record, iterations, rowOffset, mode);
        if (vxlBlock_isRoutineDdl(*record->entry))
            return vxlBlock_executeRoutineDdl(call, *record, mode);
        if (!(mode & (VXL_EXEC_DESCRIBE_ONLY | VXL_EXEC_PARSE_ONLY)) &&
            vxlStmtTransaction_takes(call, record->entry->text.type, record->entry->sql))
            return vxlStmtTransaction_run(call, record->entry->text.type);
        uint16_t type = record->entry->text.type;
        if ((type == VXL_STMT_CREATE || type == VXL_STMT_DROP) &&
            vxlTypeCatalog_isDdl(record->entry->sql))
            return (mode & (VXL_EXEC_DESCRIBE_ONLY | VXL_EXEC_PARSE_ONLY))
                       ? VXL_SUCCESS
                       : vxlTypeCatalog_runDdl(call, record->entry->sql, &record->parseOffset);
        if ((type == VXL_STMT_CREATE || type == VXL_STMT_DROP) &&
            vxlDirectory_isStatement(record->entry->sql))
            return (mode & (VXL_EXEC_DESCRIBE_ONLY | VXL_EXEC_PARSE_ONLY))
                       ? VXL_SUCCESS
                       : vxlDirectory_run(call, record->entry->sql);
        if ((type == VXL_STMT_CREATE || type == VXL_STMT_DROP || type == VXL_STMT_ALTER) &&
            vxlQueue_isStatement(record->entry->sql))
            return (mode & (VXL_EXEC_DESCRIBE_ONLY | VXL_EXEC_PARSE_ONLY))
                       ? VXL_SUCCESS
                       : vxlQueue_runStatement(call, record->entry->sql);
        bool ddl = !(mode & (VXL_EXEC_DESCRIBE_ONLY | VXL_EXEC_PARSE_ONLY)) &&
                   vxlStmtDdl_is(type, record->entry->sql);
        if (ddl && vxlStmtDdl_before(call) != VXL_SUCCESS)
            return VXL_ERROR;
        if (engineFor(call, *record) != VXL_SUCCESS)
            return ddl ? vxlStmtDdl_after(call, VXL_ERROR) : VXL_ERROR;
        VxlStatement &engine = *record->entry->engine;
        Entered entered(engine, call);
        engine.reset();
        if (mode & (VXL_EXEC_DESCRIBE_ONLY | VXL_EXEC_PARSE_ONLY))
            return VXL_SUCCESS;
        if (query)
            return executeQuery(call, *record, engine, iterations, rowOffset);
        int status = record->entry->translation.modified.empty()
                         ? executeChange(call, *record, engine, iterations, rowOffset, mode)
                         : vxlAlterModify_run(call, record->entry->translation);
        if (ddl && status == VXL_SUCCESS)
            vxlChangeCapture_noteDdl(call.session().ownWork(), record->entry->translation, type);
        return ddl ? vxlStmtDdl_after(call, status) : status;
    });
}

int VXLStmtFetch2(VXLStmt *stmt, VXLError *error, uint32_t rows, uint16_t orientation,
                  int32_t fetchOffset, uint32_t mode)
{
    int checked = VXL_SUCCESS;
    VXLStmt *record = vxlStmt_checked(stmt, error, checked);
    if (!record)
        return checked;
    if ((orientation != 0 && orientation != VXL_FETCH_NEXT) || fetchOffset != 0 || mode != 0)
        return vxlError_set(error, VXL_ERR_NOT_SUPPORTED_YET, "a scrolling fetch");
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::stmtFetch, error);
        if (call.enter(record->svc) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlStmtEntry &entry = *record->entry;
        if (entry.closed)
            return vxlError_set(error, VXL_ERR_NOT_CONNECTED);
        if (!record->executed || record->exhausted || !entry.engine ||
            entry.work != &call.session().activeWork())
            return vxlError_set(error, VXL_ERR_FETCH_OUT_OF_SEQUENCE);
        Entered entered(*entry.engine, call);
        if (rows == 0) { // the query is given up
            record->exhausted = true;
            record->rowsFetched = 0;
            return VXL_SUCCESS;
        }
        return fetchRows(call, *record, *entry.engine, rows);
    });
}
