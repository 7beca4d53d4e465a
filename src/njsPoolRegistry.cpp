// The open pools of the process, closed by force when the process exits or
// an environment is torn down: a request that waits for a free session sits
// on a worker thread of the host, and the host joins those threads (and the
// JavaScript worker threads, whose teardown waits for their requests) before
// the process ends, so without this the exit would wait for ever.
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include <uv.h>

#include "njsModule.h"

// how often a waiting request checks whether its environment is being torn
// down, which is also the longest that teardown waits for the check
#define NJS_TEARDOWN_CHECK_MS 200

// the timer of an environment's teardown check (the first member, so that
// the timer's address is the record's); it lives from the registry's
// creation to its close at the environment's cleanup, which may come after
// the registry is freed
struct njsPoolWatch {
    uv_timer_t timer;
    napi_async_cleanup_hook_handle hook = NULL;
};

// the pools of one environment (the add-on's instance data there), each
// with a reference of the registry's own, so that a thread other than the
// environment's can close it without reading the environment's records;
// the other members belong to the environment's thread
struct njsPoolRegistry {
    std::unordered_map<njsPool*, zelPool*> pools;
    napi_env env = NULL;
    // a function that does nothing: a call of it fails once the
    // environment can no longer run JavaScript
    napi_ref probe = NULL;
    njsPoolWatch *watch = NULL;
    // the requests of the environment's pools that may wait for a session
    uint32_t numWaiting = 0;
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

// an environment that stops: a JavaScript worker thread closes its own
// pools; the main thread (the one on the host's default loop) ends the
// process and closes them all
static void njsPoolRegistry_stop(napi_env env, njsPoolRegistry *registry)
{
    uv_loop_t *loop = NULL;

    std::lock_guard<std::mutex> guard(njsPoolRegistry_lock);
    if (napi_get_uv_event_loop(env, &loop) == napi_ok &&
            loop == uv_default_loop()) {
        for (const njsPoolRegistry *each : njsPoolRegistry_all)
            njsPoolRegistry_closePools(each);
    } else {
        njsPoolRegistry_closePools(registry);
    }
}

// the listener of the "exit" event of an environment's process object
static napi_value njsPoolRegistry_onExit(napi_env env,
        napi_callback_info info)
{
    njsPoolRegistry *registry = njsPoolRegistry_get(env);

    (void) info;
    if (registry)
        njsPoolRegistry_stop(env, registry);
    return NULL;
}

static napi_value njsPoolRegistry_probe(napi_env env, napi_callback_info info)
{
    (void) env;
    (void) info;
    return NULL;
}

// the timer's tick while a request waits: a torn-down environment runs its
// loop until its requests are done, but runs no JavaScript (neither the
// "exit" event nor the cleanup hooks come first), so the tick closes its
// pools by force once the probe cannot be called; in a running environment
// it changes nothing
static void njsPoolRegistry_onTick(uv_timer_t *timer)
{
    njsPoolRegistry *registry = (njsPoolRegistry*) timer->data;
    napi_env env = registry->env;
    napi_value probe, undefined, result;
    napi_handle_scope scope;
    napi_status status;

    if (napi_open_handle_scope(env, &scope) != napi_ok)
        return;
    status = napi_get_reference_value(env, registry->probe, &probe);
    if (status == napi_ok)
        status = napi_get_undefined(env, &undefined);
    if (status == napi_ok && napi_call_function(env, undefined, probe, 0,
            NULL, &result) != napi_ok) {
        njsPoolRegistry_stop(env, registry);
        uv_timer_stop(timer);
    }
    napi_close_handle_scope(env, scope);
}

static void njsPoolRegistry_freeWatch(uv_handle_t *handle)
{
    njsPoolWatch *watch = (njsPoolWatch*) handle;

    if (watch->hook)
        napi_remove_async_cleanup_hook(watch->hook);
    delete watch;
}

// the environment's cleanup: the host keeps running the loop until the
// timer is closed
static void njsPoolRegistry_closeWatch(napi_async_cleanup_hook_handle hook,
        void *arg)
{
    njsPoolWatch *watch = (njsPoolWatch*) arg;

    watch->hook = hook;
    uv_close((uv_handle_t*) &watch->timer, njsPoolRegistry_freeWatch);
}

// the probe and the timer of a new registry, the timer unreferenced so that
// it never keeps the loop alive
static bool njsPoolRegistry_createWatch(napi_env env,
        njsPoolRegistry *registry)
{
    napi_value probe;
    uv_loop_t *loop;

    NJS_CHECK_NAPI(env, napi_get_uv_event_loop(env, &loop))
    NJS_CHECK_NAPI(env, napi_create_function(env, "probe", NAPI_AUTO_LENGTH,
            njsPoolRegistry_probe, NULL, &probe))
    NJS_CHECK_NAPI(env, napi_create_reference(env, probe, 1,
            &registry->probe))
    registry->watch = new (std::nothrow) njsPoolWatch();
    if (!registry->watch)
        return njsError_throw(env, errInsufficientMemory);
    uv_timer_init(loop, &registry->watch->timer);
    uv_unref((uv_handle_t*) &registry->watch->timer);
    registry->watch->timer.data = registry;
    if (napi_add_async_cleanup_hook(env, njsPoolRegistry_closeWatch,
            registry->watch, NULL) != napi_ok) {
        uv_close((uv_handle_t*) &registry->watch->timer,
                njsPoolRegistry_freeWatch);
        registry->watch = NULL;
        return njsError_throwLastNodeApi(env);
    }
    return true;
}

// at the environment's teardown, after the finalizers of its pools
static void njsPoolRegistry_free(napi_env env, void *data, void *hint)
{
    njsPoolRegistry *registry = (njsPoolRegistry*) data;

    (void) hint;
    if (registry->probe)
        napi_delete_reference(env, registry->probe);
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
// environment's process emits "exit" or when a waiting request's timer finds
// the environment torn down (worker.terminate(), or the stop of a worker
// whose main thread exits without the add-on). An environment cleanup hook
// would not do: process.exit() ends the process without running them, and a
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
    registry->env = env;
    if (!njsPoolRegistry_createWatch(env, registry)) {
        njsPoolRegistry_free(env, registry, NULL);
        return false;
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
    pool->registry = registry;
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


//-----------------------------------------------------------------------------
// njsPoolRegistry_beginWait() / njsPoolRegistry_endWait()
//   A request that may wait for a session counts from its queueing to its
// completion; the environment's timer runs while one is counted.
//-----------------------------------------------------------------------------
void njsPoolRegistry_beginWait(njsPool *pool)
{
    njsPoolRegistry *registry = pool->registry;

    if (registry && registry->numWaiting++ == 0)
        uv_timer_start(&registry->watch->timer, njsPoolRegistry_onTick,
                NJS_TEARDOWN_CHECK_MS, NJS_TEARDOWN_CHECK_MS);
}

void njsPoolRegistry_endWait(njsPool *pool)
{
    njsPoolRegistry *registry = pool->registry;

    if (registry && --registry->numWaiting == 0)
        uv_timer_stop(&registry->watch->timer);
}
