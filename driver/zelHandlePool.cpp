// zelHandlePool.cpp - the pool in which an environment keeps the VXL error
// handles its calls borrow: first-in first-out rings, one per lane, each
// thread at home in one lane. Handles are made on demand and never freed
// one by one: they die with the environment's VXL handle.
#include <array>
#include <atomic>
#include <cassert>

#include "zelEnv.h"
#include "zelError.h"
#include "zelHandleList.h"
#include "zelHandlePool.h"
#include "zelMemory.h"
#include "zelVxl.h"

namespace {

// The lane of the calling thread: threads take lanes in turn as they first
// use a pool, so that up to as many threads as there are lanes each have
// their own.
uint32_t zelHandlePool_homeLane()
{
    static std::atomic<uint32_t> nextLane{0};
    thread_local const uint32_t lane =
            nextLane.fetch_add(1, std::memory_order_relaxed) %
            ZEL_HANDLE_POOL_LANES;
    return lane;
}

// The slots of all rings when each has numSlots.
uint32_t zelHandlePool_allSlots(uint32_t numSlots)
{
    return ZEL_HANDLE_POOL_LANES * (numSlots + ZEL_HANDLE_POOL_RING_GAP);
}

void *&zelHandlePool_slot(zelHandlePool *pool, uint32_t lane, uint32_t pos)
{
    uint32_t stride = pool->numSlots + ZEL_HANDLE_POOL_RING_GAP;
    return pool->handles[lane * stride + pos];
}

// Under the lane's lock: the lane's oldest released handle, or none.
void *zelHandlePool_takeFromLane(zelHandlePool *pool, uint32_t lane)
{
    zelHandlePoolLane &ring = pool->lanes[lane];
    void *&slot = zelHandlePool_slot(pool, lane, ring.acquirePos);
    void *handle = slot;
    if (handle) {
        slot = nullptr;
        ring.acquirePos = (ring.acquirePos + 1) % pool->numSlots;
    }
    return handle;
}

// Every lane locked, in lane order (the only place more than one lane
// lock is held, so no two threads can deadlock on them).
class zelHandlePoolAllLanes {
public:
    explicit zelHandlePoolAllLanes(zelHandlePool *pool)
    {
        for (uint32_t lane = 0; lane < ZEL_HANDLE_POOL_LANES; lane++)
            locks_[lane] = std::unique_lock<std::mutex>(
                    pool->lanes[lane].lock);
    }

private:
    std::array<std::unique_lock<std::mutex>, ZEL_HANDLE_POOL_LANES> locks_;
};

// With every lane locked and empty: rings of numSlots more slots each.
// A failure leaves the pool as it was.
int zelHandlePool_grow(zelHandlePool *pool, zelErrorContext *error)
{
    uint32_t numSlots = pool->numSlots + ZEL_HANDLE_SLOTS_INCREMENT;
    void *memory;

    if (zelMemory_alloc((size_t) zelHandlePool_allSlots(numSlots) * sizeof(void *),
            true, "allocate slots", &memory, error) < 0)
        return -1;
    zelMemory_free(pool->handles);
    pool->handles = static_cast<void **>(memory);
    pool->numSlots = numSlots;
    for (zelHandlePoolLane &ring : pool->lanes)
        ring.acquirePos = ring.releasePos = 0;
    return 0;
}

//-----------------------------------------------------------------------------
// zelHandlePool_takeSlot()
//   A released handle from the thread's own lane, else from any other, else
// (with every lane locked, so that no release slips past unseen) room
// counted for a new one.
//-----------------------------------------------------------------------------
int zelHandlePool_takeSlot(zelHandlePool *pool, void **handle,
        zelErrorContext *error)
{
    const uint32_t home = zelHandlePool_homeLane();

    for (uint32_t n = 0; n < ZEL_HANDLE_POOL_LANES; n++) {
        uint32_t lane = (home + n) % ZEL_HANDLE_POOL_LANES;
        std::lock_guard<std::mutex> guard(pool->lanes[lane].lock);
        if ((*handle = zelHandlePool_takeFromLane(pool, lane)) != nullptr)
            return 0;
    }

    zelHandlePoolAllLanes locked(pool);
    for (uint32_t lane = 0; lane < ZEL_HANDLE_POOL_LANES; lane++)
        if ((*handle = zelHandlePool_takeFromLane(pool, lane)) != nullptr)
            return 0;
    if (pool->numUsedSlots == pool->numSlots &&
            zelHandlePool_grow(pool, error) < 0)
        return -1;
    pool->numUsedSlots++;
    return 0;
}

}  // namespace

int zelHandlePool_create(zelHandlePool **pool, zelErrorContext *error)
{
    zelHandlePool *newPool;

    if (zelMemory_new("allocate handle pool", &newPool, error) < 0)
        return -1;
    if (zelMemory_growSlots(&newPool->handles, 0,
            zelHandlePool_allSlots(ZEL_HANDLE_SLOTS_INCREMENT),
            "allocate handle pool slots", error) < 0) {
        zelMemory_delete(newPool);
        return -1;
    }
    newPool->numSlots = ZEL_HANDLE_SLOTS_INCREMENT;
    *pool = newPool;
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
        zelHandlePoolAllLanes locked(pool);
        pool->numUsedSlots--;
        return -1;
    }
    error->handle = static_cast<VXLError *>(handle);
    return 0;
}

void zelHandlePool_release(zelHandlePool *pool, void *handle)
{
    const uint32_t lane = zelHandlePool_homeLane();
    zelHandlePoolLane &ring = pool->lanes[lane];
    std::lock_guard<std::mutex> guard(ring.lock);

    // every ring has a slot for every handle made, so a release never
    // meets a full one
    void *&slot = zelHandlePool_slot(pool, lane, ring.releasePos);
    assert(handle && !slot && "more error handles released than acquired");
    slot = handle;
    ring.releasePos = (ring.releasePos + 1) % pool->numSlots;
}

void zelHandlePool_free(zelHandlePool *pool)
{
    if (!pool)
        return;
    zelMemory_free(pool->handles);
    zelMemory_delete(pool);
}
