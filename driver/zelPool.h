// zelPool.h - session pools as the connections from them see them.
#ifndef ZEL_POOL_H
#define ZEL_POOL_H

#include <atomic>

#include "zelCallGate.h"
#include "zelHandle.h"

struct zelPool {
    zelHandleHeader header;
    VXLSessionPool *handle;         // none once closed; changes only while
                                    // no other call is inside the gate
    const char *name;               // owned by VXL; the connect string of
    uint32_t nameLength;            // every acquisition
    std::atomic<uint32_t> stmtCacheSize;    // set while acquisitions run
    std::atomic<int32_t> pingInterval;
    int32_t pingTimeout;
    bool homogeneous;
    bool externalAuth;
    // acquisitions, settings and counts pass through it; a close shuts it
    zelCallGate calls;
};

// Is the pool open? Its connections ask while the pool may be closing.
inline bool zelPool_isOpen(const zelPool *pool)
{
    return !pool->calls.isShut();
}

void zelPool_free(void *handle, zelErrorContext *error);

#endif // ZEL_POOL_H
