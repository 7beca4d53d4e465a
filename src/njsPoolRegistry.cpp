// The open pools of the process, closed by force when the process exits: a
// request that waits for a free session sits on a worker thread of the host,
// and the host joins those threads (and the JavaScript worker threads, whose
// teardown waits for their requests) before the process ends, so without
// this the exit would wait for ever.
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include <uv.h>

#include "njsModule.h"

// the pools of one environment (the add-on's instance data there), each
// with a reference of the registry's own, so that a thread other than the
// environment's can close it without reading the environment's records
struct njsPoolRegistry {
    std::unordered_map<njsPool*, zelPool*> pools;
};

// guards every registry's pools and the list of registries, which the
// environments of several JavaScript threads share
static std::mutex njsPoolRegistry_lock;
static std::unordered_set<njsPoolRegistry*> njsPoolRegistry_all;

// closes the pools of a registry by force, which ends the waits for their
// sessions; failures are of no interest at this point
static void njsPoolRegistry_closePools(const njsPoolRegistry *registry)
{
    for (const auto &entry : registry->pools)
        zelPool_close(entry.second, ZEL_MODE_POOL_CLOSE_FORCE);
}

// the environment's registry, or none when the add-on's init did not run in
// it (the test add-on)
static njsPoolRegistry *njsPoolRegistry_get(napi_env env)
{
    void *data = NULL;

    if (napi_get_instance_data(env, &data) != napi_ok)
        return NULL;
    return (njsPoolRegistry*) data;
}

// the listener of the "exit" event of an environment's process object: a
// JavaScript worker thread that exits closes its own pools; the main thread
// (the one on the host's default loop) ends the process and closes them all
static napi_value njsPoolRegistry_onExit(napi_env env,
        napi_callback_info info)
{
    njsPoolRegistry *registry = njsPoolRegistry_get(env);
    uv_loop_t *loop = NULL;

    (void) info;
    if (!registry)
        return NULL;
    std::lock_guard<std::mutex> guard(njsPoolRegistry_lock);
    if (napi_get_uv_event_loop(env, &loop) == napi_ok &&
            loop == uv_default_loop()) {
        for (const njsPoolRegistry *each : njsPoolRegistry_all)
            njsPoolRegistry_closePools(each);
    } else {
        njsPoolRegistry_closePools(registry);
    }
    return NULL;
}

// at the environment's teardown, after the finalizers of its pools
static void njsPoolRegistry_free(napi_env env, void *data, void *hint)
{
    njsPoolRegistry *registry = (njsPoolRegistry*) data;

    (void) env;
    (void) hint;
    {
        std::lock_guard<std::mutex> guard(njsPoolRegistry_lock);
        njsPoolRegistry_all.erase(registry);
    }
    for (const auto &entry : registry->pools)
        zelPool_release(entry.second);
    delete registry;
}


//-----------------------------------------------------------------------------
// njsPoolRegistry_create()
//   Creates the environment's registry once and closes pools when the
// environment's process emits "exit". An environment cleanup hook would not
// do: process.exit() ends the process without running them, and a
// torn-down environment runs them only after the host has waited for the
// asynchronous work still in flight.
//-----------------------------------------------------------------------------
bool njsPoolRegistry_create(napi_env env)
{
    napi_value global, process, on, args[2], result;
    njsPoolRegistry *registry;
    bool hasProcess;

    if (njsPoolRegistry_get(env))
        return true;
    registry = new (std::nothrow) njsPoolRegistry;
    if (!registry)
        return njsError_throw(env, errInsufficientMemory);
    try {
        std::lock_guard<std::mutex> guard(njsPoolRegistry_lock);
        njsPoolRegistry_all.insert(registry);
    } catch (const std::bad_alloc &) {
        delete registry;
        return njsError_throw(env, errInsufficientMemory);
    }
    if (napi_set_instance_data(env, registry, njsPoolRegistry_free,
            NULL) != napi_ok) {
        njsPoolRegistry_free(env, registry, NULL);
        return njsError_throwLastNodeApi(env);
    }
    NJS_CHECK_NAPI(env, napi_get_global(env, &global))
    NJS_CHECK_NAPI(env, napi_has_named_property(env, global, "process",
            &hasProcess))
    if (!hasProcess)
        return true;
    NJS_CHECK_NAPI(env, napi_get_named_property(env, global, "process",
            &process))
    NJS_CHECK_NAPI(env, napi_get_named_property(env, process, "on", &on))
    NJS_CHECK_NAPI(env, napi_create_string_utf8(env, "exit",
            NAPI_AUTO_LENGTH, &args[0]))
    NJS_CHECK_NAPI(env, napi_create_function(env, "closePools",
            NAPI_AUTO_LENGTH, njsPoolRegistry_onExit, NULL, &args[1]))
    NJS_CHECK_NAPI(env, napi_call_function(env, process, on, 2, args,
            &result))
    return true;
}


//-----------------------------------------------------------------------------
// njsPoolRegistry_add() / njsPoolRegistry_remove()
//   A pool is in the registry from its creation to its finalizer.
//-----------------------------------------------------------------------------
bool njsPoolRegistry_add(napi_env env, njsPool *pool)
{
    njsPoolRegistry *registry = njsPoolRegistry_get(env);

    if (!registry)
        return true;
    if (zelPool_addRef(pool->handle) < 0)
        return njsError_throwDriver(env, pool->varentaDb);
    try {
        std::lock_guard<std::mutex> guard(njsPoolRegistry_lock);
        registry->pools.emplace(pool, pool->handle);
    } catch (const std::bad_alloc &) {
        zelPool_release(pool->handle);
        return njsError_throw(env, errInsufficientMemory);
    }
    return true;
}

void njsPoolRegistry_remove(napi_env env, njsPool *pool)
{
    njsPoolRegistry *registry = njsPoolRegistry_get(env);
    zelPool *handle = NULL;

    if (!registry)
        return;
    {
        std::lock_guard<std::mutex> guard(njsPoolRegistry_lock);
        auto entry = registry->pools.find(pool);
        if (entry != registry->pools.end()) {
            handle = entry->second;
            registry->pools.erase(entry);
        }
    }
    if (handle)
        zelPool_release(handle);
}
