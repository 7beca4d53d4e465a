// vxlSessionPool.cpp - session pools: getting, releasing, shrinking,
// reconfiguring and destroying.
#include "vxlSessionPool.h"

#include "vxlCall.h"
#include "vxlDbErrors.h"
#include "vxlOwnedSession.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlSessionStart.h"

#include <algorithm>
#include <map>
#include <optional>
#include <shared_mutex>
#include <sstream>

namespace {

// The pools by name. Never destroyed: pools may still go in exit handlers.
// Every get looks its pool up, so lookups share the lock.
struct Registry {
    std::shared_mutex lock;
    std::map<std::string, std::weak_ptr<VxlPool>> pools;
    uint64_t next = 1;
};

Registry &registry()
{
    static Registry *instance = new Registry;
    return *instance;
}

// A multi-property tag ("a=1;b=2") compares as the set of its properties.
std::string normalised(const std::string &tag, bool multiProperty)
{
    if (!multiProperty)
        return tag;
    std::vector<std::string> properties;
    std::istringstream stream(tag);
    for (std::string property; std::getline(stream, property, ';');)
        if (!property.empty())
            properties.push_back(property);
    std::sort(properties.begin(), properties.end());
    std::string joined;
    for (const std::string &property : properties)
        joined += (joined.empty() ? "" : ";") + property;
    return joined;
}

VxlSessionCore *coreOf(const VxlPoolEntry *entry)
{
    VXLSession *session = vxlHandle_as<VXLSession>(entry->session);
    return session ? session->core.get() : nullptr;
}

bool ended(const VxlPoolEntry *entry)
{
    VxlSessionCore *core = coreOf(entry);
    return !core || core->endedCode() != 0;
}

// Rolls back what a session leaves on its way back into the pool.
void cleanForReuse(VxlPoolEntry *entry)
{
    if (VxlSessionCore *core = coreOf(entry))
        core->rollbackAll();
    if (VXLSvcCtx *svc = vxlHandle_as<VXLSvcCtx>(entry->svc)) {
        svc->trans = nullptr;
        svc->callTimeoutMs = 0;
    }
}

} // namespace

VxlPool::VxlPool(VXLEnv *env, VxlDatabaseRef database, const VxlCredentials &credentials,
                 bool homogeneous)
    : env_(env), database_(std::move(database)), credentials_(credentials),
      homogeneous_(homogeneous)
{
}

VxlPool::~VxlPool()
{
    destroy(nullptr, true);
}

int VxlPool::create(VxlCall &call, VXLEnv *env, VxlDatabaseRef database,
                    const VxlCredentials &credentials, bool homogeneous, uint32_t minSessions,
                    uint32_t maxSessions, uint32_t increment, const VxlPoolSettings &settings,
                    std::shared_ptr<VxlPool> &created)
{
    VXLError *error = call.error();
    if (maxSessions == 0 || minSessions > maxSessions)
        return vxlError_set(error, VXL_ERR_POOL_LIMITS, minSessions, maxSessions, increment);
    std::shared_ptr<VxlPool> pool(new VxlPool(env, database, credentials, homogeneous));
    pool->min_ = minSessions;
    pool->max_ = maxSessions;
    pool->increment_ = increment;
    pool->settings_ = settings;

    // The pool's own credentials are checked now, and a password is
    // replaced by the key it proved, so the pool never keeps it.
    bool external = credentials.kind == VxlCredentials::Kind::external;
    pool->hasCredentials_ = !credentials.user.empty() || (external && homogeneous);
    if (pool->hasCredentials_) {
        VxlLogon logon;
        VxlKey key{};
        if (vxlAuth_logon(call, *database, credentials, VxlLogonRequest{}, logon, &key) !=
            VXL_SUCCESS)
            return VXL_ERROR;
        if (!external) {
            pool->credentials_.kind = VxlCredentials::Kind::key;
            pool->credentials_.key = key;
            pool->credentials_.password.wipe();
        }
        pool->identity_ = (external ? "external:" : "user:") + logon.user;
    }
    {
        Registry &r = registry();
        std::lock_guard guard(r.lock);
        pool->name_ = "vxlpool-" + std::to_string(r.next++);
        r.pools[pool->name_] = pool;
    }
    if (pool->hasCredentials_ && pool->openForPool(call, minSessions) != VXL_SUCCESS)
        return VXL_ERROR; // the half-made pool goes with its last reference
    created = std::move(pool);
    return VXL_SUCCESS;
}

std::shared_ptr<VxlPool> VxlPool::find(const std::string &name)
{
    Registry &r = registry();
    std::shared_lock guard(r.lock);
    auto found = r.pools.find(name);
    return found == r.pools.end() ? nullptr : found->second.lock();
}

bool VxlPool::ownCredentials(VxlCredentials &credentials, std::string &identity) const
{
    if (!hasCredentials_)
        return false;
    credentials = credentials_;
    identity = identity_;
    return true;
}

uint32_t VxlPool::limit() const
{
    return settings_.maxPerShard ? std::min(max_, settings_.maxPerShard) : max_;
}

int VxlPool::open(VxlCall &call, const VxlPoolRequest &request, VxlPoolEntry *&entry)
{
    VxlSessionSources sources;
    {
        std::lock_guard guard(lock_);
        sources.pool = vxlHandle_as<VXLSession>(settings_.authInfo);
    }
    sources.request = request.authInfo;
    VXLSvcCtx *svc = nullptr;
    if (vxlOwnedSession_open(call, env_, database_, sources, request.credentials, request.logon,
                             svc) != VXL_SUCCESS)
        return VXL_ERROR;
    call.releaseSession(); // the session is the pool's from here on
    auto created = std::make_unique<VxlPoolEntry>();
    created->pool = this;
    created->svc = svc;
    created->server = svc->server;
    created->session = svc->session;
    created->identity = request.identity;
    created->privileges = request.logon.privileges;
    created->connectionClass = request.connectionClass;
    created->opened = created->idleSince = Clock::now();
    if (request.authInfo &&
        vxlSession_adopt(call.error(), *svc->session->core, *request.authInfo) != VXL_SUCCESS) {
        std::vector<VxlPoolEntry *> failed{created.release()};
        close(failed);
        return VXL_ERROR;
    }
    svc->poolEntry = created.get();
    svc->stmtCacheSize = settings_.stmtCacheSize;
    entry = created.release();
    return VXL_SUCCESS;
}

int VxlPool::openForPool(VxlCall &call, uint32_t count)
{
    VxlPoolRequest request;
    request.credentials = credentials_;
    request.identity = identity_;
    for (uint32_t i = 0; i < count; i++) {
        {
            std::lock_guard guard(lock_);
            if (closed_ || entries_.size() + opening_ >= limit())
                return VXL_SUCCESS;
            opening_++;
        }
        VxlPoolEntry *entry = nullptr;
        int result = open(call, request, entry);
        std::vector<VxlPoolEntry *> late;
        {
            std::lock_guard guard(lock_);
            opening_--;
            if (result == VXL_SUCCESS && closed_)
                late.push_back(entry);
            else if (result == VXL_SUCCESS) {
                entries_.emplace_back(entry);
                expireSoon();
            }
        }
        changed_.notify_all();
        close(late);
        if (result != VXL_SUCCESS)
            return VXL_ERROR;
    }
    return VXL_SUCCESS;
}

VxlPoolEntry *VxlPool::pickIdle(const VxlPoolRequest &request, const std::string &wanted,
                                bool &tagFound)
{
    tagFound = false;
    if (request.purity == VXL_PURITY_NEW)
        return nullptr;
    VxlPoolEntry *untagged = nullptr, *other = nullptr;
    for (const auto &candidate : entries_) {
        VxlPoolEntry *entry = candidate.get();
        if (entry->busy || entry->identity != request.identity ||
            entry->privileges != request.logon.privileges ||
            entry->connectionClass != request.connectionClass)
            continue;
        if (!wanted.empty() && normalised(entry->tag, request.multiPropertyTag) == wanted) {
            tagFound = true;
            return entry;
        }
        if (entry->tag.empty())
            untagged = untagged ? untagged : entry;
        else
            other = other ? other : entry;
    }
    if (untagged)
        return untagged;
    return wanted.empty() || request.matchAnyTag ? other : nullptr;
}

VxlPoolEntry *VxlPool::pickToReplace()
{
    // The idle session unused the longest makes room for one that fits.
    VxlPoolEntry *oldest = nullptr;
    for (const auto &candidate : entries_)
        if (!candidate->busy && (!oldest || candidate->idleSince < oldest->idleSince))
            oldest = candidate.get();
    return oldest;
}

void VxlPool::collectExpired(std::vector<VxlPoolEntry *> &expired)
{
    endedSeen_ = database_->sessionsEnded();
    Clock::time_point now = Clock::now();
    auto lifetime = std::chrono::seconds(settings_.maxLifetimeSeconds);
    auto idleTimeout = std::chrono::seconds(settings_.idleTimeoutSeconds);
    for (size_t i = entries_.size(); i-- > 0;) {
        VxlPoolEntry *entry = entries_[i].get();
        if (entry->busy)
            continue;
        bool expires = ended(entry) ||
                       (settings_.maxLifetimeSeconds && now - entry->opened >= lifetime) ||
                       (settings_.idleTimeoutSeconds && entries_.size() > min_ &&
                        now - entry->idleSince >= idleTimeout);
        if (expires)
            take(entry, expired);
    }
    nextExpiry_ = Clock::time_point::max();
    for (const auto &entry : entries_)
        if (!entry->busy)
            noteIdle(entry.get());
}

void VxlPool::collectDue(std::vector<VxlPoolEntry *> &expired)
{
    if (database_->sessionsEnded() != endedSeen_ ||
        (nextExpiry_ != Clock::time_point::max() && Clock::now() >= nextExpiry_))
        collectExpired(expired);
}

void VxlPool::noteIdle(const VxlPoolEntry *entry)
{
    // Whether an idle timeout applies depends on the count of sessions:
    // a pool that grows or whose minimum drops looks again (expireSoon).
    if (settings_.maxLifetimeSeconds)
        nextExpiry_ = std::min(nextExpiry_,
                               entry->opened + std::chrono::seconds(settings_.maxLifetimeSeconds));
    if (settings_.idleTimeoutSeconds && entries_.size() > min_)
        nextExpiry_ = std::min(nextExpiry_, entry->idleSince +
                                                std::chrono::seconds(settings_.idleTimeoutSeconds));
}

void VxlPool::take(VxlPoolEntry *entry, std::vector<VxlPoolEntry *> &into)
{
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const auto &candidate) { return candidate.get() == entry; });
    into.push_back(found->release());
    entries_.erase(found);
}

void VxlPool::close(std::vector<VxlPoolEntry *> &entries)
{
    for (VxlPoolEntry *entry : entries) {
        vxlOwnedSession_close(entry->svc, entry->server, entry->session);
        delete entry;
    }
    entries.clear();
}

int VxlPool::checkReuse(VxlCall &call, const VxlPoolRequest &request, VxlPoolEntry *entry)
{
    VxlSessionCore *core = coreOf(entry);
    if (request.verify) {
        // The password of a heterogeneous request is proved again.
        VxlLogon logon;
        if (vxlAuth_logon(call, *database_, request.credentials, request.logon, logon) !=
            VXL_SUCCESS)
            return VXL_ERROR;
    }
    if (request.authInfo)
        return vxlSession_adopt(call.error(), *core, *request.authInfo);
    return VXL_SUCCESS;
}

int VxlPool::get(VxlCall &call, const VxlPoolRequest &request, VxlPoolEntry *&entry,
                 bool &tagFound)
{
    VXLError *error = call.error();
    std::vector<VxlPoolEntry *> expired;
    const std::string wanted = normalised(request.tag, request.multiPropertyTag);
    std::unique_lock lock(lock_);
    auto finish = [&](int result) {
        if (lock.owns_lock())
            lock.unlock();
        close(expired);
        return result;
    };
    std::optional<Clock::time_point> deadline;
    if (settings_.getMode == VXL_POOL_GET_TIMED_WAIT && settings_.waitTimeoutMs)
        deadline = Clock::now() + std::chrono::milliseconds(settings_.waitTimeoutMs);
    for (;;) {
        collectDue(expired);
        if (closed_)
            return finish(vxlError_set(error, VXL_ERR_POOL_CLOSED));
        if (VxlPoolEntry *idle = pickIdle(request, wanted, tagFound)) {
            idle->busy = true;
            finish(VXL_SUCCESS);
            if (checkReuse(call, request, idle) != VXL_SUCCESS) {
                release(idle, nullptr, false, false, expired);
                close(expired);
                return VXL_ERROR;
            }
            entry = idle;
            return VXL_SUCCESS;
        }
        // A full pool drops an idle session that does not fit to make room.
        bool room = entries_.size() + opening_ < limit();
        if (!room) {
            if (VxlPoolEntry *victim = pickToReplace()) {
                take(victim, expired);
                room = true;
            }
        }
        if (room || settings_.getMode == VXL_POOL_GET_FORCE)
            break;
        if (settings_.getMode == VXL_POOL_GET_NOWAIT)
            return finish(vxlError_set(error, VXL_ERR_POOL_EXHAUSTED));
        if (!deadline) {
            changed_.wait(lock);
        } else if (changed_.wait_until(lock, *deadline) == std::cv_status::timeout &&
                   Clock::now() >= *deadline) {
            // a release that woke this waiter as it timed out wakes another
            changed_.notify_one();
            return finish(vxlError_set(error, VXL_ERR_POOL_WAIT_TIMEOUT, settings_.waitTimeoutMs));
        }
    }

    // A new session, opened outside the lock.
    opening_++;
    uint32_t extra = request.identity == identity_ && increment_ > 1 ? increment_ - 1 : 0;
    finish(VXL_SUCCESS);
    tagFound = false;
    VxlPoolEntry *opened = nullptr;
    int result = open(call, request, opened);
    {
        std::lock_guard guard(lock_);
        opening_--;
        if (result == VXL_SUCCESS && closed_) {
            expired.push_back(opened);
            result = vxlError_set(error, VXL_ERR_POOL_CLOSED);
        } else if (result == VXL_SUCCESS) {
            opened->busy = true;
            entries_.emplace_back(opened);
            expireSoon();
        }
    }
    changed_.notify_all();
    close(expired);
    if (result != VXL_SUCCESS)
        return VXL_ERROR;
    entry = opened;
    // The increment opens further sessions of the pool's own; a failure
    // there leaves its reason on the error handle but does not fail this get.
    if (extra)
        openForPool(call, extra);
    return VXL_SUCCESS;
}

void VxlPool::release(VxlPoolEntry *entry, const std::string *retag, bool multiPropertyTag,
                      bool drop, std::vector<VxlPoolEntry *> &closing)
{
    cleanForReuse(entry);
    std::optional<std::string> tag;
    if (retag)
        tag = normalised(*retag, multiPropertyTag);
    bool gone = drop || ended(entry);
    Clock::time_point now = Clock::now();
    size_t before = closing.size();
    bool kept = false;
    {
        std::lock_guard guard(lock_);
        if (closed_) {
            entry->releasedAfterClose = true; // the destruction closes it
            return;
        }
        entry->busy = false;
        entry->idleSince = now;
        if (tag)
            entry->tag = std::move(*tag);
        bool expired = settings_.maxLifetimeSeconds &&
                       now - entry->opened >= std::chrono::seconds(settings_.maxLifetimeSeconds);
        kept = !gone && !expired && entries_.size() <= limit();
        if (kept)
            noteIdle(entry);
        else
            take(entry, closing);
        collectDue(closing);
    }
    // The session back, or the room of each one dropped, serves one waiter.
    if ((kept ? 1 : 0) + closing.size() - before > 1)
        changed_.notify_all();
    else
        changed_.notify_one();
}

int VxlPool::reconfigure(VxlCall &call, uint32_t minSessions, uint32_t maxSessions,
                         uint32_t increment)
{
    if (maxSessions == 0 || minSessions > maxSessions)
        return vxlError_set(call.error(), VXL_ERR_POOL_LIMITS, minSessions, maxSessions,
                            increment);
    std::vector<VxlPoolEntry *> closing;
    uint32_t missing = 0;
    {
        std::lock_guard guard(lock_);
        if (closed_)
            return vxlError_set(call.error(), VXL_ERR_POOL_CLOSED);
        min_ = minSessions;
        max_ = maxSessions;
        increment_ = increment;
        expireSoon();
        trimToLimit(closing);
        if (entries_.size() + opening_ < min_)
            missing = min_ - static_cast<uint32_t>(entries_.size()) - opening_;
    }
    changed_.notify_all();
    close(closing);
    if (missing && hasCredentials_)
        return openForPool(call, missing);
    return VXL_SUCCESS;
}

int VxlPool::destroy(VXLError *error, bool force)
{
    std::vector<std::unique_ptr<VxlPoolEntry>> all;
    {
        std::lock_guard guard(lock_);
        if (closed_)
            return VXL_SUCCESS;
        auto busy = std::count_if(entries_.begin(), entries_.end(),
                                  [](const auto &entry) { return entry->busy; });
        if (busy && !force)
            return vxlError_set(error, VXL_ERR_POOL_BUSY, static_cast<unsigned>(busy));
        closed_ = true;
        all.swap(entries_);
    }
    changed_.notify_all();
    {
        Registry &r = registry();
        std::lock_guard guard(r.lock);
        r.pools.erase(name_);
    }
    std::vector<VxlPoolEntry *> closing;
    for (auto &entry : all) {
        // A session in use is ended from the server side, and its running
        // call, stopped by that, finishes before the session goes. Its
        // holder still has its handles and may read them after the call:
        // unless it released them already, they stay for its release,
        // which then closes them as a session without a pool.
        if (VxlSessionCore *core = entry->busy ? coreOf(entry.get()) : nullptr) {
            core->endFromServer(3113);
            std::lock_guard finished(core->callLock());
            VXLSvcCtx *svc = vxlHandle_as<VXLSvcCtx>(entry->svc);
            if (svc && !entry->releasedAfterClose) {
                svc->poolEntry = nullptr;
                continue;
            }
        }
        closing.push_back(entry.release());
    }
    close(closing);
    return VXL_SUCCESS;
}

void VxlPool::setSettings(const VxlPoolSettings &settings)
{
    std::vector<VxlPoolEntry *> closing;
    {
        std::lock_guard guard(lock_);
        settings_ = settings;
        expireSoon();
        trimToLimit(closing);
    }
    changed_.notify_all();
    close(closing);
}

void VxlPool::trimToLimit(std::vector<VxlPoolEntry *> &closing)
{
    // Idle sessions above the limit go now, busy ones as they come back.
    while (entries_.size() > limit()) {
        VxlPoolEntry *idle = pickToReplace();
        if (!idle)
            break;
        take(idle, closing);
    }
}

uint32_t VxlPool::busyCount()
{
    std::vector<VxlPoolEntry *> expired;
    uint32_t busy = 0;
    {
        std::lock_guard guard(lock_);
        collectDue(expired);
        for (const auto &entry : entries_)
            busy += entry->busy ? 1 : 0;
    }
    close(expired);
    return busy;
}

uint32_t VxlPool::openCount()
{
    std::vector<VxlPoolEntry *> expired;
    uint32_t open = 0;
    {
        std::lock_guard guard(lock_);
        collectDue(expired);
        open = static_cast<uint32_t>(entries_.size());
    }
    close(expired);
    return open;
}
