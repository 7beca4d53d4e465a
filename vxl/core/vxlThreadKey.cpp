// vxlThreadKey.cpp - thread keys: one value per thread, with a destructor
// that runs when a thread ends holding a value.
#include "vxlInternal.h"
#include "vxlRecord.h"
#include "vxlRegistry.h"

#include <pthread.h>

// Wraps a pthread key in a registered record, so that a destroyed or foreign key is refused by the
// handle check before the pthread functions see it.
struct VXLThreadKey : VxlHandle {
    static constexpr uint32_t TYPE = VXL_INTERNAL_THREAD_KEY;

    pthread_key_t key;
    // Kept as a copy because VXLThreadKeyDestroy accepts any live environment, not just the one
    // the key was made with.
    VxlAllocator allocator; // of the environment the key was made with
};

namespace {

// Not registered: keys come only from VXLThreadKeyInit.
const VxlKind threadKeyKind = vxlKindOf<VXLThreadKey>(false, "thread key", nullptr, nullptr);

bool checkCaller(VXLEnv *env, VXLError *error)
{
    return vxlHandle_as<VXLEnv>(env) && vxlHandle_as<VXLError>(error);
}

} // namespace

int VXLThreadKeyInit(VXLEnv *env, VXLError *error, VXLThreadKey **key,
                     VXLThreadKeyDestructor destructor)
{
    if (!checkCaller(env, error))
        return VXL_INVALID_HANDLE;
    if (!key)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "key");
    *key = nullptr;
    // The record is live from here on, before its pthread key exists, so a failure below has to
    // undo both steps.
    VxlHandle *record = vxlRecord_create(env->allocator, threadKeyKind, 0);
    if (!record)
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    auto *self = static_cast<VXLThreadKey *>(record);
    self->allocator = env->allocator;
    int status = pthread_key_create(&self->key, destructor);
    if (status != 0) {
        // Removed from the live set first, as vxlRecord_destroy expects a record that has been
        // claimed.
        vxlRegistry_remove(self);
        vxlRecord_destroy(self, self->allocator);
        return vxlError_set(error, VXL_ERR_THREAD_KEY, status);
    }
    *key = self;
    return VXL_SUCCESS;
}

int VXLThreadKeyDestroy(VXLEnv *env, VXLError *error, VXLThreadKey **key)
{
    if (!checkCaller(env, error) || !key)
        return VXL_INVALID_HANDLE;
    VXLThreadKey *self = vxlHandle_as<VXLThreadKey>(*key);
    // The check alone does not claim the key: two threads may both pass it, but the removal
    // succeeds for one of them, and the other gets VXL_INVALID_HANDLE.
    if (!self || !vxlRegistry_remove(self))
        return VXL_INVALID_HANDLE;
    // Deleting a pthread key runs no destructors, so values that threads still hold under it are
    // left for the caller to release.
    pthread_key_delete(self->key);
    vxlRecord_destroy(self, self->allocator);
    *key = nullptr;
    return VXL_SUCCESS;
}

// A thread that has set no value gets null together with VXL_SUCCESS.
int VXLThreadKeyGet(VXLEnv *env, VXLError *error, VXLThreadKey *key, void **value)
{
    VXLThreadKey *self = vxlHandle_as<VXLThreadKey>(key);
    if (!checkCaller(env, error) || !self)
        return VXL_INVALID_HANDLE;
    if (!value)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "value");
    *value = pthread_getspecific(self->key);
    return VXL_SUCCESS;
}

// Affects the calling thread alone. A value it replaces is dropped without a destructor call,
// which happens only at thread end and for a value that is not null.
int VXLThreadKeySet(VXLEnv *env, VXLError *error, VXLThreadKey *key, void *value)
{
    VXLThreadKey *self = vxlHandle_as<VXLThreadKey>(key);
    if (!checkCaller(env, error) || !self)
        return VXL_INVALID_HANDLE;
    int status = pthread_setspecific(self->key, value);
    if (status != 0)
        return vxlError_set(error, VXL_ERR_THREAD_KEY, status);
    return VXL_SUCCESS;
}
