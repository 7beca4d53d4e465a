// zelHandle.h - handle types, the common header, reference counts, the
// entry check and exit step of public functions (zelHandle.cpp) and the
// set of live handle records (zelHandleRegistry.cpp).
#ifndef ZEL_HANDLE_H
#define ZEL_HANDLE_H

#include <cstddef>

#include "zelError.h"

enum zelHandleTypeNum : uint32_t {
    ZEL_HTYPE_CONN = 4001,
    ZEL_HTYPE_POOL,
    ZEL_HTYPE_STMT,
    ZEL_HTYPE_VAR,
    ZEL_HTYPE_LOB,
    ZEL_HTYPE_OBJECT,
    ZEL_HTYPE_OBJECT_TYPE,
    ZEL_HTYPE_OBJECT_ATTR,
    ZEL_HTYPE_SUBSCR,
    ZEL_HTYPE_DEQ_OPTIONS,
    ZEL_HTYPE_ENQ_OPTIONS,
    ZEL_HTYPE_MSG_PROPS,
    ZEL_HTYPE_ROWID,
    ZEL_HTYPE_CONTEXT,
    ZEL_HTYPE_KIVO_COLL,
    ZEL_HTYPE_KIVO_COLL_CURSOR,
    ZEL_HTYPE_KIVO_DB,
    ZEL_HTYPE_KIVO_DOC,
    ZEL_HTYPE_KIVO_DOC_CURSOR,
    ZEL_HTYPE_QUEUE,
    ZEL_HTYPE_JSON,
};
#define ZEL_HTYPE_FIRST ZEL_HTYPE_CONN
#define ZEL_HTYPE_COUNT (ZEL_HTYPE_JSON - ZEL_HTYPE_FIRST + 1)

// one row of the handle-type table; a type whose record is not built yet
// has size 0 and cannot be allocated
struct zelHandleTypeDef {
    const char *name;
    size_t size;
    uint32_t checkInt;
    void (*free)(void *handle, zelErrorContext *error);
};

// first in every handle record
struct zelHandleHeader {
    const zelHandleTypeDef *typeDef;
    uint32_t checkInt;
    uint32_t refCount;
    zelEnv *env;
};

const zelHandleTypeDef *zelHandle_getTypeDef(zelHandleTypeNum type);

// Allocates a zeroed handle record with one reference; a handle other than
// a context given no environment gets a new, zeroed one.
int zelHandle_allocate(zelHandleTypeNum type, zelEnv *env, void **handle,
        zelErrorContext *error);

// Releases the record of a handle (free routines end with this).
void zelHandle_freeRecord(void *handle);

// The set of live handle records (zelHandleRegistry.cpp). Adding fails when
// out of memory; looking up reads nothing of the record itself.
bool zelHandleRegistry_add(const void *record);
void zelHandleRegistry_remove(const void *record);
bool zelHandleRegistry_contains(const void *record);

// Is the handle live and of the type? ZEL-1002 with the action when not.
int zelHandle_check(const void *handle, zelHandleTypeNum type,
        const char *action, zelErrorContext *error);

// Changes the reference count; at 0 the handle's free routine runs.
void zelHandle_setRefCount(void *handle, zelErrorContext *error, int delta);

// Takes a reference unless the last one is gone already (the handle's free
// routine runs or is about to); false then, and nothing changed.
bool zelHandle_tryAddRef(void *handle);

// The entry check and exit step of a public function. The body runs only
// when the entry check passed; the exit step runs on every path.
class zelPublicCall {
public:
    zelPublicCall(const char *fnName, const void *handle);
    zelPublicCall(const zelPublicCall &) = delete;
    zelPublicCall &operator=(const zelPublicCall &) = delete;
    ~zelPublicCall();

    int enter(zelHandleTypeNum type);

    zelErrorContext error;
    int status = -1;

private:
    const char *fnName;
    const void *handle;
};

template <typename Body>
int zelPublicCall_run(const char *fnName, const void *handle,
        zelHandleTypeNum type, Body &&body)
{
    zelPublicCall call(fnName, handle);
    if (call.enter(type) == 0)
        call.status = body(&call.error);
    return call.status;
}

// The public add-reference (delta 1) and release (delta -1) of a handle.
inline int zelPublicCall_changeRef(const char *fnName, void *handle,
        zelHandleTypeNum type, int delta)
{
    return zelPublicCall_run(fnName, handle, type,
            [&](zelErrorContext *error) {
                zelHandle_setRefCount(handle, error, delta);
                return 0;
            });
}

#endif // ZEL_HANDLE_H
