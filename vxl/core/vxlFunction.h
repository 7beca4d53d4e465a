// vxlFunction.h - the calls that reach the database, by name: test controls
// refuse, delay and count them, and the call framework enters them.
#ifndef VXL_FUNCTION_H
#define VXL_FUNCTION_H

#include <cstddef>
#include <cstdint>

enum class VxlFunction : uint8_t {
    serverAttach,
    serverDetach,
    serverRelease,
    sessionBegin,
    sessionEnd,
    sessionGet,
    sessionRelease,
    sessionPoolCreate,
    sessionPoolDestroy,
    passwordChange,
    ping,
    transStart,
    transDetach,
    transPrepare,
    transCommit,
    transRollback,
    transForget,
    transRecover,
    dbStartup,
    dbShutdown,
    stmtExecute,
    attrSet,
    databaseCreate,
    databaseUserCreate,
    stmtPrepare,
    stmtRelease,
    stmtFetch,
    lobCreateTemporary,
    lobFreeTemporary,
    lobRead,
    lobWrite,
    lobTrim,
    lobGetLength,
    lobOpen,
    lobClose,
    describeAny,
    typeByName,
    aqEnq,
    aqDeq,
    aqEnqArray,
    aqDeqArray,
    subscriptionRegister,
    kivoCollCreate,
    kivoCollOpen,
    kivoCollList,
    kivoCollDrop,
    kivoCollTruncate,
    kivoFind,
    kivoFindOne,
    kivoDocCount,
    kivoRemove,
    kivoReplOne,
    kivoInsert,
    kivoSave,
    kivoBulkInsert,
    kivoIndexCreate,
    kivoIndexDrop,
    kivoDataGuideGet,
    count
};

inline constexpr size_t VXL_FUNCTION_COUNT = static_cast<size_t>(VxlFunction::count);

// The public name of a function ("VXLPing").
const char *vxlFunction_name(VxlFunction function);

// The function of a public name, ignoring case; false when none has it.
bool vxlFunction_byName(const char *name, size_t length, VxlFunction &function);

#endif // VXL_FUNCTION_H
