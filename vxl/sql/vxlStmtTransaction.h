// vxlStmtTransaction.h - COMMIT [WORK] and ROLLBACK [WORK] as statements:
// they end the session's active transaction through its work, as the
// transaction calls do (ROLLBACK TO a savepoint goes to the engine).
#ifndef VXL_STMT_TRANSACTION_H
#define VXL_STMT_TRANSACTION_H

#include <cstdint>
#include <string_view>

class VxlCall;

// True for a statement text that only commits or rolls back the session's
// own transaction (a global transaction attached leaves it to the engine).
bool vxlStmtTransaction_takes(VxlCall &call, uint16_t type, std::string_view sql);

// Commits or rolls back the session's own work.
int vxlStmtTransaction_run(VxlCall &call, uint16_t type);

#endif // VXL_STMT_TRANSACTION_H
