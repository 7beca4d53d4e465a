// vxlWork.cpp - the SQLite connections sessions work on, and their
// transactions.
#include "vxlWork.h"
#include "vxlGrants.h"

#include "vxlBlockRoutines.h"

#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlChangeCapture.h"
#include "vxlDatabase.h"
#include "vxlLobRow.h"
#include "vxlQueue.h"
#include "vxlSequence.h"
#include "vxlSqlFunctions.h"

#include <sqlite3.h>

namespace {

void stopWriting(VxlWork &work)
{
    if (work.writer)
        work.database->unlockWriter(work.writer);
    work.writer = nullptr;
}

} // namespace

VxlWork::~VxlWork()
{
    if (!db)
        return;
    vxlLobRow_release(*this);
    vxlWork_rollback(*this);
    sqlite3_close(db);
}

int vxlWork_open(VXLError *error, VxlDatabase &database, VxlWork &work, VxlConnectionUse use)
{
    work.database = &database;
    if (database.openConnection(error, use, &work.db) != VXL_SUCCESS)
        return VXL_ERROR;
    vxlEngine_watch(work);
    if (use == VxlConnectionUse::library)
        return VXL_SUCCESS;
    vxlCatalog_protect(work);
    vxlChangeCapture_watch(work);
    if (vxlSqlFunctions_register(error, work) != VXL_SUCCESS ||
        vxlBlockRoutines_registerAll(error, work) != VXL_SUCCESS) {
        sqlite3_close(work.db);
        work.db = nullptr;
        return VXL_ERROR;
    }
    return VXL_SUCCESS;
}

bool vxlWork_inTransaction(const VxlWork &work)
{
    return work.db && !sqlite3_get_autocommit(work.db);
}

bool vxlWork_changed(const VxlWork &work)
{
    return work.db && sqlite3_txn_state(work.db, nullptr) == SQLITE_TXN_WRITE;
}

int vxlWork_beginWrite(VxlCall &call, VxlWork &work, const void *owner)
{
    if (work.writer)
        return VXL_SUCCESS;
    if (!owner)
        owner = &work;
    if (work.database->lockWriter(call, owner) != VXL_SUCCESS)
        return VXL_ERROR;
    work.writer = owner;
    // A read transaction already open turns into a write transaction with
    // its first change; otherwise one begins now.
    if (!vxlWork_inTransaction(work) &&
        VxlStatement(call, work, "BEGIN IMMEDIATE").run() != VXL_SUCCESS) {
        stopWriting(work);
        return VXL_ERROR;
    }
    return VXL_SUCCESS;
}

int vxlWork_commit(VxlCall &call, VxlWork &work)
{
    if (work.captured)
        vxlChangeCapture_committing(call, work);
    if (vxlWork_inTransaction(work) &&
        (vxlSequence_beforeCommit(call, work) != VXL_SUCCESS ||
         VxlStatement(call, work, "COMMIT").run() != VXL_SUCCESS))
        return VXL_ERROR;
    vxlSequence_committed(work);
    if (work.captured) // before the lock goes: notifications keep the commits' order
        vxlChangeCapture_ended(work, true);
    stopWriting(work);
    if (!work.dropped.empty())
        vxlGrants_forgetDropped(call, work);
    if (work.queued)
        vxlQueue_transactionEnded(work, true);
    return VXL_SUCCESS;
}

void vxlWork_rollback(VxlWork &work)
{
    // Nobody may be calling: the work of a session the server ended.
    if (vxlWork_inTransaction(work))
        VxlStatement(work, nullptr, nullptr, "ROLLBACK").run();
    vxlSequence_rolledBack(work); // while the writer lock is still held
    if (work.queued) // before the writer lock goes
        vxlQueue_rollingBack(work);
    stopWriting(work);
    work.dropped.clear();
    if (work.captured)
        vxlChangeCapture_ended(work, false);
    if (work.queued)
        vxlQueue_transactionEnded(work, false);
}
