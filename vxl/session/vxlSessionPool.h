// vxlSessionPool.h - session pools: sessions opened ahead and handed out
// again and again.
//
// A pool keeps its sessions as entries, idle or busy (handed out). A get
// takes an idle session that fits the request (user, connection class,
// privileges, tag), or opens one while the pool is below its maximum, and
// otherwise fails, waits (with or without a limit) or opens one beyond the
// maximum, as the get mode says. Waiting uses the pool's condition: a
// release wakes one waiter (whatever it asked for, the session given back
// or the room it leaves serves it), and a waiter that gives up passes its
// wake-up on; opening, reconfiguration and destruction wake all. Idle
// sessions past the idle timeout (above the minimum) or past their maximum
// lifetime, or ended by the server, are closed as the pool is next used;
// the pool keeps the earliest time one can expire and the database's count
// of ended sessions, so that it looks only when one may have. Sessions are
// opened and closed outside the pool's lock.
#ifndef VXL_SESSION_POOL_H
#define VXL_SESSION_POOL_H

#include "vxlAuth.h"
#include "vxlDatabase.h"
#include "vxlInternal.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class VxlCall;
class VxlPool;
struct VXLSession;
struct VXLServer;
struct VXLSvcCtx;

// What a pool's attributes set; held by the handle until the pool exists.
struct VxlPoolSettings {
    uint32_t stmtCacheSize = 0;
    uint32_t idleTimeoutSeconds = 0;
    uint32_t maxLifetimeSeconds = 0;
    uint32_t waitTimeoutMs = 0;
    uint32_t maxPerShard = 0;
    uint8_t getMode = VXL_POOL_GET_WAIT;
    const VXLSession *authInfo = nullptr; // driver name and edition of new sessions
};

struct VxlPoolEntry {
    using Clock = std::chrono::steady_clock;

    VxlPool *pool = nullptr;
    VXLSvcCtx *svc = nullptr;
    VXLServer *server = nullptr;
    VXLSession *session = nullptr;
    std::string identity;        // whose session it is (see VxlPoolRequest)
    uint32_t privileges = 0;
    std::string connectionClass; // UTF-8
    std::string tag;             // as given, in the environment's character set
    Clock::time_point opened;
    Clock::time_point idleSince;
    bool busy = false;
    bool releasedAfterClose = false; // its holder released it once the pool was closed
};

// A request for a session of the pool.
struct VxlPoolRequest {
    VxlCredentials credentials;
    VxlLogonRequest logon;
    std::string identity;        // entries fit when theirs is the same
    bool verify = false;         // an idle session must check the password again
    std::string connectionClass;
    uint32_t purity = VXL_PURITY_DEFAULT;
    std::string tag;
    bool matchAnyTag = false;
    bool multiPropertyTag = false;
    const VXLSession *authInfo = nullptr; // the request's authentication information
};

class VxlPool {
public:
    // Creates a pool: checks its credentials, opens minSessions sessions.
    static int create(VxlCall &call, VXLEnv *env, VxlDatabaseRef database,
                      const VxlCredentials &credentials, bool homogeneous, uint32_t minSessions,
                      uint32_t maxSessions, uint32_t increment, const VxlPoolSettings &settings,
                      std::shared_ptr<VxlPool> &pool);
    ~VxlPool();

    const std::string &name() const { return name_; }
    VxlDatabase &database() const { return *database_; }
    bool homogeneous() const { return homogeneous_; }

    // The pool's own credentials and the identity of its sessions, when
    // it has credentials (false for a heterogeneous pool without them).
    bool ownCredentials(VxlCredentials &credentials, std::string &identity) const;

    // Hands out a session: its entry, and whether the tag asked for was found.
    int get(VxlCall &call, const VxlPoolRequest &request, VxlPoolEntry *&entry, bool &tagFound);
    // Takes a session back: retagged, or dropped when it may not stay
    // (its entry goes to `closing`). A closed pool leaves its sessions to
    // the destruction.
    void release(VxlPoolEntry *entry, const std::string *retag, bool multiPropertyTag, bool drop,
                 std::vector<VxlPoolEntry *> &closing);
    // Ends the sessions of entries taken out of a pool, outside their calls.
    static void close(std::vector<VxlPoolEntry *> &entries);

    int reconfigure(VxlCall &call, uint32_t minSessions, uint32_t maxSessions,
                    uint32_t increment);
    // Ends every session; without force it fails while sessions are busy.
    int destroy(VXLError *error, bool force);

    void setSettings(const VxlPoolSettings &settings);
    uint32_t busyCount();
    uint32_t openCount();

    // The pool a name given to VXLSessionGet names.
    static std::shared_ptr<VxlPool> find(const std::string &name);

private:
    using Clock = VxlPoolEntry::Clock;

    VxlPool(VXLEnv *env, VxlDatabaseRef database, const VxlCredentials &credentials,
            bool homogeneous);
    uint32_t limit() const;
    int open(VxlCall &call, const VxlPoolRequest &request, VxlPoolEntry *&entry);
    int openForPool(VxlCall &call, uint32_t count);
    VxlPoolEntry *pickIdle(const VxlPoolRequest &request, const std::string &wanted,
                           bool &tagFound);
    VxlPoolEntry *pickToReplace();
    void collectExpired(std::vector<VxlPoolEntry *> &expired);
    void collectDue(std::vector<VxlPoolEntry *> &expired);
    void noteIdle(const VxlPoolEntry *entry);
    void expireSoon() { nextExpiry_ = Clock::time_point::min(); }
    void trimToLimit(std::vector<VxlPoolEntry *> &closing);
    void take(VxlPoolEntry *entry, std::vector<VxlPoolEntry *> &into);
    int checkReuse(VxlCall &call, const VxlPoolRequest &request, VxlPoolEntry *entry);

    VXLEnv *const env_;
    const VxlDatabaseRef database_;
    VxlCredentials credentials_; // the pool's own, a key once checked
    bool hasCredentials_ = false;
    std::string identity_;
    const bool homogeneous_;
    std::string name_;

    std::mutex lock_;
    std::condition_variable changed_;
    bool closed_ = false;
    uint32_t min_ = 0, max_ = 1, increment_ = 1;
    uint32_t opening_ = 0; // sessions being opened outside the lock
    VxlPoolSettings settings_;
    std::vector<std::unique_ptr<VxlPoolEntry>> entries_;
    // No idle session expires before this (max: none can).
    Clock::time_point nextExpiry_ = Clock::time_point::max();
    uint64_t endedSeen_ = 0; // the database's count of ended sessions at the last look
};

#endif // VXL_SESSION_POOL_H
