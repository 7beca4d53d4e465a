// zelLibrary.cpp - finding, loading and validating the client library, and
// its symbol table: one slot per VXL function, filled on first use.
#include <cstdio>
#include <cstring>

#include "zelError.h"
#include "zelLibrary.h"
#include "zelMemory.h"
#include "zelOs.h"
#include "zelTrace.h"
#include "zelVersion.h"
#include "zelVxl.h"

constinit zelVxlSymbolTable zelVxlSymbols = {
#define ZEL_VXL_INIT_SLOT(name) { #name, nullptr },
    ZEL_VXL_FUNCTIONS(ZEL_VXL_INIT_SLOT)
#undef ZEL_VXL_INIT_SLOT
};

// the loaded library: none until a load and its validation succeeded, then
// kept until the process ends
static std::atomic<void *> zelLibraryModule{nullptr};
static zelVersionInfo zelLibraryClientVersion;

// the oldest client library the driver works with
static const int zelLibraryMinimumMajor = 11;
static const int zelLibraryMinimumMinor = 2;

static const char *const zelLibraryTracedEnvVars[] = {
    "VARENTA_HOME", "ZKV_TZFILE", "ZPR_ADMIN", "PATH"
};

static const char zelLibraryWrongArchitectureFormat[] =
        "%s is not the correct architecture";

// the working record of one load attempt; its buffers free themselves
struct zelLoadParams {
    void *module = nullptr;
    zelBuffer nameBuffer;
    zelBuffer moduleName;
    zelBuffer loadError;
    zelBuffer errorText;
    zelBuffer searchPathName;
};

static bool zelLibrary_tracingLoad()
{
    return (zelTraceLevel & ZEL_TRACE_LEVEL_LOAD_LIB) != 0;
}

static const char *zelLibrary_text(const zelBuffer &buffer)
{
    return buffer.ptr ? buffer.ptr : "";
}

void *zelLibrary_lookup(const char *name)
{
    void *module = zelLibraryModule.load(std::memory_order_acquire);
    return module ? zelOs_getSymbol(module, name) : nullptr;
}

const zelVersionInfo *zelLibrary_getClientVersion()
{
    return &zelLibraryClientVersion;
}

static void zelLibrary_clearSymbols()
{
#define ZEL_VXL_CLEAR_SLOT(name) \
    zelVxlSymbols.name.address.store(nullptr, std::memory_order_release);
    ZEL_VXL_FUNCTIONS(ZEL_VXL_CLEAR_SLOT)
#undef ZEL_VXL_CLEAR_SLOT
}

//-----------------------------------------------------------------------------
// zelLibrary_loadCandidate()
//   Asks the OS to load one candidate. A failure is explained by the file's
// architecture when the OS tried a file built for another machine, else by
// the OS's own text.
//-----------------------------------------------------------------------------
static int zelLibrary_loadCandidate(const char *name, zelLoadParams *params,
        zelErrorContext *error)
{
    bool checkArchitecture = false;
    const char *foundPath;

    if (zelLibrary_tracingLoad())
        zelTrace("load with name %s\n", name);
    if (zelOs_loadLibrary(name, &params->module, &params->errorText,
            &checkArchitecture, error) == 0) {
        if (zelLibrary_tracingLoad())
            zelTrace("load by OS successful\n");
        return 0;
    }
    if (checkArchitecture && zelOs_findWrongArchitecture(name,
            &params->searchPathName, &foundPath, error) == 1) {
        size_t needed = strlen(zelLibraryWrongArchitectureFormat) +
                strlen(foundPath) + 1;
        if (params->errorText.ensure(needed,
                "allocate wrong architecture load error buffer", error) == 0)
            snprintf(params->errorText.ptr, needed,
                    zelLibraryWrongArchitectureFormat, foundPath);
    }
    if (zelLibrary_tracingLoad())
        zelTrace("load by OS failure: %s\n",
                zelLibrary_text(params->errorText));
    return -1;
}

// The failure of the first name in the list is the one reported.
static void zelLibrary_keepLoadError(zelLoadParams *params,
        zelErrorContext *error)
{
    params->loadError.assign(zelLibrary_text(params->errorText),
            "allocate load error buffer", error);
}

//-----------------------------------------------------------------------------
// zelLibrary_loadFromDir()
//   Tries each file name in one directory. Without continue-after-failure
// the failure of the first name ends the attempt.
//-----------------------------------------------------------------------------
static int zelLibrary_loadFromDir(const char *dir, size_t dirLength,
        bool continueAfterFailure, zelLoadParams *params,
        zelErrorContext *error)
{
    if (zelLibrary_tracingLoad())
        zelTrace("load in dir %.*s\n", (int) dirLength, dir);
    for (size_t i = 0; i < zelOsNumLibraryNames; i++) {
        const char *name = zelOsLibraryNames[i];
        size_t needed = dirLength + 1 + strlen(name) + 1;
        if (params->nameBuffer.ensure(needed, "allocate name buffer",
                error) < 0)
            return -1;
        snprintf(params->nameBuffer.ptr, needed, "%.*s/%s", (int) dirLength,
                dir, name);
        if (zelLibrary_loadCandidate(params->nameBuffer.ptr, params,
                error) == 0)
            return 0;
        if (i == 0) {
            zelLibrary_keepLoadError(params, error);
            if (!continueAfterFailure)
                return -1;
        }
    }
    return -1;
}

//-----------------------------------------------------------------------------
// zelLibrary_loadFromModuleDir()
//   The directory of the add-on that holds this driver.
//-----------------------------------------------------------------------------
static int zelLibrary_loadFromModuleDir(zelLoadParams *params,
        zelErrorContext *error)
{
    if (zelLibrary_tracingLoad())
        zelTrace("check module directory\n");
    if (zelOs_getModuleFileName(&params->moduleName, error) < 0)
        return -1;
    if (zelLibrary_tracingLoad())
        zelTrace("module name is %s\n", params->moduleName.ptr);
    const char *lastSeparator = strrchr(params->moduleName.ptr,
            zelOsDirSeparator);
    if (!lastSeparator)
        return -1;
    return zelLibrary_loadFromDir(params->moduleName.ptr,
            (size_t) (lastSeparator - params->moduleName.ptr), false, params,
            error);
}

//-----------------------------------------------------------------------------
// zelLibrary_loadWithOsSearch()
//   The bare names, found by the OS's own search order.
//-----------------------------------------------------------------------------
static int zelLibrary_loadWithOsSearch(zelLoadParams *params,
        zelErrorContext *error)
{
    if (zelLibrary_tracingLoad())
        zelTrace("load with OS search heuristics\n");
    for (size_t i = 0; i < zelOsNumLibraryNames; i++) {
        if (zelLibrary_loadCandidate(zelOsLibraryNames[i], params,
                error) == 0)
            return 0;
        if (i == 0)
            zelLibrary_keepLoadError(params, error);
    }
    return -1;
}

static void zelLibrary_traceParams(const zelContextCreateParams *params)
{
    zelTrace("Context Parameters:\n");
    if (params->varentaClientLibDir)
        zelTrace("    Varenta Client Lib Dir: %s\n",
                params->varentaClientLibDir);
    if (params->varentaClientConfigDir)
        zelTrace("    Varenta Client Config Dir: %s\n",
                params->varentaClientConfigDir);
    zelTrace("Environment Variables:\n");
    for (const char *name : zelLibraryTracedEnvVars) {
        const char *value = zelOs_getEnv(name);
        if (value)
            zelTrace("    %s => \"%s\"\n", name, value);
    }
}

//-----------------------------------------------------------------------------
// zelLibrary_search()
//   A given library directory is the only place tried; otherwise the
// add-on's own directory, then the OS's search. The buffers of the attempt
// are gone when this returns.
//-----------------------------------------------------------------------------
static int zelLibrary_search(const zelContextCreateParams *params,
        void **module, zelErrorContext *error)
{
    zelLoadParams loadParams;
    unsigned long osError = 0;

    if (zelLibrary_tracingLoad())
        zelLibrary_traceParams(params);
    if (params->varentaClientConfigDir && zelOs_setEnv("ZPR_ADMIN",
            params->varentaClientConfigDir, &osError) < 0) {
        zelBuffer osErrorText;
        zelOs_getErrorText(osError, &osErrorText, error);
        return zelError_set(error, "set ZPR_ADMIN environment variable",
                ZEL_ERR_OS, zelLibrary_text(osErrorText));
    }
    if (params->varentaClientLibDir) {
        if (zelLibrary_tracingLoad())
            zelTrace("load in parameter directory\n");
        zelLibrary_loadFromDir(params->varentaClientLibDir,
                strlen(params->varentaClientLibDir), true, &loadParams,
                error);
    } else if (zelLibrary_loadFromModuleDir(&loadParams, error) < 0) {
        zelLibrary_loadWithOsSearch(&loadParams, error);
    }
    if (!loadParams.module) {
        if (error->buffer->errorNum == ZEL_ERR_NONE)
            zelError_set(error, "load library", ZEL_ERR_LOAD_LIBRARY,
                    ZEL_BUILD_BITS, zelLibrary_text(loadParams.loadError),
                    params->loadErrorUrl);
        return -1;
    }
    *module = loadParams.module;
    return 0;
}

int zelLibrary_load(const zelContextCreateParams *params,
        zelErrorContext *error)
{
    void *module = nullptr;

    if (zelLibraryModule.load(std::memory_order_acquire))
        return 0;

    // an error recorded during this attempt (not one left by an earlier
    // attempt) stands in place of "cannot locate"
    error->buffer->code = 0;
    error->buffer->errorNum = ZEL_ERR_NONE;
    if (zelLibrary_search(params, &module, error) < 0)
        return -1;
    zelLibraryModule.store(module, std::memory_order_release);
    if (zelLibrary_validate(&zelLibraryClientVersion, error) < 0) {
        zelLibraryModule.store(nullptr, std::memory_order_release);
        zelLibrary_clearSymbols();
        zelOs_freeLibrary(module);
        return -1;
    }
    return 0;
}

//-----------------------------------------------------------------------------
// zelLibrary_validate()
//   The library must report a version of 11.2 or later and have the
// functions that every later call relies on without testing their slots.
//-----------------------------------------------------------------------------
int zelLibrary_validate(zelVersionInfo *versionInfo, zelErrorContext *error)
{
    decltype(&VXLAttrGet) attrGet;
    decltype(&VXLAttrSet) attrSet;
    decltype(&VXLThreadKeyGet) threadKeyGet;

    if (zelLibrary_tracingLoad())
        zelTrace("validating loaded library\n");
    *versionInfo = {};
    if (zelVxl_clientVersion(versionInfo, error) < 0)
        return -1;
    if (versionInfo->major == 0)
        return zelError_set(error, "get VXL client version",
                ZEL_ERR_CLIENT_UNSUPPORTED);
    versionInfo->fullVersion = (uint32_t) versionInfo->major * 100000000u +
            (uint32_t) versionInfo->minor * 1000000u +
            (uint32_t) versionInfo->update * 10000u +
            (uint32_t) versionInfo->portRelease * 100u +
            (uint32_t) versionInfo->portUpdate;
    if (zelVersion_checkClient(versionInfo, zelLibraryMinimumMajor,
            zelLibraryMinimumMinor, error) < 0)
        return -1;
    if (zelVxl_threadProcessInit(error) < 0)
        return -1;
    if (zelLibrary_bind(zelVxlSymbols.VXLAttrGet, &attrGet, error) < 0 ||
            zelLibrary_bind(zelVxlSymbols.VXLAttrSet, &attrSet, error) < 0 ||
            zelLibrary_bind(zelVxlSymbols.VXLThreadKeyGet, &threadKeyGet,
                    error) < 0)
        return -1;
    return 0;
}
