// vxlBlockCursor.cpp - queries a block opens for its caller: into a
// statement handle bound as a cursor (OPEN :cur FOR ...), or into a cursor
// variable handed on as an implicit result (VXL_RESULTS.RETURN_RESULT),
// which VXLStmtGetNextResult gives out. Such a query is opened as an
// execute opens one (its first row read), and its engine statement stays
// on the session's work for the fetches that follow.
#include "vxlBlockErrors.h"
#include "vxlBlockRun.h"
#include "vxlCall.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlSessionCore.h"
#include "vxlStmt.h"
#include "vxlStmtCursor.h"
#include "vxlStmtErrors.h"

int VxlBlockRun::openInto(VXLStmt &target, const VxlBlockSql &sql)
{
    std::vector<VxlBlockValue> values(sql.refs.size());
    for (size_t i = 0; i < sql.refs.size(); i++)
        if (read(sql.refs[i], values[i]) != VXL_SUCCESS)
            return VXL_ERROR;
    return vxlStmtCursor_open(call_, work_, target, stmt_, sql.translation,
                              [&values](VxlStatement &engine) {
                                  for (size_t i = 0; i < values.size(); i++)
                                      vxlBlockValue_bind(engine, static_cast<int>(i) + 1, values[i]);
                              });
}

int VxlBlockRun::open(const VxlBlockStmt &s)
{
    if (s.target.kind == VxlBlockRef::Kind::bind) {
        const VXLBind *bind = s.target.slot < stmt_.binds.size() ? stmt_.binds[s.target.slot] : nullptr;
        const VxlPlaceholder *placeholder = nullptr;
        for (const VxlPlaceholder &p : stmt_.entry->text.placeholders)
            if (p.position == s.target.slot + 1 && !placeholder)
                placeholder = &p;
        const char *name = placeholder ? placeholder->name.c_str() : "";
        if (!bind)
            return vxlError_set(error(), VXL_ERR_NOT_ALL_BOUND);
        if (bind->buffers.dataType != VXL_TYPE_CURSOR || !bind->buffers.value)
            return vxlError_set(error(), VXL_ERR_CURSOR_BIND, name);
        VXLStmt *target = *static_cast<VXLStmt **>(bind->buffers.element(element_));
        // An empty handle, or one a block opened a query into before; a
        // prepared statement stays what it is.
        if (!vxlHandle_as<VXLStmt>(target) || (target->entry && !target->entry->cursor))
            return vxlError_set(error(), VXL_ERR_CURSOR_BIND, name);
        if (openInto(*target, s.sql) != VXL_SUCCESS)
            return VXL_ERROR;
        if (bind->buffers.indicators) // the cursor is open: no longer null
            bind->buffers.indicators[element_] = 0;
        return VXL_SUCCESS;
    }
    VxlBlockVar &var = vars_[s.target.slot];
    if (var.type.kind != VxlBlockVarType::Kind::cursor)
        return vxlError_set(error(), VXL_ERR_VALUE, "only a cursor variable can be opened");
    if (!var.cursor && vxlStmt_createOwned(stmt_.env, error(), var.cursor) != VXL_SUCCESS)
        return VXL_ERROR;
    var.found = -1;
    return openInto(*var.cursor, s.sql);
}

int VxlBlockRun::returnResult(const VxlBlockRef &ref)
{
    VxlBlockVar *var = ref.kind == VxlBlockRef::Kind::variable ? &vars_[ref.slot] : nullptr;
    if (!var || var->type.kind != VxlBlockVarType::Kind::cursor)
        return vxlError_set(error(), VXL_ERR_VALUE, "an implicit result is a cursor variable");
    if (!var->cursor)
        return vxlError_set(error(), VXL_ERR_INVALID_CURSOR);
    stmt_.results.push_back(var->cursor);
    var->cursor = nullptr;
    return VXL_SUCCESS;
}

// The open query of a statement handle bound as a cursor, which the caller
// executed on this session (FETCH :cur reads from it); null otherwise.
VXLStmt *VxlBlockRun::boundQuery(const VxlBlockRef &ref)
{
    const VXLBind *bind = ref.slot < stmt_.binds.size() ? stmt_.binds[ref.slot] : nullptr;
    if (!bind || bind->buffers.dataType != VXL_TYPE_CURSOR || !bind->buffers.value)
        return nullptr;
    VXLStmt *query = vxlHandle_as<VXLStmt>(*static_cast<VXLStmt **>(bind->buffers.element(element_)));
    if (!query || query == &stmt_ || !query->executed || !query->entry ||
        query->session != stmt_.session || query->entry->work != &work_)
        return nullptr;
    return query;
}

int VxlBlockRun::fetch(const VxlBlockStmt &s)
{
    VxlBlockVar unused;
    bool bound = s.target.kind == VxlBlockRef::Kind::bind;
    if (!bound && s.target.kind != VxlBlockRef::Kind::variable)
        return vxlError_set(error(), VXL_ERR_INVALID_CURSOR);
    VxlBlockVar &var = bound ? unused : vars_[s.target.slot];
    VXLStmt *source = bound ? boundQuery(s.target) : var.cursor;
    if (!source)
        return vxlError_set(error(), VXL_ERR_INVALID_CURSOR);
    VXLStmt &cursor = *source;
    if (!cursor.entry->engine) // the session's work changed since it was opened
        return vxlError_set(error(), VXL_ERR_INVALID_CURSOR);
    VxlStatement &engine = *cursor.entry->engine;
    if (!cursor.rowReady && !cursor.exhausted) {
        engine.enter(call_); // its steps stop with this call
        cursor.rowReady = engine.row();
        int status = engine.status();
        engine.leave();
        if (status != VXL_SUCCESS)
            return VXL_ERROR;
    }
    if (!cursor.rowReady) { // the targets keep their values
        cursor.exhausted = true;
        var.found = 0;
        return VXL_SUCCESS;
    }
    if (engine.columns() < static_cast<int>(s.targets.size()))
        return vxlError_set(error(), VXL_ERR_NOT_ENOUGH_VALUES);
    if (engine.columns() > static_cast<int>(s.targets.size()))
        return vxlError_set(error(), VXL_ERR_TOO_MANY_VALUES);
    cursor.rowReady = false;
    cursor.rowCount++;
    var.found = 1;
    for (size_t i = 0; i < s.targets.size(); i++)
        if (assign(s.targets[i], vxlBlockValue_fromColumn(engine, static_cast<int>(i))) !=
            VXL_SUCCESS)
            return VXL_ERROR;
    return VXL_SUCCESS;
}

int VxlBlockRun::close(const VxlBlockStmt &s)
{
    VxlBlockVar &var = vars_[s.target.slot];
    if (s.target.kind != VxlBlockRef::Kind::variable || !var.cursor)
        return vxlError_set(error(), VXL_ERR_INVALID_CURSOR);
    vxlHandle_destroy(var.cursor); // its query closes at the session's next sweep
    var.cursor = nullptr;
    var.found = -1;
    return VXL_SUCCESS;
}

int VxlBlockRun::readAttribute(const VxlBlockRef &ref, VxlBlockValue &out)
{
    out = VxlBlockValue{};
    int64_t rows = sqlRowCount_;
    int found = rows < 0 ? -1 : rows > 0;
    bool open = false;
    if (ref.kind == VxlBlockRef::Kind::cursorAttribute) {
        const VxlBlockVar &var = vars_[ref.slot];
        open = var.cursor != nullptr;
        if (!open && ref.field != "ISOPEN")
            return vxlError_set(error(), VXL_ERR_INVALID_CURSOR);
        rows = open ? static_cast<int64_t>(var.cursor->rowCount) : 0;
        found = var.found;
    }
    if (ref.field == "ISOPEN")
        out = VxlBlockValue::ofInteger(open);
    else if (ref.field == "ROWCOUNT" && rows >= 0)
        out = VxlBlockValue::ofInteger(rows);
    else if (ref.field == "FOUND" && found >= 0)
        out = VxlBlockValue::ofInteger(found);
    else if (ref.field == "NOTFOUND" && found >= 0)
        out = VxlBlockValue::ofInteger(!found);
    return VXL_SUCCESS;
}

int VXLStmtGetNextResult(VXLStmt *stmt, VXLError *error, void **result, uint32_t *resultType,
                         uint32_t mode)
{
    int checked = VXL_SUCCESS;
    VXLStmt *record = vxlStmt_checked(stmt, error, checked);
    if (!record)
        return checked;
    if (!result || !resultType)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "result or resultType");
    if (mode != 0)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    if (record->nextResult >= record->results.size())
        return VXL_NO_DATA;
    *result = record->results[record->nextResult++];
    *resultType = VXL_RESULT_TYPE_SELECT;
    return VXL_SUCCESS;
}
