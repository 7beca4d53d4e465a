// vxlStmtCursor.cpp - opening the subquery of a cursor column per row.
#include "vxlStmtCursor.h"

#include "vxlBlockErrors.h"
#include "vxlCall.h"
#include "vxlEngine.h"
#include "vxlLobRow.h"

#include <sqlite3.h>

namespace {

// Binds the value of column `column` of `from` to parameter `slot`, in
// the form the row keeps it (so that the subquery compares it as a join
// would).
void bindColumn(VxlStatement &to, int slot, const VxlStatement &from, int column)
{
    // A value keeps its storage class on the way: an integer column binds as an integer and not as
    // text, and a type not listed here binds as null.
    switch (from.type(column)) {
    case SQLITE_INTEGER:
        to.bind(slot, from.integer(column));
        break;
    case SQLITE_FLOAT:
        to.bind(slot, from.real(column));
        break;
    case SQLITE_TEXT:
        to.bind(slot, from.textView(column), true);
        break;
    case SQLITE_BLOB: {
        size_t size = 0;
        const void *data = from.blob(column, size);
        to.bindBlob(slot, data, size, true);
        break;
    }
    default:
        to.bindNull(slot);
    }
}

} // namespace

// Hidden columns stand after the visible ones: 5 engine columns with 2 hidden show 3. The
// comparison keeps the unsigned subtraction from wrapping when hidden is the larger.
uint32_t vxlStmtCursor_visible(const VxlStmtEntry &entry, const VxlStatement &engine)
{
    uint32_t all = static_cast<uint32_t>(engine.columns());
    uint32_t hidden = entry.translation.hiddenColumns;
    return all > hidden ? all - hidden : 0;
}

const VxlTranslation::NestedCursor *vxlStmtCursor_at(const VxlStmtEntry &entry, size_t column)
{
    for (const VxlTranslation::NestedCursor &cursor : entry.translation.cursors)
        if (cursor.column == column)
            return &cursor;
    return nullptr;
}

int vxlStmtCursor_open(VxlCall &call, VxlWork &work, VXLStmt &target, const VXLStmt &from,
                       const VxlTranslation &translation,
                       const std::function<void(VxlStatement &)> &bind)
{
    std::shared_ptr<VxlStmtEntry> entry = vxlStmt_cache(call).adopt(translation.engineSql);
    entry->translation = translation;
    // Compiled from the entry's own copy of the text, so nothing here depends on how long the
    // caller's translation lives.
    auto engine = std::make_unique<VxlStatement>(call, work, entry->translation.engineSql);
    if (engine->status() == VXL_SUCCESS) // LOB columns reach their rows
        vxlLobRow_addRowid(call, work, entry->translation.engineSql, engine);
    bool ready = false;
    if (engine->status() == VXL_SUCCESS) {
        // Values go in before the first step. row() returns false for an empty result as well as
        // for a failure, so only the status below tells the two apart.
        bind(*engine);
        ready = engine->row();
    }
    if (engine->status() != VXL_SUCCESS) {
        // The target has not been touched yet, so after a failure the handle still holds what it
        // held before.
        entry->released = true; // the next sweep closes it
        return VXL_ERROR;
    }
    engine->leave(); // kept: later calls enter it to fetch
    vxlStmt_keepEngine(*entry, std::move(engine), work);
    // Must come before the assignment below, which drops the handle's reference to the old entry.
    if (target.entry && target.entry->cursor)
        target.entry->released = true; // the query opened into it before
    target.entry = std::move(entry);
    target.svc = from.svc;
    target.session = from.session;
    target.executed = true;
    // The first row has already been read, so a fetch has to use it before stepping on; false here
    // means the subquery returned no row.
    target.rowReady = ready;
    target.exhausted = false;
    target.rowCount = target.rowsFetched = 0;
    return VXL_SUCCESS;
}

int vxlStmtCursor_check(VxlCall &call, VxlWork &work, const VxlTranslation &translation)
{
    // Only compiles, with no values bound and no row read. The recursion reaches cursor items
    // nested inside a subquery, and the first failure ends the walk.
    for (const VxlTranslation::NestedCursor &cursor : translation.cursors) {
        VxlStatement subquery(call, work, cursor.translation->engineSql);
        subquery.leave();
        if (subquery.status() != VXL_SUCCESS ||
            vxlStmtCursor_check(call, work, *cursor.translation) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    return VXL_SUCCESS;
}

int vxlStmtCursor_define(VxlCall &call, VXLStmt &stmt, const VxlStatement &engine,
                         const VxlTranslation::NestedCursor &cursor, const VxlBuffers &buffers,
                         uint32_t index)
{
    if (!buffers.value || buffers.valueSize != sizeof(VXLStmt *))
        return vxlError_set(call.error(), VXL_ERR_INVALID_CURSOR);
    VXLStmt *target = vxlHandle_as<VXLStmt>(*static_cast<VXLStmt **>(buffers.element(index)));
    // An empty handle, or one a cursor was opened into before; a prepared
    // statement stays what it is.
    if (!target || target == &stmt || (target->entry && !target->entry->cursor))
        return vxlError_set(call.error(), VXL_ERR_INVALID_CURSOR);
    // With 5 engine columns of which 3 are hidden, 2 are visible; firstHidden 1 then gives column
    // 3, and two hidden values bind columns 3 and 4 to parameters 1 and 2.
    int first = static_cast<int>(vxlStmtCursor_visible(*stmt.entry, engine) + cursor.firstHidden);
    auto bind = [&](VxlStatement &subquery) {
        for (uint32_t k = 0; k < cursor.hidden; k++)
            bindColumn(subquery, static_cast<int>(k) + 1, engine, first + static_cast<int>(k));
    };
    if (vxlStmtCursor_open(call, *stmt.entry->work, *target, stmt, *cursor.translation, bind) !=
        VXL_SUCCESS)
        return VXL_ERROR;
    // An opened cursor is never null, even when its subquery has no rows.
    if (buffers.indicators)
        buffers.indicators[index] = 0;
    return VXL_SUCCESS;
}
