// vxlQueueAttempts.cpp - the attempts of dequeues that a rollback took
// back.
//
// The rollback writes them before it lets the writer lock go, in a short
// transaction of its own on the same connection, so that a process that
// ends once the rollback returned has them on file. A message rolled back
// more often than its queue's MAX RETRIES moves to its exception queue in
// the same write. When the write fails (another process holds the file
// past the busy wait), the next dequeue of the queue counts them instead.
#include "vxlQueue.h"
#include "vxlQueueStore.h"

#include "vxlEngine.h"
#include "vxlWork.h"

namespace {

// One statement of the write: no call runs it (a rollback may come from
// a session being torn down), and failures are the caller's to handle.
VxlStatement statement(VxlWork &work, const char *sql)
{
    return VxlStatement(work, nullptr, nullptr, sql);
}

bool countAttempts(VxlWork &work, const VxlQueueWork &done)
{
    VxlStatement attempt = statement(
        work, "UPDATE \"VXL$QUEUE$MESSAGE\" SET ATTEMPTS = ATTEMPTS + 1 WHERE ID = ?1");
    VxlStatement limits = statement(
        work, "SELECT EXCEPTION_QUEUE, MAX_RETRIES FROM \"VXL$QUEUE\" WHERE NAME = ?1");
    VxlStatement move =
        statement(work, (std::string(VXL_QUEUE_TO_EXCEPTION_QUEUE) + "ID = ?1 AND ATTEMPTS > ?4")
                            .c_str());
    int64_t now = vxlQueueStore_now();
    for (const auto &[queue, row] : done.removed) {
        attempt.bind(1, row);
        if (attempt.run() != VXL_SUCCESS)
            return false;
        attempt.reset();
        limits.bind(1, queue);
        bool defined = limits.row();
        if (limits.status() != VXL_SUCCESS)
            return false;
        // An exception queue itself keeps its messages.
        if (defined && !limits.textView(0).empty()) {
            move.bind(1, row).bind(2, now).bind(3, std::string(limits.textView(0)));
            move.bind(4, limits.integer(1));
            if (move.run() != VXL_SUCCESS)
                return false;
            move.reset();
        }
        limits.reset();
    }
    return true;
}

} // namespace

void vxlQueue_rollingBack(VxlWork &work)
{
    VxlQueueWork &done = *work.queued;
    if (done.removed.empty() || !work.writer || vxlWork_inTransaction(work))
        return;
    if (statement(work, "BEGIN IMMEDIATE").run() != VXL_SUCCESS)
        return;
    if (countAttempts(work, done) && statement(work, "COMMIT").run() == VXL_SUCCESS) {
        done.attemptsWritten = true;
        return;
    }
    statement(work, "ROLLBACK").run();
}
