// vxlFunction.cpp - names of the calls that reach the database.
#include "vxlFunction.h"

#include <strings.h>

namespace {

// Indexed by VxlFunction, so the order must follow the enum exactly: ping is 10, and NAMES[10] is
// "VXLPing". Too many names do not compile, but a missing one leaves a null pointer at the end,
// which vxlFunction_byName would compare against.
const char *const NAMES[VXL_FUNCTION_COUNT] = {
    "VXLServerAttach",  "VXLServerDetach",    "VXLServerRelease",      "VXLSessionBegin",
    "VXLSessionEnd",    "VXLSessionGet",      "VXLSessionRelease",     "VXLSessionPoolCreate",
    "VXLSessionPoolDestroy", "VXLPasswordChange", "VXLPing",           "VXLTransStart",
    "VXLTransDetach",   "VXLTransPrepare",    "VXLTransCommit",        "VXLTransRollback",
    "VXLTransForget",   "VXLTransRecover",    "VXLDBStartup",       "VXLDBShutdown",         "VXLStmtExecute",
    "VXLAttrSet",       "VXLDatabaseCreate",  "VXLDatabaseUserCreate", "VXLStmtPrepare2",
    "VXLStmtRelease",   "VXLStmtFetch2",    "VXLLobCreateTemporary", "VXLLobFreeTemporary",
    "VXLLobRead2",      "VXLLobWrite2",     "VXLLobTrim2",        "VXLLobGetLength2",
    "VXLLobOpen",       "VXLLobClose",      "VXLDescribeAny",     "VXLTypeByName",
    "VXLAQEnq",         "VXLAQDeq",         "VXLAQEnqArray",      "VXLAQDeqArray",
    "VXLSubscriptionRegister",
    "VXLKivoCollCreateWithMetadata", "VXLKivoCollOpen", "VXLKivoCollList", "VXLKivoCollDrop",
    "VXLKivoCollTruncate", "VXLKivoFind",   "VXLKivoFindOne",     "VXLKivoDocCount",
    "VXLKivoRemove",    "VXLKivoReplOne",   "VXLKivoInsert",      "VXLKivoSave",
    "VXLKivoBulkInsert", "VXLKivoIndexCreate", "VXLKivoIndexDrop", "VXLKivoDataGuideGet",
};

} // namespace

// The function must be a real call; VxlFunction::count is one past the last name.
const char *vxlFunction_name(VxlFunction function)
{
    return NAMES[static_cast<size_t>(function)];
}

bool vxlFunction_byName(const char *name, size_t length, VxlFunction &function)
{
    for (size_t i = 0; i < VXL_FUNCTION_COUNT; i++) {
        const char *candidate = NAMES[i];
        // strncasecmp looks at `length` characters only, so `name` needs no terminator. The second
        // test rejects mere prefixes: "VXLLobRead" matches the first 10 characters of
        // "VXLLobRead2", but candidate[10] is '2'.
        if (strncasecmp(candidate, name, length) == 0 && candidate[length] == '\0') {
            function = static_cast<VxlFunction>(i);
            return true;
        }
    }
    // `function` is left as the caller had it.
    return false;
}
