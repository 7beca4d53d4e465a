// zelContext.cpp - the driver context: creation (which runs the global
// initialisation), destruction, the client version, the defaults of the
// create-parameter records and the calling thread's error information.
#include <cstring>

#include "zelContext.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelGlobal.h"
#include "zelHandle.h"
#include "zelLibrary.h"
#include "zelMemory.h"
#include "zelTrace.h"

// the interface versions this library serves: 4.0 up to its own
static const unsigned zelContextMaxMinorVersion = ZEL_MINOR_VERSION;

// the statement cache size of a connection or pool that names none
static const uint32_t zelContextDefaultStmtCacheSize = 20;

// Copies a text owned by the context.
static int zelContext_copyText(const char *text, const char *action,
        char **copy, zelErrorContext *error)
{
    // The terminator is counted in, so a text of 5 characters needs 6 bytes, and the memcpy below
    // brings the terminator along.
    size_t size = strlen(text) + 1;
    void *memory;

    // The allocation goes into a local pointer first. If it fails, *copy keeps its former value
    // and never points at memory that was not obtained.
    if (zelMemory_alloc(size, false, action, &memory, error) < 0)
        return -1;
    memcpy(memory, text, size);
    *copy = static_cast<char *>(memory);
    return 0;
}

// Serves both zelContext_destroy and the failure path of zelContext_create. The two texts go
// first, because their pointers are lost with the record. versionInfo is left alone: the context
// only borrows it from the global state.
void zelContext_free(void *handle, zelErrorContext *)
{
    zelContext *context = static_cast<zelContext *>(handle);

    zelMemory_free(context->defaultEncoding);
    zelMemory_free(context->defaultDriverName);
    zelHandle_freeRecord(context);
}

//-----------------------------------------------------------------------------
// zelContext_create()
//   After global initialisation: the interface version check and the
// context itself.
//-----------------------------------------------------------------------------
static int zelContext_create(unsigned majorVersion, unsigned minorVersion,
        const zelContextCreateParams *params,
        const zelVersionInfo *versionInfo, zelContext **context,
        zelErrorContext *error)
{
    zelContext *newContext;
    void *handle;

    // Tested before anything is allocated, since the finished context could not be handed over
    // through a null pointer.
    if (zelError_checkNotNull(error, context, "context",
            "check context handle") < 0)
        return -1;
    // The major version must match exactly, and the minor version may not exceed the library's
    // own. If that were 4.2, an application asking for 4.0, 4.1 or 4.2 would pass, while 4.3 and
    // 5.0 would be refused. A refusal comes before the allocation, so there is nothing to release.
    if (majorVersion != ZEL_MAJOR_VERSION ||
            minorVersion > zelContextMaxMinorVersion)
        return zelError_set(error, "check version",
                ZEL_ERR_INTERFACE_VERSION, majorVersion, majorVersion,
                minorVersion, ZEL_MAJOR_VERSION, ZEL_MINOR_VERSION);
    if (zelHandle_allocate(ZEL_HTYPE_CONTEXT, nullptr, &handle, error) < 0)
        return -1;
    newContext = static_cast<zelContext *>(handle);
    // Points into the information zelGlobal_init supplied; it is shared, not copied.
    newContext->versionInfo = versionInfo;
    // Remembered because it decides later how many bytes of the caller's common parameter record
    // may be read or written.
    newContext->interfaceMinorVersion = (uint8_t) minorVersion;
    // The texts are copied because the context outlives this call, and the caller may release its
    // own afterwards. A null member is skipped and leaves the field without a text; the built-in
    // default is then chosen when a parameter record is filled.
    if ((params->defaultEncoding && zelContext_copyText(
                    params->defaultEncoding, "allocate default encoding",
                    &newContext->defaultEncoding, error) < 0) ||
            (params->defaultDriverName && zelContext_copyText(
                    params->defaultDriverName, "allocate default driver name",
                    &newContext->defaultDriverName, error) < 0)) {
        // Releases whatever was built so far, including an encoding already copied when the driver
        // name fails. *context has not been written yet, so the caller never sees the half-made
        // context.
        zelContext_free(newContext, error);
        return -1;
    }
    *context = newContext;
    return 0;
}

//-----------------------------------------------------------------------------
// zelContext_createWithParams()
//   The one function that hands out its error itself: before it succeeds
// there is no context to ask.
//-----------------------------------------------------------------------------
int zelContext_createWithParams(unsigned int majorVersion,
        unsigned int minorVersion, const zelContextCreateParams *params,
        zelContext **context, zelErrorInfo *errorInfo)
{
    // A working copy, so that defaults can be filled in without touching the caller's record. When
    // params is null, every member stays zero.
    zelContextCreateParams localParams = {};
    const zelVersionInfo *versionInfo;
    zelErrorContext error;

    if (params)
        localParams = *params;
    // Must precede zelGlobal_init, which receives the completed record. Only a null pointer is
    // replaced.
    if (!localParams.loadErrorUrl)
        localParams.loadErrorUrl = ZEL_DEFAULT_LOAD_ERROR_URL;
    // Without a context there is no handle to give zelPublicCall_run, so this function traces its
    // own start and end.
    if (zelTraceLevel & ZEL_TRACE_LEVEL_FNS)
        zelTrace("fn start %s\n", __func__);
    // Has to run first: it supplies both the version information and the error context that
    // zelContext_create works with. If it fails, creation is skipped and its status is the one
    // returned.
    int status = zelGlobal_init(__func__, &localParams, &versionInfo, &error);
    if (status == 0)
        status = zelContext_create(majorVersion, minorVersion, &localParams,
                versionInfo, context, &error);
    // Filled on failure only; after success the caller's errorInfo holds whatever it held before.
    // A null errorInfo is allowed and simply loses the details.
    if (status < 0 && errorInfo)
        zelError_fillInfo(error.buffer, errorInfo, false);
    if (zelTraceLevel & ZEL_TRACE_LEVEL_FNS)
        zelTrace("fn end %s -> %d\n", __func__, status);
    return status;
}

//-----------------------------------------------------------------------------
// zelContext_destroy()
//   Immediate, whatever the reference count; the global state stays.
//-----------------------------------------------------------------------------
int zelContext_destroy(zelContext *context)
{
    return zelPublicCall_run(__func__, context, ZEL_HTYPE_CONTEXT,
            [&](zelErrorContext *error) {
                // The header's mark is cleared while the record still exists, because nothing in
                // it may be touched once zelContext_free has run. The trace below reads the type
                // name from the header and must come before the free for the same reason.
                context->header.checkInt = 0;
                if (zelTraceLevel & ZEL_TRACE_LEVEL_REFS)
                    zelTrace("ref %p (%s) -> 0\n", (void *) context,
                            context->header.typeDef->name);
                zelContext_free(context, error);
                return 0;
            });
}

int zelContext_getClientVersion(const zelContext *context,
        zelVersionInfo *versionInfo)
{
    return zelPublicCall_run(__func__, context, ZEL_HTYPE_CONTEXT,
            [&](zelErrorContext *error) {
                // The structure is copied out, so the caller's version information stays usable
                // after the context is destroyed.
                if (zelError_checkNotNull(error, versionInfo,
                        ZEL_PARAMETER(versionInfo)) < 0)
                    return -1;
                *versionInfo = *context->versionInfo;
                return 0;
            });
}

//-----------------------------------------------------------------------------
// zelContext_getErrorInfo()
//   Reads the calling thread's record as the last call left it: unlike
// every other function it does not reset the record.
//-----------------------------------------------------------------------------
int zelContext_getErrorInfo(const zelContext *context, zelErrorInfo *info)
{
    // Starts with the process-wide record, which is there even before global initialisation; the
    // thread's own record takes its place below once there is one.
    zelErrorContext error = { zelGlobal_getProcessErrorRecord(), nullptr,
            nullptr };
    int status = 0;

    if (zelGlobal_isInitialized())
        zelError_getThreadRecord(nullptr, &error);
    // Uses the same error context, so when the handle is bad, info describes that problem and not
    // the earlier error.
    if (zelHandle_check(context, ZEL_HTYPE_CONTEXT, "check handle",
            &error) < 0)
        status = -1;
    // Done even after a failed check, so the caller gets both the status -1 and an explanation.
    if (info)
        zelError_fillInfo(error.buffer, info, true);
    return status;
}

//-----------------------------------------------------------------------------
// zelContext_initParams()
//   The pattern of the functions that fill a parameter record with its
// defaults.
//-----------------------------------------------------------------------------
template <typename Params, typename Fill>
static int zelContext_initParams(const char *fnName,
        const zelContext *context, Params *params, Fill &&fill)
{
    // The name is a parameter because __func__ used in here would name this helper and not the
    // public function the application called.
    return zelPublicCall_run(fnName, context, ZEL_HTYPE_CONTEXT,
            [&](zelErrorContext *error) {
                if (zelError_checkNotNull(error, params,
                        ZEL_PARAMETER(params)) < 0)
                    return -1;
                // Reached only with a checked context and a non-null record, so the fill functions
                // need no tests of their own.
                fill(params);
                return 0;
            });
}

// Applications written for interface 4.0 or 4.1 have the common record
// without its last member.
static size_t zelContext_commonCreateParamsSize(const zelContext *context)
{
    // The offset of stmtCacheSize is the size of everything before it. Minor versions 0 and 1 get
    // that shorter size, 2 and above the whole record. This works only while stmtCacheSize is the
    // last member; one added after it would need a further case.
    return (context->interfaceMinorVersion < 2) ?
            offsetof(zelCommonCreateParams, stmtCacheSize) :
            sizeof(zelCommonCreateParams);
}

// Writes the full record whatever the interface version, so it must be given one of this library's
// own and not an older application's. The texts are borrowed from the context or are constants;
// they are not copied.
void zelContext_defaultCommonCreateParams(const zelContext *context,
        zelCommonCreateParams *params)
{
    *params = {};
    params->encoding = context->defaultEncoding ?
            context->defaultEncoding : ZEL_CHARSET_NAME_UTF8;
    params->nencoding = params->encoding;
    params->driverName = context->defaultDriverName ?
            context->defaultDriverName : ZEL_DEFAULT_DRIVER_NAME;
    // Name and length belong together: whoever replaces driverName must set the length as well.
    params->driverNameLength = (uint32_t) strlen(params->driverName);
    params->stmtCacheSize = zelContextDefaultStmtCacheSize;
}

//-----------------------------------------------------------------------------
// zelContext_useCommonCreateParams()
//   Only as much of the caller's record is read as its interface version
// gives it; the rest keeps its default.
//-----------------------------------------------------------------------------
void zelContext_useCommonCreateParams(const zelContext *context,
        const zelCommonCreateParams *given, zelCommonCreateParams *params)
{
    // The defaults go in first and the caller's bytes over them. For an application of interface
    // 4.1 the copy stops before stmtCacheSize, which therefore stays at 20.
    zelContext_defaultCommonCreateParams(context, params);
    // The copy is bytewise, so a null or zero member in the caller's record also replaces its
    // default. That is why applications start from zelContext_initCommonCreateParams. Pointers are
    // shared with the caller's record.
    if (given)
        memcpy(params, given, zelContext_commonCreateParamsSize(context));
}

// Needs no context, as none of these values depends on one, and so can be passed directly as the
// fill function. With minimum and maximum both 1, a pool keeps a single session until the
// application raises the maximum.
void zelContext_defaultPoolCreateParams(zelPoolCreateParams *params)
{
    *params = {};
    params->minSessions = 1;
    params->maxSessions = 1;
    params->pingInterval = 60;
    params->pingTimeout = 5000;
    params->homogeneous = 1;
    params->getMode = 1;
}

int zelContext_initCommonCreateParams(const zelContext *context,
        zelCommonCreateParams *params)
{
    return zelContext_initParams(__func__, context, params,
            [&](zelCommonCreateParams *out) {
                // Filled in a local record of full size and then copied only as far as the
                // caller's version reaches. Writing straight to out would run past the end of the
                // shorter record of interfaces 4.0 and 4.1.
                zelCommonCreateParams defaults;
                zelContext_defaultCommonCreateParams(context, &defaults);
                memcpy(out, &defaults,
                        zelContext_commonCreateParamsSize(context));
            });
}

int zelContext_initConnCreateParams(const zelContext *context,
        zelConnCreateParams *params)
{
    // Every member starts as zero or null; there are no other defaults for a connection.
    return zelContext_initParams(__func__, context, params,
            [](zelConnCreateParams *out) { *out = {}; });
}

int zelContext_initPoolCreateParams(const zelContext *context,
        zelPoolCreateParams *params)
{
    return zelContext_initParams(__func__, context, params,
            zelContext_defaultPoolCreateParams);
}

int zelContext_initSubscrCreateParams(const zelContext *context,
        zelSubscrCreateParams *params)
{
    return zelContext_initParams(__func__, context, params,
            [](zelSubscrCreateParams *out) {
                // Built locally and assigned in one step; members not named here are zero or null.
                // The full record is written for every interface version.
                zelSubscrCreateParams defaults = {};
                defaults.subscrNamespace = ZEL_SUBSCR_NAMESPACE_DBCHANGE;
                defaults.groupingType = ZEL_SUBSCR_GROUPING_TYPE_SUMMARY;
                *out = defaults;
            });
}
