// vxlWork.h - a SQLite connection that sessions work on, with the
// transaction on it: a session's own, or the one a global transaction keeps
// while no session holds it.
//
// Every such connection is prepared the same way: the catalog is out of its
// reach, the SQL functions of sessions are registered, and its waits for
// locks and its long statements stop with the call of the session that is
// working on it. Changes need the database's writer lock (one writer in the
// process at a time): a work takes it with its first change and gives it up
// when its transaction ends.
#ifndef VXL_WORK_H
#define VXL_WORK_H

#include "vxlInternal.h"

#include <functional>

struct sqlite3;
class VxlCall;
class VxlDatabase;
class VxlSessionCore;

struct VxlWork {
    VxlDatabase *database = nullptr;
    sqlite3 *db = nullptr;
    VxlSessionCore *session = nullptr; // the session working on it now, if any
    bool writing = false;              // holds the database's writer lock

    VxlWork() = default;
    VxlWork(const VxlWork &) = delete;
    VxlWork &operator=(const VxlWork &) = delete;
    ~VxlWork();
};

// Opens the connection of a work on a database.
int vxlWork_open(VXLError *error, VxlDatabase &database, VxlWork &work);

// True while a transaction is open on the work; changed, while it has
// written something.
bool vxlWork_inTransaction(const VxlWork &work);
bool vxlWork_changed(const VxlWork &work);

// Opens a write transaction: takes the writer lock (waiting with the call)
// and begins, unless the work is writing already.
int vxlWork_beginWrite(VxlCall &call, VxlWork &work);

// Runs `change` in a write transaction of its own, but only when that needs
// no wait: the work has no transaction open and neither this process nor
// another holds the database's write lock. For changes that can as well be
// made another time (the re-hash of a password at logon). True when the
// change returned true and was committed; otherwise nothing changed.
bool vxlWork_writeIfFree(VxlWork &work, const std::function<bool()> &change);

// Ends the transaction; both release the writer lock. A failed commit
// leaves the transaction open.
int vxlWork_commit(VxlCall &call, VxlWork &work);
void vxlWork_rollback(VxlWork &work);

// The error of a failed engine call on the work: the call's stop reason
// when it was interrupted, the engine's error otherwise.
int vxlWork_error(VxlCall &call, const VxlWork &work);

#endif // VXL_WORK_H
