// zelHandlePool.h - an environment's pool of VXL error handles
// (zelHandlePool.cpp).
#ifndef ZEL_HANDLE_POOL_H
#define ZEL_HANDLE_POOL_H

#include <mutex>

#include "zelHandleList.h"

struct zelHandlePool {
    void **handles;
    uint32_t numSlots;
    uint32_t numUsedSlots;
    uint32_t acquirePos;
    uint32_t releasePos;
    std::mutex lock;
};

int zelHandlePool_create(zelHandlePool **pool, zelErrorContext *error);
int zelHandlePool_acquire(zelErrorContext *error);
void zelHandlePool_release(zelHandlePool *pool, void *handle);
void zelHandlePool_free(zelHandlePool *pool);

#endif // ZEL_HANDLE_POOL_H
