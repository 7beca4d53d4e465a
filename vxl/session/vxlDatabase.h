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

#include "vxlEngine.h"
#include "vxlInternal.h"
#include "vxlPassword.h"
#include "vxlProvenKeys.h"
#include "vxlSettings.h"
#include "vxlTestControl.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct sqlite3;
class VxlCall;
class VxlSessionCore;
class VxlBranchTable;
class VxlGrantCache;
struct VxlWork;

enum class VxlInstanceState { open, restricted, shutDown };

class VxlDatabase {
public:
    // A record of the database at `location`; its catalog connection opens
    // with openCatalog.
    VxlDatabase(std::string name, std::string location, bool inMemory);
    ~VxlDatabase();
    VxlDatabase(const VxlDatabase &) = delete;
    VxlDatabase &operator=(const VxlDatabase &) = delete;

    // The connect string that names it, for messages.
    const std::string &name() const { return name_; }
    bool inMemory() const { return inMemory_; }
    // The path of its file.
    const std::string &location() const { return location_; }
    const VxlVersion &serverVersion() const { return serverVersion_; }
    // Set once, before the record is shared.
    void setServerVersion(const VxlVersion &version) { serverVersion_ = version; }

    // Opens a connection to the existing database (vxlEngine_open).
    int openConnection(VXLError *error, VxlConnectionUse use, sqlite3 **db) const;

    // The catalog's own connection, which only the catalog's functions use
    // (vxlCatalog.h), under catalogLock. It is open while the record lives;
    // it also keeps an in-memory database alive.
    int openCatalog(VXLError *error);
    VxlWork &catalogWork() { return *catalog_; }
    std::mutex &catalogLock() { return catalogLock_; }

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
    // stops with the call (break, time limit, session ended). The owner is
    // the work, or a caller of a work that several share.
    int lockWriter(VxlCall &call, const void *owner);
    // Takes the lock only when it is free now; true when `owner` holds it.
    bool tryLockWriter(const void *owner);
    void unlockWriter(const void *owner);
    // How many times a writer gave the lock up: it changes with every
    // commit or rollback of a change in the process.
    uint64_t writesEnded() const { return writesEnded_.load(std::memory_order_acquire); }

    // How many of its sessions the server has ended so far: a pool looks
    // for ended idle sessions only when this moved.
    uint64_t sessionsEnded() const { return sessionsEnded_.load(); }
    void noteSessionEnded() { sessionsEnded_.fetch_add(1); }

    // How many stored functions were created in this process: a session's
    // connection registers the new ones before its next statement.
    uint64_t functionsCreated() const { return functionsCreated_.load(std::memory_order_acquire); }
    void noteFunctionCreated() { functionsCreated_.fetch_add(1, std::memory_order_release); }

    VxlBranchTable &branches() { return *branches_; }
    VxlTestControls &testControls() { return testControls_; }
    // Passwords proven for this database's users in this process.
    VxlProvenKeys &provenKeys() { return provenKeys_; }
    // The catalog's privileges as sessions check them (vxlGrants.h).
    VxlGrantCache &grants() { return *grants_; }

private:
    const std::string name_;
    const std::string location_; // file path
    const bool inMemory_;
    VxlVersion serverVersion_{};

    std::mutex catalogLock_;
    std::unique_ptr<VxlWork> catalog_;

    std::mutex stateLock_;
    VxlInstanceState state_ = VxlInstanceState::open;
    std::map<std::string, std::string> parameters_;

    std::mutex sessionsLock_;
    std::set<VxlSessionCore *> sessions_;
    std::atomic<uint64_t> sessionsEnded_{0};

    std::mutex writerLock_;
    std::condition_variable writerFree_;
    const void *writer_ = nullptr;
    std::atomic<uint64_t> writesEnded_{0};
    std::atomic<uint64_t> functionsCreated_{0};

    std::unique_ptr<VxlBranchTable> branches_;
    VxlTestControls testControls_;
    VxlProvenKeys provenKeys_;
    std::unique_ptr<VxlGrantCache> grants_;
};

using VxlDatabaseRef = std::shared_ptr<VxlDatabase>;

// Longest database name of a connect string.
inline constexpr size_t VXL_MAX_DATABASE_NAME = 128;

// The database a connect string (UTF-8) names; ZKV-12154 when it names
// none, or is not of the form "NAME" or "memory:NAME".
int vxlDatabase_resolve(VXLError *error, const std::string &connectString, VxlDatabaseRef &database);

// A user a new database starts with.
struct VxlNewUser {
    std::string name;
    VxlSecret password;
    uint32_t privileges = 0;
};

// Creates a database with its catalog and users, all or nothing: the first
// user holds every privilege, the others those given. The server version is
// the client's when none is given. A file database is built under a
// temporary name and appears only when complete (vxlDatabaseFiles.h).
int vxlDatabase_create(VXLError *error, const std::string &connectString,
                       const std::string &serverVersion, const std::vector<VxlNewUser> &users);

// Removes a database no session uses: an in-memory database disappears,
// a file database's files are deleted.
int vxlDatabase_drop(VXLError *error, const std::string &connectString);

#endif // VXL_DATABASE_H
