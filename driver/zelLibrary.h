// zelLibrary.h - the client library: finding and loading it, its
// symbol table (zelLibrary.cpp).
#ifndef ZEL_LIBRARY_H
#define ZEL_LIBRARY_H

#include <atomic>

#include "zelError.h"

// help page quoted when the client library cannot be found and the caller
// names none of its own
#define ZEL_DEFAULT_LOAD_ERROR_URL \
    "https://varentadb.dev/zelkit/doc/installation.html"

// the bit width of this build, quoted when the client library is not found
#define ZEL_BUILD_BITS "64"

// Every VXL function the driver calls, by its own name.
#define ZEL_VXL_FUNCTIONS(X) \
    X(VXLAQDeq) \
    X(VXLAQDeqArray) \
    X(VXLAQEnq) \
    X(VXLAQEnqArray) \
    X(VXLArrayDescriptorAlloc) \
    X(VXLArrayDescriptorFree) \
    X(VXLAttrGet) \
    X(VXLAttrSet) \
    X(VXLBindByName) \
    X(VXLBindByName2) \
    X(VXLBindByPos) \
    X(VXLBindByPos2) \
    X(VXLBindDynamic) \
    X(VXLBindObject) \
    X(VXLBreak) \
    X(VXLClientVersion) \
    X(VXLCollAppend) \
    X(VXLCollAssignElem) \
    X(VXLCollGetElem) \
    X(VXLCollSize) \
    X(VXLCollTrim) \
    X(VXLContextGetValue) \
    X(VXLContextSetValue) \
    X(VXLDBShutdown) \
    X(VXLDBStartup) \
    X(VXLDateTimeConstruct) \
    X(VXLDateTimeGetDate) \
    X(VXLDateTimeGetTime) \
    X(VXLDateTimeGetTimeZoneOffset) \
    X(VXLDateTimeIntervalAdd) \
    X(VXLDateTimeSubtract) \
    X(VXLDefineByPos) \
    X(VXLDefineByPos2) \
    X(VXLDefineDynamic) \
    X(VXLDefineObject) \
    X(VXLDescribeAny) \
    X(VXLDescriptorAlloc) \
    X(VXLDescriptorFree) \
    X(VXLEnvNlsCreate) \
    X(VXLErrorGet) \
    X(VXLHandleAlloc) \
    X(VXLHandleFree) \
    X(VXLIntervalGetDaySecond) \
    X(VXLIntervalGetYearMonth) \
    X(VXLIntervalSetDaySecond) \
    X(VXLIntervalSetYearMonth) \
    X(VXLJsonDomDocGet) \
    X(VXLJsonTextBufferParse) \
    X(VXLKivoBulkInsert) \
    X(VXLKivoBulkInsertAndGet) \
    X(VXLKivoBulkInsertAndGetWithOpts) \
    X(VXLKivoCollCreateWithMetadata) \
    X(VXLKivoCollDrop) \
    X(VXLKivoCollGetNext) \
    X(VXLKivoCollList) \
    X(VXLKivoCollOpen) \
    X(VXLKivoCollTruncate) \
    X(VXLKivoDataGuideGet) \
    X(VXLKivoDocCount) \
    X(VXLKivoDocGetNext) \
    X(VXLKivoFind) \
    X(VXLKivoFindOne) \
    X(VXLKivoIndexCreate) \
    X(VXLKivoIndexDrop) \
    X(VXLKivoInsert) \
    X(VXLKivoInsertAndGet) \
    X(VXLKivoInsertAndGetWithOpts) \
    X(VXLKivoOperKeysSet) \
    X(VXLKivoRemove) \
    X(VXLKivoReplOne) \
    X(VXLKivoReplOneAndGet) \
    X(VXLKivoSave) \
    X(VXLKivoSaveAndGet) \
    X(VXLKivoSaveAndGetWithOpts) \
    X(VXLLobClose) \
    X(VXLLobCreateTemporary) \
    X(VXLLobFreeTemporary) \
    X(VXLLobGetChunkSize) \
    X(VXLLobGetLength2) \
    X(VXLLobIsOpen) \
    X(VXLLobIsTemporary) \
    X(VXLLobLocatorAssign) \
    X(VXLLobOpen) \
    X(VXLLobRead2) \
    X(VXLLobTrim2) \
    X(VXLLobWrite2) \
    X(VXLMemoryAlloc) \
    X(VXLMemoryFree) \
    X(VXLNlsCharSetConvert) \
    X(VXLNlsCharSetIdToName) \
    X(VXLNlsCharSetNameToId) \
    X(VXLNlsEnvironmentVariableGet) \
    X(VXLNlsNameMap) \
    X(VXLNlsNumericInfoGet) \
    X(VXLNumberFromInt) \
    X(VXLNumberFromReal) \
    X(VXLNumberToInt) \
    X(VXLNumberToReal) \
    X(VXLObjectCopy) \
    X(VXLObjectFree) \
    X(VXLObjectGetAttr) \
    X(VXLObjectGetInd) \
    X(VXLObjectNew) \
    X(VXLObjectPin) \
    X(VXLObjectSetAttr) \
    X(VXLObjectUnpin) \
    X(VXLParamGet) \
    X(VXLPasswordChange) \
    X(VXLPing) \
    X(VXLRawAssignBytes) \
    X(VXLRawPtr) \
    X(VXLRawResize) \
    X(VXLRawSize) \
    X(VXLRowidToChar) \
    X(VXLServerAttach) \
    X(VXLServerDetach) \
    X(VXLServerRelease) \
    X(VXLServerRelease2) \
    X(VXLSessionBegin) \
    X(VXLSessionEnd) \
    X(VXLSessionGet) \
    X(VXLSessionPoolCreate) \
    X(VXLSessionPoolDestroy) \
    X(VXLSessionRelease) \
    X(VXLShardingKeyColumnAdd) \
    X(VXLStmtExecute) \
    X(VXLStmtFetch2) \
    X(VXLStmtGetBindInfo) \
    X(VXLStmtGetNextResult) \
    X(VXLStmtPrepare2) \
    X(VXLStmtRelease) \
    X(VXLStringAssignText) \
    X(VXLStringPtr) \
    X(VXLStringResize) \
    X(VXLStringSize) \
    X(VXLSubscriptionRegister) \
    X(VXLSubscriptionUnRegister) \
    X(VXLTableDelete) \
    X(VXLTableExists) \
    X(VXLTableFirst) \
    X(VXLTableLast) \
    X(VXLTableNext) \
    X(VXLTablePrev) \
    X(VXLTableSize) \
    X(VXLThreadKeyDestroy) \
    X(VXLThreadKeyGet) \
    X(VXLThreadKeyInit) \
    X(VXLThreadKeySet) \
    X(VXLThreadProcessInit) \
    X(VXLTransCommit) \
    X(VXLTransDetach) \
    X(VXLTransForget) \
    X(VXLTransPrepare) \
    X(VXLTransRollback) \
    X(VXLTransStart) \
    X(VXLTypeByName)

// one function-address slot: empty until the function is first needed
template <typename Fn>
struct zelVxlSlot {
    const char *name;
    std::atomic<Fn> address;
};

struct zelVxlSymbolTable {
#define ZEL_VXL_DECLARE_SLOT(name) zelVxlSlot<decltype(&::name)> name;
    ZEL_VXL_FUNCTIONS(ZEL_VXL_DECLARE_SLOT)
#undef ZEL_VXL_DECLARE_SLOT
};

extern zelVxlSymbolTable zelVxlSymbols;

// Looks a VXL function up by name in the loaded library (null: not there).
void *zelLibrary_lookup(const char *name);

// Fills an empty slot by looking its name up; ZEL-1049 when it is missing.
template <typename Fn>
int zelLibrary_bind(zelVxlSlot<Fn> &slot, Fn *fn, zelErrorContext *error)
{
    *fn = slot.address.load(std::memory_order_acquire);
    if (*fn)
        return 0;
    *fn = reinterpret_cast<Fn>(zelLibrary_lookup(slot.name));
    if (!*fn)
        return zelError_set(error, "get symbol", ZEL_ERR_LOAD_SYMBOL,
                slot.name);
    slot.address.store(*fn, std::memory_order_release);
    return 0;
}

// Finds, loads and validates the client library unless it is loaded.
int zelLibrary_load(const zelContextCreateParams *params,
        zelErrorContext *error);

// Checks a freshly loaded library and fills the client version.
int zelLibrary_validate(zelVersionInfo *versionInfo, zelErrorContext *error);

// The client version found by validation.
const zelVersionInfo *zelLibrary_getClientVersion();

#endif // ZEL_LIBRARY_H
