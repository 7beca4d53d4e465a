// vxlQueueStore.cpp - the queues' tables and definitions, their names,
// clock and signal.
#include "vxlQueueStore.h"

#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDatabase.h"
#include "vxlEngine.h"
#include "vxlNames.h"
#include "vxlNotifyHub.h"
#include "vxlQueue.h"
#include "vxlQueueErrors.h"
#include "vxlSessionCore.h"
#include "vxlWork.h"

#include <atomic>
#include <chrono>

namespace {

// The tables are made by the first CREATE QUEUE of a database, so that
// databases made before queues need no upgrade. Messages are read in the
// order of the index: by queue, consumer, priority (higher first) and
// enqueue order.
constexpr const char *MAKE_TABLES =
    "CREATE TABLE IF NOT EXISTS main.\"VXL$QUEUE\"(NAME TEXT PRIMARY KEY, PAYLOAD TEXT NOT NULL,"
    " MULTIPLE INTEGER NOT NULL, EXCEPTION_QUEUE TEXT, MAX_RETRIES INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS main.\"VXL$QUEUE$SUBSCRIBER\"(QUEUE TEXT NOT NULL,"
    " CONSUMER TEXT NOT NULL, PRIMARY KEY (QUEUE, CONSUMER)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS main.\"VXL$QUEUE$MESSAGE\"(ID INTEGER PRIMARY KEY,"
    " QUEUE TEXT NOT NULL, CONSUMER TEXT NOT NULL, MSGID BLOB NOT NULL, PRIORITY INTEGER NOT NULL,"
    " ENQ_TIME INTEGER NOT NULL, READY_TIME INTEGER NOT NULL, EXPIRE_TIME INTEGER,"
    " DELAY INTEGER NOT NULL, EXPIRATION INTEGER NOT NULL, CORRELATION TEXT, EXCEPTION_QUEUE TEXT,"
    " ATTEMPTS INTEGER NOT NULL, STATE INTEGER NOT NULL, DELIVERY_MODE INTEGER NOT NULL,"
    " ORIGINAL_MSGID BLOB, GRP INTEGER NOT NULL, PAYLOAD BLOB);"
    "CREATE INDEX IF NOT EXISTS main.\"VXL$QUEUE$ORDER\" ON \"VXL$QUEUE$MESSAGE\""
    "(QUEUE, CONSUMER, PRIORITY DESC, ID);"
    "CREATE INDEX IF NOT EXISTS main.\"VXL$QUEUE$EXPIRY\" ON \"VXL$QUEUE$MESSAGE\"(QUEUE, EXPIRE_TIME)"
    " WHERE EXPIRE_TIME IS NOT NULL";

// Milliseconds that vxlQueueStore_now adds to the system time. One value serves the whole process,
// so a shift moves the queues' time of all its databases at once.
std::atomic<int64_t> clockShift{0};

// Looks for VXL$QUEUE alone and lets it stand for the other tables and the indexes, which the same
// script makes.
bool tablesExist(VxlCall &call, VxlWork &work)
{
    VxlStatement probe(call, work,
                       "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'VXL$QUEUE'");
    return probe.row();
}

} // namespace

// Once the tables are there a call costs one probe. The script itself tolerates tables that exist
// already, since each of its statements says IF NOT EXISTS.
int vxlQueueStore_ensureTables(VxlCall &call, VxlWork &work)
{
    if (tablesExist(call, work))
        return VXL_SUCCESS;
    return vxlEngine_run(call, work, MAKE_TABLES);
}

// A queue that does not exist is no error: the call succeeds with `found` false and leaves `out`
// as it was, so callers must look at both the result and `found`. The probe comes first because a
// SELECT on VXL$QUEUE would fail in a database that has had no CREATE QUEUE.
int vxlQueueStore_load(VxlCall &call, VxlWork &work, const std::string &engineName,
                       VxlQueueDefinition &out, bool &found)
{
    found = false;
    if (!tablesExist(call, work))
        return VXL_SUCCESS;
    VxlStatement row(call, work,
                     "SELECT PAYLOAD, MULTIPLE, EXCEPTION_QUEUE, MAX_RETRIES FROM \"VXL$QUEUE\""
                     " WHERE NAME = ?1");
    row.bind(1, engineName);
    if (row.row()) {
        found = true;
        out.name = engineName;
        out.payload = row.textView(0);
        out.multipleConsumers = row.integer(1) != 0;
        out.exceptionQueue = row.textView(2);
        out.maxRetries = row.integer(3);
    }
    // No row may mean no such queue or a failed read; the statement's status tells the two apart.
    return row.status();
}

// An empty schema means the name was written alone. `engineName` is written only on success, and
// errors other than 942 reach the caller as the resolver set them.
int vxlQueueStore_resolveParts(VxlCall &call, const std::string &schema, const std::string &name,
                               int use, std::string &engineName)
{
    VxlNameScope scope;
    VxlResolvedName resolved;
    if (vxlNames_sessionScope(call, scope) != VXL_SUCCESS)
        return VXL_ERROR;
    if (vxlNames_resolve(call.error(), scope, schema, name, static_cast<VxlNameUse>(use),
                         resolved) != VXL_SUCCESS) {
        // A queue out of reach is no queue, as a table out of reach is none.
        VXLError *self = vxlHandle_as<VXLError>(call.error());
        if (self && self->errors.code == 942)
            vxlError_set(call.error(), VXL_ERR_NO_QUEUE,
                         (schema.empty() ? name : schema + "." + name).c_str());
        return VXL_ERROR;
    }
    engineName = resolved.engineName;
    return VXL_SUCCESS;
}

// Takes one part per pass and then expects a dot or the end. For scott."Orders" the first pass
// stops at the dot at 5 with SCOTT, the second starts at the quote at 6, finds the closing one at
// 13 and keeps Orders as written; `at` is then 14, the length, and the loop ends.
int vxlQueueStore_resolve(VxlCall &call, const std::string &written, int use,
                          std::string &engineName)
{
    // [schema.]name, each part unquoted (upper case) or in double quotes.
    std::vector<std::string> parts;
    size_t at = 0;
    // The bound includes the end itself, so that an empty text or one with a trailing dot gets a
    // pass that yields an empty part, which is refused below.
    while (at <= written.size()) {
        std::string part;
        if (at < written.size() && written[at] == '"') {
            size_t close = written.find('"', at + 1);
            if (close == std::string::npos)
                return vxlError_set(call.error(), VXL_ERR_NO_QUEUE, written.c_str());
            part = written.substr(at + 1, close - at - 1);
            at = close + 1;
        } else {
            size_t dot = written.find('.', at);
            size_t end = dot == std::string::npos ? written.size() : dot;
            part = vxlCatalog_userName(written.substr(at, end - at));
            at = end;
        }
        parts.push_back(part);
        if (at == written.size())
            break;
        // Only a quoted part can get here without a dot, as in "A"B; an unquoted one runs up to a
        // dot or the end. A doubled quote is no escape and is refused here too.
        if (written[at] != '.')
            return vxlError_set(call.error(), VXL_ERR_NO_QUEUE, written.c_str());
        at++;
    }
    if (parts.empty() || parts.size() > 2 || parts.back().empty())
        return vxlError_set(call.error(), VXL_ERR_NO_QUEUE, written.c_str());
    return vxlQueueStore_resolveParts(call, parts.size() == 2 ? parts[0] : std::string(),
                                      parts.back(), use, engineName);
}

// Uses the system clock, not a steady one, so that a time means the same in another process; in
// return it can jump when the system's time is set.
int64_t vxlQueueStore_now()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() +
           clockShift.load();
}

void vxlQueue_shiftClock(int64_t ms)
{
    // Shifts add up: 5000 and then -5000 is back at the real time. Sleeping waiters are not woken
    // by it.
    clockShift += ms;
}

// The reference holds until vxlQueue_transactionEnded takes the record off the work.
VxlQueueWork &vxlQueueStore_work(VxlWork &work)
{
    if (!work.queued)
        work.queued = std::make_shared<VxlQueueWork>();
    return *work.queued;
}

// Needs work.queued to be set whenever the work has a database.
void vxlQueue_transactionEnded(VxlWork &work, bool committed)
{
    // Taken off the work before anything else, so that the next transaction starts with a fresh
    // record on every way out of here.
    std::shared_ptr<VxlQueueWork> done = std::move(work.queued);
    if (!work.database || (!done->enqueued && done->removed.empty()))
        return;
    // The hub is told before the signal's lock is taken, so its work does not hold up dequeues
    // that need that lock.
    if (committed)
        for (const auto &[queue, consumers] : done->messages)
            vxlNotifyHub_enqueued(*work.database, queue, consumers);
    VxlQueueSignal &signal = work.database->queueSignal();
    std::lock_guard guard(signal.lock);
    if (!committed)
        signal.rolledBack.insert(signal.rolledBack.end(), done->removed.begin(),
                                 done->removed.end());
    // A commit that only dequeued offers waiters nothing new, and neither does a rollback that
    // only enqueued, as its messages were never visible to others. Both leave the generation
    // alone.
    if (committed ? done->enqueued : !done->removed.empty()) {
        // Counted under the lock, so a waiter that compares generations notices a raise that came
        // before it began to wait.
        signal.generation++;
        signal.raised.notify_all();
    }
}
