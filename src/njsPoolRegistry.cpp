// The pools of each environment, closed by force when the process exits: a
// request that waits for a free session sits on a worker thread of the host,
// and the host joins those threads before the process ends, so without this
// the exit would wait for ever.
#include <new>
#include <unordered_set>

#include "njsModule.h"

struct njsPoolRegistry {
    std::unordered_set<njsPool*> pools;
};

// the environment's registry, or none when the add-on's init did not run in
// it (the test add-on)
static njsPoolRegistry *njsPoolRegistry_get(napi_env env)
{
    void *data = NULL;

    if (napi_get_instance_data(env, &data) != napi_ok)
        return NULL;
    return (njsPoolRegistry*) data;
}


// the listener of the process's "exit" event: closes every open pool by
// force, which ends the waits for its sessions; failures are of no interest
// at this point
static napi_value njsPoolRegistry_onExit(napi_env env,
        napi_callback_info info)
{
    njsPoolRegistry *registry = njsPoolRegistry_get(env);

    (void) info;
    if (!registry)
        return NULL;
    for (njsPool *pool : registry->pools) {
        if (pool->handle)
            zelPool_close(pool->handle, ZEL_MODE_POOL_CLOSE_FORCE);
    }
    return NULL;
}

static void njsPoolRegistry_free(napi_env env, void *data, void *hint)
{
    (void) env;
    (void) hint;
    delete (njsPoolRegistry*) data;
}

//-----------------------------------------------------------------------------
// njsPoolRegistry_create()
//   Creates the environment's registry once, as the add-on's instance data,
// and closes its pools when the environment's process emits "exit". An
// environment cleanup hook would not do: process.exit() ends the process
// without running them, and a torn-down environment runs them only after
// the host has waited for the asynchronous work still in flight.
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
    if (napi_set_instance_data(env, registry, njsPoolRegistry_free,
            NULL) != napi_ok) {
        delete registry;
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

    if (registry) {
        try {
            registry->pools.insert(pool);
        } catch (const std::bad_alloc &) {
            return njsError_throw(env, errInsufficientMemory);
        }
    }
    return true;
}

void njsPoolRegistry_remove(napi_env env, njsPool *pool)
{
    njsPoolRegistry *registry = njsPoolRegistry_get(env);

    if (registry)
        registry->pools.erase(pool);
}
