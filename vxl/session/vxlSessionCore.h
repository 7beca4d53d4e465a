// vxlSessionCore.h - a live session: who it is, the connection it works on,
// its running call, its memory and context values, what its handle gave it
// (application context, sharding keys), and its end from the server side.
//
// A session is begun (VXLSessionBegin, VXLPasswordChange, VXLSessionGet)
// with a logon the database's catalog accepted, and lives until its handle
// ends it. The server may end it first (a test control, a shutdown): it is
// then marked ended, its running call stops, its work is rolled back, and
// every later call on it fails.
#ifndef VXL_SESSION_CORE_H
#define VXL_SESSION_CORE_H

#include "vxlAuth.h"
#include "vxlInternal.h"
#include "vxlSessionFormats.h"
#include "vxlWork.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class VxlBranch;
class VxlStmtCache;
struct VxlBlockSession;
class VxlCall;
struct VxlLink;
struct VXLSession;

// One column of a sharding key as VXLShardingKeyColumnAdd received it.
struct VxlShardingColumn {
    uint16_t typeCode;
    std::string value; // bytes; for timestamps their text
};

class VxlSessionCore {
public:
    // A session that still has to authenticate (open, then setLogon).
    VxlSessionCore(std::shared_ptr<VxlLink> link, VXLSession *handle);
    ~VxlSessionCore();
    VxlSessionCore(const VxlSessionCore &) = delete;
    VxlSessionCore &operator=(const VxlSessionCore &) = delete;

    // Opens the session's own connection.
    int open(VXLError *error);

    VxlDatabase &database() const;
    const std::shared_ptr<VxlLink> &link() const { return link_; }
    const VxlLogon &logon() const { return logon_; }
    void setLogon(VxlLogon logon) { logon_ = std::move(logon); }
    VXLSession *handle() const { return handle_; }
    uint64_t id() const { return id_; }

    // The work of the session's own transaction, and the one its calls
    // run on: a global transaction's while one is attached.
    VxlWork &ownWork() { return *own_; }
    VxlWork &activeWork();
    // Gives the session a new own work and hands back the old one, with
    // its transaction (a global transaction takes it over).
    std::unique_ptr<VxlWork> replaceOwnWork(std::unique_ptr<VxlWork> fresh);
    VxlBranch *attachedBranch() const { return attached_; }
    void attach(VxlBranch *branch);
    void detach();

    // Calls: one at a time; the running one can be stopped from elsewhere.
    std::mutex &callLock() { return callLock_; }
    void beginCall(VxlCall *call);
    // What ALTER SESSION SET changed of its conversions; current on the
    // thread of each of its calls.
    VxlSessionFormats &formats() { return formats_; }
    void endCall();
    VxlCall *currentCall() const { return current_.load(); }
    bool callRunsOnThisThread() const { return callThread_.load() == std::this_thread::get_id(); }
    void breakCall();

    // Ends the session from the server side with `code` (3113, 1089 ...).
    void endFromServer(int32_t code);
    int32_t endedCode() const { return endedCode_.load(); }
    // True for the first call that learns of the end; later ones see 3114.
    bool firstToLearnOfEnd() { return !endReported_.exchange(true); }
    // Rolls back the session's transaction and any global transaction it
    // has attached (which is then gone).
    void rollbackAll();
    // The same for what an ended session left, once; needs the call lock.
    void abandonWork();

    // Memory and context values of session duration.
    void *allocate(size_t size);
    bool release(void *memory);
    void setContextValue(const std::string &key, void *value);
    void *contextValue(const std::string &key) const;

    // What the handle gave the session when it began (or was handed out by
    // a pool): application context (namespace and name in upper case) and
    // sharding keys.
    void setAppContext(const std::string &ns, const std::string &name, const std::string &value);
    bool appContext(const std::string &ns, const std::string &name, std::string &value) const;
    std::vector<VxlShardingColumn> shardingKey;
    std::vector<VxlShardingColumn> superShardingKey;

    // The session's prepared statements (vxlStmt.h), made on first use;
    // the destructor closes them before the session's works go.
    std::unique_ptr<VxlStmtCache> statements;
    // What procedural blocks keep between calls (vxlBlock.h), made on first use.
    std::shared_ptr<VxlBlockSession> blocks;

private:
    const std::shared_ptr<VxlLink> link_;
    VxlSessionFormats formats_;
    VXLSession *const handle_;
    VxlLogon logon_;
    const uint64_t id_;

    std::unique_ptr<VxlWork> own_;
    VxlBranch *attached_ = nullptr;

    std::mutex callLock_;
    std::mutex stateLock_; // guards current_ against stop() from other threads
    std::atomic<VxlCall *> current_{nullptr};
    std::atomic<std::thread::id> callThread_{};

    std::atomic<int32_t> endedCode_{0};
    std::atomic<bool> endReported_{false};
    bool abandoned_ = false;

    mutable std::mutex memoryLock_;
    std::set<void *> memory_;
    std::map<std::string, void *> contextValues_;
    std::map<std::pair<std::string, std::string>, std::string> appContext_;
};

// Records the error of a call on a session the server ended with `code`.
int vxlSession_endedError(VXLError *error, int32_t code);

#endif // VXL_SESSION_CORE_H
