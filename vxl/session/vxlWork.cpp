// vxlWork.cpp - the SQLite connections sessions work on, and their
// transactions.
#include "vxlWork.h"

#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDatabase.h"
#include "vxlSessionCore.h"
#include "vxlSqlFunctions.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace {

// Virtual machine steps between two looks at the running call.
constexpr int PROGRESS_STEPS = 1000;
// How long a lock held by another process may keep a work waiting.
constexpr int BUSY_LIMIT_MS = 30000;

VxlCall *runningCall(const VxlWork *work)
{
    return work->session ? work->session->currentCall() : nullptr;
}

// Stops a long statement when its call stops.
int onProgress(void *context)
{
    VxlCall *call = runningCall(static_cast<VxlWork *>(context));
    return call && call->stopped() ? 1 : 0;
}

// A lock another connection holds briefly (a reader of another session, or
// another process): wait a little and try again, unless the call stops.
int onBusy(void *context, int attempts)
{
    int delayMs = attempts < 5 ? 1 << attempts : 20;
    if (attempts * 20 > BUSY_LIMIT_MS)
        return 0;
    if (VxlCall *call = runningCall(static_cast<VxlWork *>(context)))
        return call->pause(static_cast<uint32_t>(delayMs)) == VXL_SUCCESS ? 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return 1;
}

int run(VxlCall &call, VxlWork &work, const char *sql)
{
    if (sqlite3_exec(work.db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return vxlWork_error(call, work);
    return VXL_SUCCESS;
}

void stopWriting(VxlWork &work)
{
    if (work.writing)
        work.database->unlockWriter(&work);
    work.writing = false;
}

} // namespace

VxlWork::~VxlWork()
{
    if (!db)
        return;
    vxlWork_rollback(*this);
    sqlite3_close(db);
}

int vxlWork_open(VXLError *error, VxlDatabase &database, VxlWork &work)
{
    work.database = &database;
    if (database.openConnection(error, &work.db) != VXL_SUCCESS)
        return VXL_ERROR;
    vxlCatalog_protect(work.db);
    sqlite3_progress_handler(work.db, PROGRESS_STEPS, onProgress, &work);
    sqlite3_busy_handler(work.db, onBusy, &work);
    if (vxlSqlFunctions_register(error, work) != VXL_SUCCESS) {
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

int vxlWork_beginWrite(VxlCall &call, VxlWork &work)
{
    if (work.writing)
        return VXL_SUCCESS;
    if (work.database->lockWriter(call, &work) != VXL_SUCCESS)
        return VXL_ERROR;
    work.writing = true;
    // A read transaction already open turns into a write transaction with
    // its first change; otherwise one begins now.
    if (!vxlWork_inTransaction(work) && run(call, work, "BEGIN IMMEDIATE") != VXL_SUCCESS) {
        stopWriting(work);
        return VXL_ERROR;
    }
    return VXL_SUCCESS;
}

bool vxlWork_writeIfFree(VxlWork &work, const std::function<bool()> &change)
{
    if (vxlWork_inTransaction(work) || !work.database->tryLockWriter(&work))
        return false;
    work.writing = true;
    // Without the busy handler, a write lock of another process fails the
    // begin at once instead of waiting.
    sqlite3_busy_handler(work.db, nullptr, nullptr);
    bool began = sqlite3_exec(work.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_busy_handler(work.db, onBusy, &work);
    bool committed = began && change() &&
                     sqlite3_exec(work.db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!committed)
        vxlWork_rollback(work);
    stopWriting(work);
    return committed;
}

int vxlWork_commit(VxlCall &call, VxlWork &work)
{
    if (vxlWork_inTransaction(work) && run(call, work, "COMMIT") != VXL_SUCCESS)
        return VXL_ERROR;
    stopWriting(work);
    return VXL_SUCCESS;
}

void vxlWork_rollback(VxlWork &work)
{
    if (vxlWork_inTransaction(work))
        sqlite3_exec(work.db, "ROLLBACK", nullptr, nullptr, nullptr);
    stopWriting(work);
}

int vxlWork_error(VxlCall &call, const VxlWork &work)
{
    if (call.stopped())
        return call.stopError();
    return vxlDatabase_engineError(call.error(), work.db);
}
