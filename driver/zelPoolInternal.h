// zelPoolInternal.h - what the pool modules share: the open check and the
// pattern of the pool functions.
#ifndef ZEL_POOL_INTERNAL_H
#define ZEL_POOL_INTERNAL_H

#include "zelImpl.h"

// the first client that limits the sessions per shard
inline constexpr int zelPoolMaxPerShardMinClientMajor = 18;
inline constexpr int zelPoolMaxPerShardMinClientMinor = 3;

// ZEL-1010 once the pool is closed.
int zelPool_checkOpen(const zelPool *pool, zelErrorContext *error);

// The pattern of every pool function but create: the entry check, then the
// open check, then the body.
template <typename Body>
int zelPool_run(const char *fnName, zelPool *pool, Body &&body)
{
    return zelPublicCall_run(fnName, pool, ZEL_HTYPE_POOL,
            [&](zelErrorContext *error) {
                if (zelPool_checkOpen(pool, error) < 0)
                    return -1;
                return body(error);
            });
}

#endif // ZEL_POOL_INTERNAL_H
