// zelHandlePool.cpp - the first-in first-out queue in which an environment
// keeps the VXL error handles its calls borrow. Handles are made on demand
// and never freed one by one: they die with the environment's VXL handle.
#include <cassert>

#include "zelEnv.h"
#include "zelError.h"
#include "zelHandleList.h"
#include "zelHandlePool.h"
#include "zelMemory.h"
#include "zelVxl.h"

int zelHandlePool_create(zelHandlePool **pool, zelErrorContext *error)
{
    zelHandlePool *newPool;

    if (zelMemory_new("allocate handle pool", &newPool, error) < 0)
        return -1;
    if (zelMemory_growSlots(&newPool->handles, 0, ZEL_HANDLE_SLOTS_INCREMENT,
            "allocate handle pool slots", error) < 0) {
        zelMemory_delete(newPool);
        return -1;
    }
    newPool->numSlots = ZEL_HANDLE_SLOTS_INCREMENT;
    *pool = newPool;
    return 0;
}

//-----------------------------------------------------------------------------
// zelHandlePool_takeSlot()
//   Under the pool's lock: the oldest released handle, or room counted for
// a new one. A new handle is only needed when the queue is empty, so growing
// the ring then moves nothing but keeps its two positions equal.
//-----------------------------------------------------------------------------
static int zelHandlePool_takeSlot(zelHandlePool *pool, void **handle,
        zelErrorContext *error)
{
    std::lock_guard<std::mutex> guard(pool->lock);

    *handle = pool->handles[pool->acquirePos];
    if (*handle) {
        pool->handles[pool->acquirePos] = nullptr;
        pool->acquirePos = (pool->acquirePos + 1) % pool->numSlots;
        return 0;
    }
    if (pool->numUsedSlots == pool->numSlots) {
        uint32_t numSlots = pool->numSlots + ZEL_HANDLE_SLOTS_INCREMENT;
        if (zelMemory_growSlots(&pool->handles, pool->numSlots, numSlots,
                "allocate slots", error) < 0)
            return -1;
        pool->numSlots = numSlots;
    }
    pool->numUsedSlots++;
    return 0;
}

int zelHandlePool_acquire(zelErrorContext *error)
{
    zelHandlePool *pool = error->env->errorHandles;
    void *handle;

    if (zelHandlePool_takeSlot(pool, &handle, error) < 0)
        return -1;
    if (!handle && zelVxl_handleAlloc(error->env->handle, &handle,
            VXL_HTYPE_ERROR, "allocate VXL error", error) < 0) {
        // the handle counted for never came to be
        std::lock_guard<std::mutex> guard(pool->lock);
        pool->numUsedSlots--;
        return -1;
    }
    error->handle = static_cast<VXLError *>(handle);
    return 0;
}

void zelHandlePool_release(zelHandlePool *pool, void *handle)
{
    std::lock_guard<std::mutex> guard(pool->lock);

    // the ring has a slot for every handle made, so a release never meets
    // a full one
    assert(handle && !pool->handles[pool->releasePos] &&
            "more error handles released than acquired");
    pool->handles[pool->releasePos] = handle;
    pool->releasePos = (pool->releasePos + 1) % pool->numSlots;
}

void zelHandlePool_free(zelHandlePool *pool)
{
    if (!pool)
        return;
    zelMemory_free(pool->handles);
    zelMemory_delete(pool);
}
