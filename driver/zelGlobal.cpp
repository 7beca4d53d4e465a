// zelGlobal.cpp - the process-wide state: the module-load step, the one-time
// initialisation run by the first context creation (client library, global
// VXL environment, error handle and thread key) and the exit handler.
#include <cstdio>
#include <cstdlib>

#include "zelEnv.h"
#include "zelError.h"
#include "zelGlobal.h"
#include "zelLibrary.h"
#include "zelMemory.h"
#include "zelOs.h"
#include "zelTrace.h"
#include "zelVxl.h"

// initialisation is serialised by this lock; the flag is tested before and
// after taking it
static std::mutex zelGlobalLock;
static std::atomic<bool> zelGlobalInitialized{false};
static VXLEnv *zelGlobalEnv;
static VXLError *zelGlobalErrorHandle;
static VXLThreadKey *zelGlobalThreadKey;
static bool zelGlobalExitHandlerRegistered;

// used before per-thread storage exists and when it fails
static zelErrorRecord zelGlobalProcessErrorRecord;

bool zelGlobal_isInitialized()
{
    return zelGlobalInitialized.load(std::memory_order_acquire);
}

VXLEnv *zelGlobal_getEnv()
{
    return zelGlobalEnv;
}

VXLError *zelGlobal_getErrorHandle()
{
    return zelGlobalErrorHandle;
}

VXLThreadKey *zelGlobal_getThreadKey()
{
    return zelGlobalThreadKey;
}

zelErrorRecord *zelGlobal_getProcessErrorRecord()
{
    return &zelGlobalProcessErrorRecord;
}

// the thread key's destructor: a thread's record goes when the thread ends
static void zelGlobal_freeThreadRecord(void *record)
{
    zelMemory_free(record);
}

static void zelGlobal_freeEnv()
{
    zelVxl_handleFree(zelGlobalEnv, VXL_HTYPE_ENV);
    zelGlobalEnv = nullptr;
    zelGlobalErrorHandle = nullptr;
}

//-----------------------------------------------------------------------------
// zelGlobal_finalize()
//   The exit handler: the calling thread's record, the thread key and the
// global environment go; the client library stays loaded.
//-----------------------------------------------------------------------------
static void zelGlobal_finalize()
{
    zelErrorContext error = { &zelGlobalProcessErrorRecord,
            zelGlobalErrorHandle, nullptr };
    std::lock_guard<std::mutex> guard(zelGlobalLock);

    zelGlobalInitialized.store(false, std::memory_order_release);
    if (zelGlobalThreadKey) {
        void *record = nullptr;
        if (zelVxl_threadKeyGet(zelGlobalEnv, zelGlobalErrorHandle,
                zelGlobalThreadKey, &record) != VXL_SUCCESS)
            zelError_set(&error, "get TLS error",
                    ZEL_ERR_THREAD_LOCAL_STORAGE);
        else if (record) {
            zelVxl_threadKeySet(zelGlobalEnv, zelGlobalErrorHandle,
                    zelGlobalThreadKey, nullptr);
            zelMemory_free(record);
        }
        zelVxl_threadKeyDestroy(zelGlobalEnv, &zelGlobalThreadKey, &error);
        zelGlobalThreadKey = nullptr;
    }
    if (zelGlobalEnv)
        zelGlobal_freeEnv();
}

//-----------------------------------------------------------------------------
// zelGlobal_initLocked()
//   Under the lock, while not initialised. The library stays loaded after a
// later step fails; the global environment does not.
//-----------------------------------------------------------------------------
static int zelGlobal_initLocked(const zelContextCreateParams *params,
        zelErrorContext *error)
{
    void *errorHandle;

    if (zelLibrary_load(params, error) < 0)
        return -1;
    if (zelEnv_createVxlEnv(&zelGlobalEnv, VXL_MODE_THREADED,
            ZEL_CHARSET_ID_UTF8, ZEL_CHARSET_ID_UTF8, error) < 0) {
        if (zelGlobalEnv)
            zelGlobal_freeEnv();
        return -1;
    }
    if (zelVxl_handleAlloc(zelGlobalEnv, &errorHandle, VXL_HTYPE_ERROR,
            "create global error", error) < 0) {
        zelGlobal_freeEnv();
        return -1;
    }
    zelGlobalErrorHandle = static_cast<VXLError *>(errorHandle);
    error->handle = zelGlobalErrorHandle;
    int status = zelVxl_threadKeyInit(zelGlobalEnv, &zelGlobalThreadKey,
            zelGlobal_freeThreadRecord, error);
    error->handle = nullptr;
    if (status < 0) {
        zelGlobalThreadKey = nullptr;
        zelGlobal_freeEnv();
        return -1;
    }

    // registered only now, after the client library was loaded, so that
    // it runs before the library's own teardown at exit
    if (!zelGlobalExitHandlerRegistered) {
        atexit(zelGlobal_finalize);
        zelGlobalExitHandlerRegistered = true;
    }
    zelGlobalInitialized.store(true, std::memory_order_release);
    return 0;
}

int zelGlobal_init(const char *fnName, const zelContextCreateParams *params,
        const zelVersionInfo **versionInfo, zelErrorContext *error)
{
    error->buffer = &zelGlobalProcessErrorRecord;
    error->handle = nullptr;
    error->env = nullptr;
    if (!zelGlobal_isInitialized()) {
        std::lock_guard<std::mutex> guard(zelGlobalLock);
        if (!zelGlobal_isInitialized()) {
            zelGlobalProcessErrorRecord.fnName = fnName;
            if (zelGlobal_initLocked(params, error) < 0)
                return -1;
        }
    }
    *versionInfo = zelLibrary_getClientVersion();
    return zelError_getThreadRecord(fnName, error);
}

//-----------------------------------------------------------------------------
// the module-load step, run when the driver is loaded, before any call
//-----------------------------------------------------------------------------
namespace {

struct zelModuleLoad {
    zelModuleLoad()
    {
        zelError_resetRecord(&zelGlobalProcessErrorRecord, nullptr);
        zelGlobalProcessErrorRecord.action = nullptr;
        zelTrace_configure(zelOs_getEnv("ZEL_DEBUG_LEVEL"),
                zelOs_getEnv("ZEL_DEBUG_PREFIX"));
        if (zelTraceLevel) {
            zelTrace("Zelkit %s\n", ZEL_VERSION_STRING);
            zelTrace("debugging messages initialized at level %lu\n",
                    zelTraceLevel);
        }
    }
};

const zelModuleLoad zelModuleLoadStep;

}  // namespace
