// vxlStmtDdl.h - DDL commits: a CREATE, DROP, ALTER (but ALTER SESSION and
// ALTER SYSTEM) or TRUNCATE commits the session's pending work before it
// runs and commits itself after; a DDL statement that fails leaves nothing
// of its own but keeps the earlier work committed. A global transaction
// cannot be committed by a statement, so DDL is refused while one is
// attached.
#ifndef VXL_STMT_DDL_H
#define VXL_STMT_DDL_H

#include <cstdint>
#include <string_view>

class VxlCall;

// True for a statement of the kinds above (`type` from its first keyword).
bool vxlStmtDdl_is(uint16_t type, std::string_view sql);

// Before the statement: refuses it in a global transaction, commits what
// the session had pending.
int vxlStmtDdl_before(VxlCall &call);

// After the statement with its `status`: commits it when it succeeded,
// rolls its own changes back when it failed. The status to return.
int vxlStmtDdl_after(VxlCall &call, int status);

#endif // VXL_STMT_DDL_H
