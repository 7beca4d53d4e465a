// vxlWork.h - a SQLite connection that sessions work on, with the
// transaction on it: a session's own, or the one a global transaction keeps
// while no session holds it; the catalog's own connection is a work too.
//
// Every such connection is opened by the engine (vxlEngine.h); a session's
// is kept away from the catalog and has the SQL functions of sessions.
// Its waits for locks and its long statements stop with the call of the
// statement running on it. Changes need the database's writer lock (one
// writer in the process at a time): a work takes it with its first change
// and gives it up when its transaction ends.
#ifndef VXL_WORK_H
#define VXL_WORK_H

#include "vxlEngine.h"
#include "vxlInternal.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
class VxlCall;
class VxlDatabase;
class VxlSessionCore;
struct VxlHeldLob;
struct VxlQueueWork;
struct VxlChangeCapture;

struct VxlWork {
    VxlDatabase *database = nullptr;
    sqlite3 *db = nullptr;
    VxlSessionCore *session = nullptr; // the session working on it now, if any
    VxlCall *call = nullptr;           // the call of the statement running on it
    // Statements the connection's guard refuses by their text, where the
    // engine's authorizer cannot see what they do; none on the library's
    // own connections.
    bool (*refuses)(std::string_view sql) = nullptr;
    const void *writer = nullptr;      // for whom it holds the writer lock, if it does
    // Engine names of objects its statements dropped or altered: their
    // grants go once that is committed and they are gone (vxlGrants.h).
    std::vector<std::string> dropped;
    // Whose rights its statements run with while a stored routine runs on
    // it (the routine's owner); empty: the session's user's.
    std::string rightsOf;
    // Owners of the views the statement being prepared reads: a table it
    // reads no column of comes without the view it is read through, and is
    // checked for every one of them (vxlNames_authorize).
    std::vector<std::string> viewOwners;
    // A row's LOB value that a run of LOB reads keeps open (vxlLobRow.h).
    VxlHeldLob *heldLob = nullptr;
    // The stored functions registered on its connection, and the database's
    // count of created functions they were last brought up to
    // (vxlBlockRoutines_catchUp).
    std::set<std::string> functions;
    uint64_t functionsSeen = 0;
    // The generation of the process's types its constructor functions are
    // of (vxlObjectConstructor.h).
    uint64_t typesSeen = 0;
    // Whether its transaction left sequence rows to put right when it ends
    // (vxlSequence.h); without, its end never looks at the sequences.
    bool sequencesPending = false;
    // What its transaction did to queues, if anything (vxlQueue.h).
    std::shared_ptr<VxlQueueWork> queued;
    // The rows its transaction changed, for notifications (vxlChangeCapture.h).
    std::shared_ptr<VxlChangeCapture> captured;

    VxlWork() = default;
    VxlWork(const VxlWork &) = delete;
    VxlWork &operator=(const VxlWork &) = delete;
    ~VxlWork();
};

// Opens the connection of a work on a database.
int vxlWork_open(VXLError *error, VxlDatabase &database, VxlWork &work,
                 VxlConnectionUse use = VxlConnectionUse::session);

// True while a transaction is open on the work; changed, while it has
// written something.
bool vxlWork_inTransaction(const VxlWork &work);
bool vxlWork_changed(const VxlWork &work);

// Opens a write transaction: takes the writer lock (waiting with the call)
// and begins, unless the work is writing already. The lock is held for
// `owner` (the work itself when none is given): a work several callers
// share, one after the other, names the caller.
int vxlWork_beginWrite(VxlCall &call, VxlWork &work, const void *owner = nullptr);

// Ends the transaction; both release the writer lock. A failed commit
// leaves the transaction open.
int vxlWork_commit(VxlCall &call, VxlWork &work);
void vxlWork_rollback(VxlWork &work);

#endif // VXL_WORK_H
