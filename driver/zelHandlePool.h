// zelHandlePool.h - an environment's pool of VXL error handles
// (zelHandlePool.cpp).
#ifndef ZEL_HANDLE_POOL_H
#define ZEL_HANDLE_POOL_H

#include <mutex>

#include "zelHandleList.h"

// An environment's released error handles are spread over lanes: each lane
// is a first-in first-out ring with a lock of its own, on cache lines of its
// own, and a thread gives back to and borrows from its own lane first, so
// that calls on many threads into one environment meet no common lock. A
// new handle is made only after every lane, all locked at once, was found
// empty: an environment never has more handles than calls that overlapped.
#define ZEL_HANDLE_POOL_LANES 16

struct zelHandlePoolLane {
    std::mutex lock;
    uint32_t acquirePos;
    uint32_t releasePos;
};

// Lanes 128 bytes apart never share a cache line, however the pool is
// aligned.
struct zelHandlePoolPaddedLane : zelHandlePoolLane {
    char padding[128 - sizeof(zelHandlePoolLane)];
};

// Unused slots after each ring, so that no two rings share a cache line.
#define ZEL_HANDLE_POOL_RING_GAP 8

struct zelHandlePool {
    void **handles;         // one ring of numSlots slots per lane, in order,
                            // each followed by the gap
    uint32_t numSlots;      // slots of each ring (room for every handle made)
    uint32_t numUsedSlots;  // error handles made for this environment
    // handles, numSlots and numUsedSlots change only with every lane locked
    zelHandlePoolPaddedLane lanes[ZEL_HANDLE_POOL_LANES];
};

int zelHandlePool_create(zelHandlePool **pool, zelErrorContext *error);
int zelHandlePool_acquire(zelErrorContext *error);
void zelHandlePool_release(zelHandlePool *pool, void *handle);
void zelHandlePool_free(zelHandlePool *pool);

#endif // ZEL_HANDLE_POOL_H
