// vxlChangeCapture.cpp - noting a transaction's row changes for
// notifications, through the engine's pre-update hook.
#define SQLITE_ENABLE_PREUPDATE_HOOK // declares the hook the system library has
#include "vxlChangeCapture.h"

#include "vxlDatabase.h"
#include "vxlNotifyHub.h"
#include "vxlNotifyRemote.h"
#include "vxlTranslate.h"
#include "vxlWork.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

void onPreUpdate(void *context, sqlite3 *, int op, const char *schema, const char *table,
                 sqlite3_int64 oldRowid, sqlite3_int64 newRowid)
{
    vxlChangeCapture_note(*static_cast<VxlWork *>(context), op, schema, table, oldRowid, newRowid);
}

uint32_t operationOf(int op)
{
    switch (op) {
    case SQLITE_INSERT:
        return VXL_OPCODE_INSERT;
    case SQLITE_UPDATE:
        return VXL_OPCODE_UPDATE;
    default:
        return VXL_OPCODE_DELETE;
    }
}

// The transaction's capture, made with its first change; none when nobody
// is to hear of it: no registration here, and on a file database no other
// process watching either.
VxlChangeCapture *captureOf(VxlWork &work)
{
    if (work.captured)
        return work.captured.get();
    bool local = vxlNotifyHub_watching();
    if (!local && (!work.database || work.database->inMemory()))
        return nullptr;
    work.captured = std::make_shared<VxlChangeCapture>();
    work.captured->local = local;
    work.captured->remote = work.database && !work.database->inMemory() &&
                            vxlNotifyRemote_othersWatch(*work.database);
    return work.captured.get();
}

bool noting(const VxlChangeCapture *capture)
{
    return capture && (capture->local || capture->remote);
}

} // namespace

VxlCaptureMark vxlChangeCapture_mark(const VxlWork &work)
{
    VxlCaptureMark mark;
    if (!noting(work.captured.get()))
        return mark;
    mark.capture = work.captured.get();
    for (const auto &[name, table] : work.captured->tables)
        mark.tables.emplace(name, std::make_tuple(table.operations, table.allRows, table.rows.size()));
    return mark;
}

void vxlChangeCapture_undo(VxlWork &work, const VxlCaptureMark &mark)
{
    VxlChangeCapture *capture = work.captured.get();
    // A transaction that ended since has nothing of the mark's.
    if (!noting(capture) || (mark.capture && mark.capture != capture))
        return;
    for (auto at = capture->tables.begin(); at != capture->tables.end();) {
        auto before = mark.tables.find(at->first);
        if (before == mark.tables.end()) {
            at = capture->tables.erase(at);
            continue;
        }
        auto [operations, allRows, rows] = before->second;
        VxlChangeCapture::Table &table = at->second;
        if (!table.allRows) {
            table.operations = operations;
            table.allRows = allRows;
            table.rows.resize(std::min(rows, table.rows.size()));
        }
        ++at;
    }
}

void vxlChangeCapture_watch(VxlWork &work)
{
    sqlite3_preupdate_hook(work.db, onPreUpdate, &work);
}

void vxlChangeCapture_note(VxlWork &work, int op, const char *schema, const char *table,
                           int64_t oldRowid, int64_t newRowid)
{
    // Temporary tables go with the connection; the engine's own tables
    // follow from the others, and no registration reads the library's.
    if (std::strcmp(schema, "main") != 0 || strncasecmp(table, "sqlite_", 7) == 0)
        return;
    // The engine's callback cannot fail: running out of memory leaves the
    // table with its operations only, or unnoted.
    try {
        VxlChangeCapture *capture = captureOf(work);
        if (!noting(capture) || strncasecmp(table, "VXL$", 4) == 0)
            return;
        VxlChangeCapture::Table &noted = capture->tables[table];
        uint32_t operation = operationOf(op);
        noted.operations |= operation;
        if (noted.allRows)
            return;
        if (noted.rows.size() == VXL_NOTIFY_ROW_LIMIT) {
            noted.allRows = true;
            noted.rows = {};
            return;
        }
        noted.rows.emplace_back(op == SQLITE_DELETE ? oldRowid : newRowid, operation);
    } catch (const std::bad_alloc &) {
        if (work.captured) {
            auto found = work.captured->tables.find(table);
            if (found != work.captured->tables.end()) {
                found->second.allRows = true;
                found->second.rows = {};
            }
        }
    }
}

void vxlChangeCapture_noteDdl(VxlWork &work, const VxlTranslation &translation, uint16_t type)
{
    VxlChangeCapture *capture = captureOf(work);
    if (!noting(capture))
        return;
    // DDL runs in a transaction of its own: what the capture holds is this
    // statement's.
    if (type == VXL_STMT_UNKNOWN) { // TRUNCATE
        for (auto &[name, noted] : capture->tables) {
            noted.allRows = true;
            noted.rows = {};
        }
        return;
    }
    const std::string &table = type == VXL_STMT_DROP ? translation.droppedTable
                                                      : translation.storeTable;
    if (table.empty() || (type != VXL_STMT_DROP && type != VXL_STMT_ALTER))
        return;
    VxlChangeCapture::Table &noted = capture->tables[table];
    noted.operations = type == VXL_STMT_DROP ? VXL_OPCODE_DROP : VXL_OPCODE_ALTER;
    noted.allRows = true;
    noted.rows = {};
}

void vxlChangeCapture_committing(VxlCall &call, VxlWork &work)
{
    if (work.captured && work.captured->remote)
        vxlNotifyRemote_log(call, work);
}

void vxlChangeCapture_ended(VxlWork &work, bool committed)
{
    std::shared_ptr<VxlChangeCapture> done = std::move(work.captured);
    if (!committed || !done || !done->local || !work.database)
        return;
    try {
        std::vector<VxlChangedTable> tables;
        tables.reserve(done->tables.size());
        for (auto &[name, noted] : done->tables)
            tables.push_back({name, noted.operations, noted.allRows, std::move(noted.rows)});
        vxlNotifyHub_committed(*work.database, std::move(tables));
    } catch (const std::bad_alloc &) {
        // The commit stands; its notification is lost.
    }
}
