// vxlDatabase.h - databases: what a connect string names, the process-wide
// set of databases in use, the SQLite connections sessions work on, the
// state of the instance, its live sessions and the lock its writers take.
//
// A database is one SQLite database: the file NAME.db in the data directory
// (connect string "NAME"), or an in-memory database of the process
// ("memory:NAME", a file on a memory file system that goes with the
// process). Both log ahead, so readers never wait. A database is never created
// by resolving its name: only VXLDatabaseCreate (and vxladmin) create one.
// Its record stays in the process-wide set once resolved, so that the state
// of its instance (shut down, restricted) and its prepared transactions
// outlive the sessions that changed them.
#ifndef VXL_DATABASE_H
#define VXL_DATABASE_H

#include "vxlInternal.h"
#include "vxlPassword.h"
#include "vxlProvenKeys.h"
#include "vxlSettings.h"
#include "vxlTestControl.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

struct sqlite3;
class VxlCall;
class VxlSessionCore;
class VxlBranchTable;
struct VxlWork;

enum class VxlInstanceState { open, restricted, shutDown };

class VxlDatabase {
public:
    VxlDatabase(std::string name, std::string location, bool inMemory, VxlVersion serverVersion);
    ~VxlDatabase();
    VxlDatabase(const VxlDatabase &) = delete;
    VxlDatabase &operator=(const VxlDatabase &) = delete;

    // The connect string that names it, for messages.
    const std::string &name() const { return name_; }
    bool inMemory() const { return inMemory_; }
    const VxlVersion &serverVersion() const { return serverVersion_; }

    // Opens a connection to the existing database, with a default busy
    // timeout that sessions replace by their own busy handler.
    int openConnection(VXLError *error, sqlite3 **db) const;

    // The instance: open, restricted to administrative users, or shut down;
    // startup parameters come from the last startup's parameter file.
    VxlInstanceState state();
    void start(VxlInstanceState state, std::map<std::string, std::string> parameters);
    void shutDown();
    bool parameter(const std::string &name, std::string &value);

    // Live sessions, for the instance's shutdown and for test controls.
    void addSession(VxlSessionCore *session);
    void removeSession(VxlSessionCore *session);
    // Ends every session but `except` from the server side with `code`.
    void endSessions(int32_t code, const VxlSessionCore *except);

    // One writer at a time in this process: a work takes the lock before it
    // changes anything and holds it until its transaction ends. Waiting
    // stops with the call (break, time limit, session ended).
    int lockWriter(VxlCall &call, const VxlWork *work);
    // Takes the lock only when it is free now; true when the work holds it.
    bool tryLockWriter(const VxlWork *work);
    void unlockWriter(const VxlWork *work);

    VxlBranchTable &branches() { return *branches_; }
    VxlTestControls &testControls() { return testControls_; }
    // Passwords proven for this database's users in this process.
    VxlProvenKeys &provenKeys() { return provenKeys_; }

    // The connection that keeps an in-memory database alive.
    void setKeeper(sqlite3 *keeper) { keeper_ = keeper; }

private:
    const std::string name_;
    const std::string location_; // file path
    const bool inMemory_;
    const VxlVersion serverVersion_;
    sqlite3 *keeper_ = nullptr;

    std::mutex stateLock_;
    VxlInstanceState state_ = VxlInstanceState::open;
    std::map<std::string, std::string> parameters_;

    std::mutex sessionsLock_;
    std::set<VxlSessionCore *> sessions_;

    std::mutex writerLock_;
    std::condition_variable writerFree_;
    const VxlWork *writer_ = nullptr;

    std::unique_ptr<VxlBranchTable> branches_;
    VxlTestControls testControls_;
    VxlProvenKeys provenKeys_;
};

using VxlDatabaseRef = std::shared_ptr<VxlDatabase>;

// Longest database name of a connect string.
inline constexpr size_t VXL_MAX_DATABASE_NAME = 128;

// The database a connect string (UTF-8) names; ZKV-12154 when it names
// none, or is not of the form "NAME" or "memory:NAME".
int vxlDatabase_resolve(VXLError *error, const std::string &connectString, VxlDatabaseRef &database);

// Creates a database with its catalog and first, administrative user;
// the server version is the client's when none is given.
int vxlDatabase_create(VXLError *error, const std::string &connectString,
                       const std::string &serverVersion, const std::string &userName,
                       const VxlSecret &password);

// Removes a database no session uses: an in-memory database disappears,
// a file database's files are deleted.
int vxlDatabase_drop(VXLError *error, const std::string &connectString);

// Runs a text of SQL on a connection (schema and catalog work, never
// session input); failures are recorded as engine errors.
int vxlDatabase_exec(VXLError *error, sqlite3 *db, const char *sql);

// Records the connection's last engine error.
int vxlDatabase_engineError(VXLError *error, sqlite3 *db);

#endif // VXL_DATABASE_H
