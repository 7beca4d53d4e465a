// zelPoolInternal.h - what the pool modules share: the open check and the
// pattern of the pool functions.
#ifndef ZEL_POOL_INTERNAL_H
#define ZEL_POOL_INTERNAL_H

#include "zelCallGate.h"
#include "zelError.h"
#include "zelHandle.h"
#include "zelPool.h"

// the first client that limits the sessions per shard
inline constexpr int zelPoolMaxPerShardMinClientMajor = 18;
inline constexpr int zelPoolMaxPerShardMinClientMinor = 3;

// ZEL-1010 unless the call got past the pool's gate: the pool is closed or
// a close runs.
int zelPool_checkOpen(const zelCallPass &pass, zelErrorContext *error);

// A call that failed inside the pool's gate while a close shut it lost the
// race against that close (the client library may have destroyed its pool
// under the call): it fails as a call on a closed pool, ZEL-1010.
int zelPool_checkFailure(const zelPool *pool, zelErrorContext *error);

// The pattern of every pool function but create and acquire: the entry
// check, then the open check, then the body, which runs inside the pool's
// gate.
template <typename Body>
int zelPool_run(const char *fnName, zelPool *pool, Body &&body)
{
    return zelPublicCall_run(fnName, pool, ZEL_HTYPE_POOL,
            [&](zelErrorContext *error) {
                zelCallPass pass(pool->calls);
                if (zelPool_checkOpen(pass, error) < 0)
                    return -1;
                if (body(error) < 0)
                    return zelPool_checkFailure(pool, error);
                return 0;
            });
}

#endif // ZEL_POOL_INTERNAL_H
