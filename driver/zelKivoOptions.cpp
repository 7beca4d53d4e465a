// zelKivoOptions.cpp - the operation options record: which documents an
// operation works on, carried into the library's operation options, and
// the client versions its members need.
#include <cstddef>
#include <cstring>

#include "zelContext.h"
#include "zelEnv.h"
#include "zelKivo.h"
#include "zelVersion.h"

// the oldest client library that knows the fetch array size of a find
static const int zelKivoFetchArraySizeMinMajor = 19;
static const int zelKivoFetchArraySizeMinMinor = 5;

// The rule for using a hint, applied to the client version kept in the connection's environment.
// Only the client library is checked, not the database.
int zelKivoOptions_checkDbru(const zelConn *conn, zelErrorContext *error)
{
    return zelVersion_checkClientDbru(conn->header.env->versionInfo, error);
}

// The caller's record in the current form: applications written for
// interface 4.0 or 4.1 pass it without its hint.
static void zelKivoOptions_widen(const zelConn *conn,
        const zelKivoOperOptions *given, zelKivoOperOptions *options)
{
    *options = {};
    // Without a record every member stays zero, which the rest of the code reads as not set.
    if (!given)
        return;
    // With interface minor version 1, for example, only the bytes before hint are copied and the
    // rest keeps its zeros; copying the full size would read past the end of the caller's shorter
    // record. This relies on hint and whatever was added with it lying behind all the older
    // members.
    size_t size = (conn->header.env->context->interfaceMinorVersion < 2) ?
            offsetof(zelKivoOperOptions, hint) : sizeof(zelKivoOperOptions);
    // Only the record is copied. Its texts and key arrays are still the caller's and must stay
    // valid until the options are built.
    std::memcpy(options, given, size);
}

// The record's texts and key arrays are present wherever their lengths
// say so.
static int zelKivoOptions_check(const zelKivoOperOptions *options,
        zelErrorContext *error)
{
    // The key arrays are looked at only when numKeys is nonzero, so null arrays with a count of 0
    // are accepted.
    if (options->numKeys &&
            (zelError_checkNotNull(error, options->keys,
                    ZEL_PARAMETER(keys)) < 0 ||
            zelError_checkNotNull(error, options->keyLengths,
                    ZEL_PARAMETER(keyLengths)) < 0))
        return -1;
    if (zelError_checkText(error, options->key, options->keyLength,
                    ZEL_PARAMETER(key)) < 0 ||
            zelError_checkText(error, options->version,
                    options->versionLength, ZEL_PARAMETER(version)) < 0 ||
            zelError_checkText(error, options->filter, options->filterLength,
                    ZEL_PARAMETER(filter)) < 0 ||
            zelError_checkText(error, options->hint, options->hintLength,
                    ZEL_PARAMETER(hint)) < 0)
        return -1;
    return 0;
}

static int zelKivoOptions_setText(VXLKivoOperOptions *handle,
        const char *value, uint32_t valueLength, uint32_t attribute,
        const char *action, zelErrorContext *error)
{
    // An empty text counts as not set: the library is not called and the attribute keeps its
    // initial state.
    if (valueLength == 0)
        return 0;
    return zelVxl_attrSet(handle, VXL_HTYPE_KIVO_OPER_OPTIONS, value,
            valueLength, attribute, action, error);
}

static int zelKivoOptions_setNumber(VXLKivoOperOptions *handle,
        uint32_t value, uint32_t attribute, const char *action,
        zelErrorContext *error)
{
    // Zero counts as not set, so a limit of 0 never reaches the library, while a limit of 10 is
    // passed by its address with a length of 0.
    if (value == 0)
        return 0;
    return zelVxl_attrSet(handle, VXL_HTYPE_KIVO_OPER_OPTIONS, &value, 0,
            attribute, action, error);
}

//-----------------------------------------------------------------------------
// zelKivoOptions_build()
//   The version checks come before anything is allocated, so a refused
// record costs nothing; members are set in a fixed order, each only when
// set.
//-----------------------------------------------------------------------------
int zelKivoOptions_build(zelConn *conn, const zelKivoOperOptions *given,
        zelKivoOwnedOptions *owned, zelErrorContext *error)
{
    // Everything below works on this widened copy and not on the caller's record, which may be
    // null or end before the hint.
    zelKivoOperOptions options;
    zelKivoOptions_widen(conn, given, &options);
    if (zelKivoOptions_check(&options, error) < 0)
        return -1;
    // A client older than 19.5 is refused only if a fetch array size was given: 100 fails there,
    // while 0 passes.
    if (options.fetchArraySize && zelVersion_checkClient(
            conn->header.env->versionInfo, zelKivoFetchArraySizeMinMajor,
            zelKivoFetchArraySizeMinMinor, error) < 0)
        return -1;
    // The length decides, so applications for the older interfaces, whose hint was left zeroed, do
    // not meet this check.
    if (options.hintLength && zelKivoOptions_checkDbru(conn, error) < 0)
        return -1;

    void *allocated;
    if (zelVxl_handleAlloc(conn->header.env->handle, &allocated,
            VXL_HTYPE_KIVO_OPER_OPTIONS,
            "allocate KIVO operation options handle", error) < 0)
        return -1;
    // The handle goes to the caller's owner before any member is set. If a later step fails, the
    // half-filled options stay with that owner, and nothing is freed here.
    owned->handle = static_cast<VXLKivoOperOptions *>(allocated);
    VXLKivoOperOptions *handle = owned->handle;
    // The keys are a pair of arrays and go through a library function of their own, not through an
    // attribute. They do not exclude the single key below: when both are given, both are set.
    if (options.numKeys && zelVxl_call(zelVxlSymbols.VXLKivoOperKeysSet,
            "set operation options keys", error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(handle, options.keys, options.keyLengths,
                        options.numKeys, errorHandle, 0);
            }) < 0)
        return -1;
    // The chain stops at the first member the library refuses, and the action text passed with
    // each one tells which it was.
    if (zelKivoOptions_setText(handle, options.key, options.keyLength,
                    VXL_ATTR_KIVO_KEY, "set key", error) < 0 ||
            zelKivoOptions_setText(handle, options.version,
                    options.versionLength, VXL_ATTR_KIVO_VERSION,
                    "set version", error) < 0 ||
            zelKivoOptions_setText(handle, options.filter,
                    options.filterLength, VXL_ATTR_KIVO_FILTER,
                    "set filter", error) < 0 ||
            zelKivoOptions_setNumber(handle, options.skip,
                    VXL_ATTR_KIVO_SKIP, "set skip count", error) < 0 ||
            zelKivoOptions_setNumber(handle, options.limit,
                    VXL_ATTR_KIVO_LIMIT, "set limit", error) < 0 ||
            zelKivoOptions_setNumber(handle, options.fetchArraySize,
                    VXL_ATTR_KIVO_FETCH_ARRAY_SIZE, "set fetch array size",
                    error) < 0 ||
            zelKivoOptions_setText(handle, options.hint, options.hintLength,
                    VXL_ATTR_KIVO_HINT, "set hint", error) < 0)
        return -1;
    return 0;
}
