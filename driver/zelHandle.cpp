// zelHandle.cpp - the handle-type table, allocating and checking handles,
// reference counts, and the entry check and exit step of public functions.
#include <cassert>

#include "zelConn.h"
#include "zelContext.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelGlobal.h"
#include "zelHandle.h"
#include "zelJson.h"
#include "zelKivo.h"
#include "zelMemory.h"
#include "zelLob.h"
#include "zelObject.h"
#include "zelPool.h"
#include "zelQueue.h"
#include "zelRowid.h"
#include "zelTrace.h"
#include "zelStmt.h"
#include "zelSubscr.h"
#include "zelVar.h"

// One row per handle type, numbered from 4001 in this order. A type gets
// its record size and free routine with the code that builds it.
static const zelHandleTypeDef zelHandleTypes[ZEL_HTYPE_COUNT] = {
    { "zelConn", sizeof(zelConn), 0x49c3a101u, zelConn_free },
    { "zelPool", sizeof(zelPool), 0x18d2b702u, zelPool_free },
    { "zelStmt", sizeof(zelStmt), 0x7e04c903u, zelStmt_free },
    { "zelVar", sizeof(zelVar), 0x2b5fd104u, zelVar_free },
    { "zelLob", sizeof(zelLob), 0x63a7e205u, zelLob_free },
    { "zelObject", sizeof(zelObject), 0x0c91f306u, zelObject_free },
    { "zelObjectType", sizeof(zelObjectType), 0x5de80407u,
            zelObjectType_free },
    { "zelObjectAttr", sizeof(zelObjectAttr), 0x3a461508u,
            zelObjectAttr_free },
    { "zelSubscr", sizeof(zelSubscr), 0x71bc2609u, zelSubscr_free },
    { "zelDeqOptions", sizeof(zelDeqOptions), 0x26f3370au, zelDeqOptions_free },
    { "zelEnqOptions", sizeof(zelEnqOptions), 0x4f1a480bu, zelEnqOptions_free },
    { "zelMsgProps", sizeof(zelMsgProps), 0x1387590cu, zelMsgProps_free },
    { "zelRowid", sizeof(zelRowid), 0x6ad56a0du, zelRowid_free },
    { "zelContext", sizeof(zelContext), 0x0f2c7b0eu, zelContext_free },
    { "zelKivoColl", sizeof(zelKivoColl), 0x58e98c0fu, zelKivoColl_free },
    { "zelKivoCollCursor", 0, 0x34b09d10u, nullptr },
    { "zelKivoDb", sizeof(zelKivoDb), 0x7c15ae11u, zelKivoDb_free },
    { "zelKivoDoc", sizeof(zelKivoDoc), 0x0a6ebf12u, zelKivoDoc_free },
    { "zelKivoDocCursor", sizeof(zelKivoDocCursor), 0x6733c013u,
            zelKivoDocCursor_free },
    { "zelQueue", sizeof(zelQueue), 0x2dc8d114u, zelQueue_free },
    { "zelJson", sizeof(zelJson), 0x5147e215u, zelJson_free },
};

const zelHandleTypeDef *zelHandle_getTypeDef(zelHandleTypeNum type)
{
    return &zelHandleTypes[type - ZEL_HTYPE_FIRST];
}

int zelHandle_allocate(zelHandleTypeNum type, zelEnv *env, void **handle,
        zelErrorContext *error)
{
    const zelHandleTypeDef *typeDef = zelHandle_getTypeDef(type);
    void *record;

    assert(typeDef->size > 0 && "handle type without a record");
    if (zelMemory_alloc(typeDef->size, true, "allocate handle", &record,
            error) < 0)
        return -1;
    zelHandleHeader *header = static_cast<zelHandleHeader *>(record);
    header->typeDef = typeDef;
    header->checkInt = typeDef->checkInt;
    header->refCount = 1;
    zelEnv *ownEnv = nullptr;
    if (!env && type != ZEL_HTYPE_CONTEXT) {
        if (zelEnv_allocate(&ownEnv, error) < 0) {
            zelMemory_free(record);
            return -1;
        }
        env = ownEnv;
    }
    header->env = env;
    if (!zelHandleRegistry_add(record)) {
        zelMemory_delete(ownEnv);
        zelMemory_free(record);
        return zelError_set(error, "allocate handle", ZEL_ERR_NO_MEMORY);
    }
    if (zelTraceLevel & ZEL_TRACE_LEVEL_REFS)
        zelTrace("ref %p (%s) -> 1 [NEW]\n", record, typeDef->name);
    *handle = record;
    return 0;
}

void zelHandle_freeRecord(void *handle)
{
    zelHandleRegistry_remove(handle);
    zelMemory_free(handle);
}

//-----------------------------------------------------------------------------
// zelHandle_check()
//   A freed or foreign pointer is found missing from the registry before
// anything of it is read. A live one stays live while its header is read:
// whoever calls holds a reference for the length of the call.
//-----------------------------------------------------------------------------
int zelHandle_check(const void *handle, zelHandleTypeNum type,
        const char *action, zelErrorContext *error)
{
    const zelHandleTypeDef *typeDef = zelHandle_getTypeDef(type);
    const zelHandleHeader *header =
            static_cast<const zelHandleHeader *>(handle);

    if (!handle || !zelHandleRegistry_contains(handle) ||
            header->typeDef != typeDef ||
            header->checkInt != typeDef->checkInt)
        return zelError_set(error, action, ZEL_ERR_INVALID_HANDLE,
                typeDef->name);
    return 0;
}

//-----------------------------------------------------------------------------
// zelHandle_setRefCount()
//   The check value is cleared together with the last reference, under the
// environment's lock, so that nothing takes a new reference on a handle
// whose free routine is about to run.
//-----------------------------------------------------------------------------
void zelHandle_setRefCount(void *handle, zelErrorContext *error, int delta)
{
    zelHandleHeader *header = static_cast<zelHandleHeader *>(handle);
    uint32_t refCount;

    {
        std::unique_lock<std::mutex> guard;
        if (header->env && header->env->threaded)
            guard = std::unique_lock<std::mutex>(header->env->mutex);
        assert(header->refCount > 0 && "reference to a freed handle");
        assert((delta > 0 || header->refCount >= (uint32_t) -delta) &&
                "reference count below zero");
        header->refCount += (uint32_t) delta;
        refCount = header->refCount;
        if (refCount == 0)
            header->checkInt = 0;
    }
    if (zelTraceLevel & ZEL_TRACE_LEVEL_REFS)
        zelTrace("ref %p (%s) -> %d\n", handle, header->typeDef->name,
                (int) refCount);
    if (refCount == 0)
        header->typeDef->free(handle, error);
}

bool zelHandle_tryAddRef(void *handle)
{
    zelHandleHeader *header = static_cast<zelHandleHeader *>(handle);
    std::unique_lock<std::mutex> guard;
    if (header->env && header->env->threaded)
        guard = std::unique_lock<std::mutex>(header->env->mutex);
    if (header->refCount == 0)
        return false;
    header->refCount++;
    if (zelTraceLevel & ZEL_TRACE_LEVEL_REFS)
        zelTrace("ref %p (%s) -> %d\n", handle, header->typeDef->name,
                (int) header->refCount);
    return true;
}

//-----------------------------------------------------------------------------
// zelPublicCall
//   Construction starts the call (the start trace and the process-wide
// record); enter() runs the rest of the entry check; destruction is the
// exit step, so no path out of a public function can skip it.
//-----------------------------------------------------------------------------
zelPublicCall::zelPublicCall(const char *fnName, const void *handle)
    : error{zelGlobal_getProcessErrorRecord(), nullptr, nullptr},
      fnName(fnName), handle(handle)
{
    if (zelTraceLevel & ZEL_TRACE_LEVEL_FNS)
        zelTrace("fn start %s(%p)\n", fnName, handle);
}

int zelPublicCall::enter(zelHandleTypeNum type)
{
    if (!zelGlobal_isInitialized()) {
        error.buffer->fnName = fnName;
        return zelError_set(&error, "check context creation",
                ZEL_ERR_CONTEXT_NOT_CREATED);
    }
    if (zelError_getThreadRecord(fnName, &error) < 0)
        return -1;
    if (zelHandle_check(handle, type, "check main handle", &error) < 0)
        return -1;
    error.env = static_cast<const zelHandleHeader *>(handle)->env;
    return 0;
}

zelPublicCall::~zelPublicCall()
{
    if (zelTraceLevel & ZEL_TRACE_LEVEL_FNS)
        zelTrace("fn end %s(%p) -> %d\n", fnName, handle, status);
    zelErrorContext_releaseHandle(&error);
}
