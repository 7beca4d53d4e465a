// vxlSessionPoolHandle.cpp - session pool handles, their attributes,
// VXLSessionPoolCreate and VXLSessionPoolDestroy.
#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDbErrors.h"
#include "vxlSessionHandles.h"
#include "vxlSessionPool.h"
#include "vxlText.h"

// Ties a session pool handle to the pool object behind it. A creation converts the caller's text,
// enters the call on the database and lets VxlPool::create open the sessions, and only then stores
// the pool in the handle. Attribute changes go into the handle's settings and on to the pool when
// there is one, so what is set before the creation is handed to it. Calls take a shared copy of
// the pool and work on that, so a destruction on another thread does not free it under them.
struct VXLSessionPool : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_SESSION_POOL;

    // Calls on one pool handle may run on several threads at once (a
    // destruction while a reconfiguration runs): the pool and the settings
    // are read and replaced under the lock, and each call works on the
    // pool it found.
    mutable std::mutex lock;
    std::shared_ptr<VxlPool> pool; // none until created, and after destruction
    VxlPoolSettings settings;      // applied to the pool whenever they change
    std::string name;              // the pool's name, in the environment's character set;
                                   // set once, when the pool is created

    ~VXLSessionPool()
    {
        // Forced, because the handle goes even if sessions are still busy, and there is no error
        // handle to report a refusal to.
        if (pool)
            pool->destroy(nullptr, true);
    }

    // The lock covers only the copying of the pointer; the copy keeps the pool alive after
    // VXLSessionPoolDestroy has reset the field. Must not be called with `lock` held, since the
    // mutex is not recursive.
    std::shared_ptr<VxlPool> running() const
    {
        std::lock_guard guard(lock);
        return pool;
    }

    // Copies the whole structure under the lock, so a reader never gets half of another thread's
    // change.
    VxlPoolSettings currentSettings() const
    {
        std::lock_guard guard(lock);
        return settings;
    }
};

namespace {

constexpr uint32_t CREATE_MODES = VXL_SPC_REINITIALIZE | VXL_SPC_HOMOGENEOUS | VXL_SPC_STMT_CACHE;

int poolAttrGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
                VXLError *error)
{
    // Works on copies, so the pool is asked for its counts without the handle's lock held.
    const auto *self = static_cast<const VXLSessionPool *>(handle);
    const VxlPoolSettings settings = self->currentSettings();
    std::shared_ptr<VxlPool> pool = self->running();
    switch (attribute) {
    case VXL_ATTR_POOL_STMT_CACHE_SIZE:
        return vxlAttr_getScalar<uint32_t>(settings.stmtCacheSize, value, valueLength);
    case VXL_ATTR_POOL_TIMEOUT:
        return vxlAttr_getScalar<uint32_t>(settings.idleTimeoutSeconds, value, valueLength);
    case VXL_ATTR_POOL_GET_MODE:
        return vxlAttr_getScalar<uint8_t>(settings.getMode, value, valueLength);
    // Without a pool, before the creation or after the destruction, both counts are 0 rather than
    // an error.
    case VXL_ATTR_POOL_BUSY_COUNT:
        return vxlAttr_getScalar<uint32_t>(pool ? pool->busyCount() : 0, value, valueLength);
    case VXL_ATTR_POOL_OPEN_COUNT:
        return vxlAttr_getScalar<uint32_t>(pool ? pool->openCount() : 0, value, valueLength);
    case VXL_ATTR_POOL_AUTHINFO:
        // The settings keep this handle as const; the cast gives callers back the plain pointer
        // type they set.
        return vxlAttr_getScalar<VXLSession *>(const_cast<VXLSession *>(settings.authInfo), value,
                                               valueLength);
    case VXL_ATTR_POOL_MAX_LIFETIME:
        return vxlAttr_getScalar<uint32_t>(settings.maxLifetimeSeconds, value, valueLength);
    case VXL_ATTR_POOL_WAIT_TIMEOUT:
        return vxlAttr_getScalar<uint32_t>(settings.waitTimeoutMs, value, valueLength);
    case VXL_ATTR_POOL_MAX_PER_SHARD:
        return vxlAttr_getScalar<uint32_t>(settings.maxPerShard, value, valueLength);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// Edits a copy of the settings and stores it only once the value is accepted, so a refused value
// leaves both the handle and the pool as they were.
int poolAttrSet(VxlHandle *handle, uint32_t attribute, const void *value, uint32_t valueLength,
                VXLError *error)
{
    auto *self = static_cast<VXLSessionPool *>(handle);
    int result = VXL_SUCCESS;
    // a running pool's settings belong to its database, whose test controls
    // may refuse or delay the change
    if (std::shared_ptr<VxlPool> pool = self->running()) {
        // Entered before the handle's lock is taken, so a delay here does not hold up other calls
        // on the handle. The call ends with this block.
        VxlCall call(VxlFunction::attrSet, error);
        if (call.enter(pool->database(), nullptr) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    // one change at a time, so that two setters do not lose each other's
    std::lock_guard guard(self->lock);
    VxlPoolSettings settings = self->settings;
    switch (attribute) {
    case VXL_ATTR_POOL_STMT_CACHE_SIZE:
        result = vxlAttr_setScalar(handle, attribute, settings.stmtCacheSize, value, valueLength, error);
        break;
    case VXL_ATTR_POOL_TIMEOUT:
        result = vxlAttr_setScalar(handle, attribute, settings.idleTimeoutSeconds, value, valueLength,
                           error);
        break;
    case VXL_ATTR_POOL_MAX_LIFETIME:
        result = vxlAttr_setScalar(handle, attribute, settings.maxLifetimeSeconds, value, valueLength,
                           error);
        break;
    case VXL_ATTR_POOL_WAIT_TIMEOUT:
        result = vxlAttr_setScalar(handle, attribute, settings.waitTimeoutMs, value, valueLength, error);
        break;
    case VXL_ATTR_POOL_MAX_PER_SHARD:
        result = vxlAttr_setScalar(handle, attribute, settings.maxPerShard, value, valueLength, error);
        break;
    case VXL_ATTR_POOL_GET_MODE:
        result = vxlAttr_setScalar(handle, attribute, settings.getMode, value, valueLength, error);
        // The value is already in the copy when its range is checked; the error set here makes the
        // function return before the copy is stored.
        if (result == VXL_SUCCESS && settings.getMode > VXL_POOL_GET_TIMED_WAIT)
            result = vxlError_set(error, VXL_ERR_INVALID_MODE, settings.getMode);
        break;
    case VXL_ATTR_POOL_AUTHINFO:
        // The value is the handle itself, not a pointer to one, and null clears the attribute.
        // Only the pointer is kept, without ownership.
        if (value && !vxlHandle_as<VXLSession>(value))
            return vxlError_set(error, VXL_ERR_INVALID_TYPE, VXL_HTYPE_SESSION, "handle");
        settings.authInfo = static_cast<const VXLSession *>(value);
        break;
    case VXL_ATTR_POOL_BUSY_COUNT:
    case VXL_ATTR_POOL_OPEN_COUNT:
        return vxlAttr_readOnly(handle, attribute, error);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
    if (result != VXL_SUCCESS)
        return result;
    // Stored and passed on under one lock, so the pool receives changes in the order the handle
    // does. The pool is read afresh, as it may have been created or destroyed since the check
    // above, and directly, as running() would lock again.
    self->settings = settings;
    if (self->pool)
        self->pool->setSettings(settings);
    return VXL_SUCCESS;
}

const VxlKind poolKind = vxlKindOf<VXLSessionPool>(false, "session pool", poolAttrGet, poolAttrSet);
// Objects at namespace scope are initialised in the order they stand in a source file, so the kind
// has to stay above its registration.
const VxlKindRegistration registration(poolKind);

// The credentials of a new pool: its own user, external ones for a
// homogeneous pool without a user, or none.
int poolCredentials(VXLError *error, const VXLEnv *env, const char *userName,
                    uint32_t userNameLength, const char *password, uint32_t passwordLength,
                    bool homogeneous, VxlCredentials &credentials)
{
    // Only the user name passes through a local string, as it still has to become a catalog name;
    // the password is converted straight into the credentials.
    std::string user;
    if (vxlText_toUtf8(error, env, userName, userNameLength, user) != VXL_SUCCESS ||
        vxlText_secretToUtf8(error, env, password, passwordLength, credentials.password) !=
            VXL_SUCCESS)
        return VXL_ERROR;
    credentials.user = vxlCatalog_userName(user);
    // Both must be missing: a password without a user stays as given and is not turned into
    // external credentials. A heterogeneous pool without either keeps the default kind with empty
    // fields, which is the "none" case.
    if (credentials.user.empty() && credentials.password.empty() && homogeneous)
        credentials.kind = VxlCredentials::Kind::external;
    return VXL_SUCCESS;
}

// The name is converted once, when the pool is created: callers keep the
// text handed out and read it while the pool runs.
int handOutName(VXLError *error, VXLSessionPool *self, const VxlPool &pool, bool created,
                const char **poolName, uint32_t *poolNameLength)
{
    // A reconfiguration passes `created` as false and hands out the name already converted.
    if (created && vxlText_fromUtf8(error, self->env, pool.name(), self->name) != VXL_SUCCESS)
        return VXL_ERROR;
    // Either result may be left out. The pointer leads into the handle, so it is valid no longer
    // than the handle, and the length counts bytes without the terminating zero.
    if (poolName)
        *poolName = self->name.c_str();
    if (poolNameLength)
        *poolNameLength = static_cast<uint32_t>(self->name.size());
    return VXL_SUCCESS;
}

} // namespace

int VXLSessionPoolCreate(VXLEnv *env, VXLError *error, VXLSessionPool *pool,
                         const char **poolName, uint32_t *poolNameLength,
                         const char *connectString, uint32_t connectStringLength,
                         uint32_t minSessions, uint32_t maxSessions, uint32_t sessionIncrement,
                         const char *userName, uint32_t userNameLength, const char *password,
                         uint32_t passwordLength, uint32_t mode)
{
    if (!vxlHandle_as<VXLEnv>(env) || !vxlHandle_as<VXLError>(error) ||
        !vxlHandle_as<VXLSessionPool>(pool))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (mode & ~CREATE_MODES)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        VxlCall call(VxlFunction::sessionPoolCreate, error);
        // Reconfigures the existing pool with the three session counts alone; the connect string,
        // user name, password and homogeneous bit are not looked at on this path.
        if (mode & VXL_SPC_REINITIALIZE) {
            std::shared_ptr<VxlPool> running = pool->running();
            if (!running)
                return vxlError_set(error, VXL_ERR_POOL_NOT_CREATED);
            if (call.enter(running->database(), nullptr) != VXL_SUCCESS ||
                running->reconfigure(call, minSessions, maxSessions, sessionIncrement) !=
                    VXL_SUCCESS)
                return VXL_ERROR;
            return handOutName(error, pool, *running, false, poolName, poolNameLength);
        }
        // An early refusal that spares opening sessions in vain. It does not settle the matter,
        // since the lock is released again; the check under the lock below does.
        if (pool->running())
            return vxlError_set(error, VXL_ERR_POOL_ALREADY_CREATED);
        bool homogeneous = mode & VXL_SPC_HOMOGENEOUS;
        std::string where;
        VxlCredentials credentials;
        VxlDatabaseRef database;
        std::shared_ptr<VxlPool> created;
        // The order matters: resolving needs the converted connect string, entering the call needs
        // the resolved database, and the creation needs the entered call. The first failure ends
        // the chain.
        if (vxlText_toUtf8(error, pool->env, connectString, connectStringLength, where) !=
                VXL_SUCCESS ||
            poolCredentials(error, pool->env, userName, userNameLength, password, passwordLength,
                            homogeneous, credentials) != VXL_SUCCESS ||
            vxlDatabase_resolve(error, where, database) != VXL_SUCCESS ||
            call.enter(*database, nullptr) != VXL_SUCCESS ||
            VxlPool::create(call, pool->env, database, credentials, homogeneous, minSessions,
                            maxSessions, sessionIncrement, pool->currentSettings(), created) !=
                VXL_SUCCESS)
            return VXL_ERROR;
        {
            // The name is written and read under the same lock that stores the pool.
            std::lock_guard guard(pool->lock);
            if (!pool->pool) {
                pool->pool = created;
                return handOutName(error, pool, *created, true, poolName, poolNameLength);
            }
        }
        // Another thread stored its pool after the first check. This one was never handed out, so
        // it is ended by force, with the handle's lock already released.
        created->destroy(nullptr, true);
        return vxlError_set(error, VXL_ERR_POOL_ALREADY_CREATED);
    });
}

// The handle lets go of the pool only after its destruction succeeded. If it fails because
// sessions are busy and force was not given, the handle still has the pool and the call can be
// repeated.
int VXLSessionPoolDestroy(VXLSessionPool *pool, VXLError *error, uint32_t mode)
{
    if (!vxlHandle_as<VXLSessionPool>(pool) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (mode & ~VXL_SPD_FORCE)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        std::shared_ptr<VxlPool> running = pool->running();
        if (!running)
            return vxlError_set(error, VXL_ERR_POOL_NOT_CREATED);
        VxlCall call(VxlFunction::sessionPoolDestroy, error);
        if (call.enter(running->database(), nullptr) != VXL_SUCCESS ||
            running->destroy(error, mode & VXL_SPD_FORCE) != VXL_SUCCESS)
            return VXL_ERROR;
        std::lock_guard guard(pool->lock);
        // The lock was not held during the destruction, so another thread may have cleared the
        // field or put a new pool there; only the pool destroyed here is removed.
        if (pool->pool == running)
            pool->pool.reset();
        return VXL_SUCCESS;
    });
}
