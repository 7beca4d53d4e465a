// vxlSessionSql.cpp - SQL text on a session.
#include "vxlSessionSql.h"

#include "vxlCall.h"
#include "vxlSessionCore.h"
#include "vxlUserStatement.h"
#include "vxlWork.h"

#include <sqlite3.h>

namespace {

// Runs one prepared statement, collecting its rows.
int step(VxlCall &call, VxlWork &work, sqlite3_stmt *stmt, VxlRows *rows)
{
    if (!sqlite3_stmt_readonly(stmt) && vxlWork_beginWrite(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    if (rows)
        rows->clear();
    int status;
    while ((status = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!rows)
            continue;
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); i++) {
            const unsigned char *text = sqlite3_column_text(stmt, i);
            row.emplace_back(text ? reinterpret_cast<const char *>(text) : "");
        }
        rows->push_back(std::move(row));
    }
    return status == SQLITE_DONE ? VXL_SUCCESS : vxlWork_error(call, work);
}

} // namespace

int vxlSql_execute(VXLSvcCtx *svc, VXLError *error, const std::string &sql, VxlRows *rows)
{
    VxlCall call(VxlFunction::stmtExecute, error);
    if (call.enter(svc) != VXL_SUCCESS)
        return VXL_ERROR;
    if (vxlUserStatement_is(sql))
        return vxlUserStatement_run(call, sql);
    VxlWork &work = call.session().activeWork();
    const char *next = sql.c_str();
    while (*next) {
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(work.db, next, -1, &stmt, &tail) != SQLITE_OK)
            return vxlWork_error(call, work);
        next = tail;
        if (!stmt)
            continue; // white space or a comment
        int result = step(call, work, stmt, rows);
        sqlite3_finalize(stmt);
        if (result != VXL_SUCCESS)
            return VXL_ERROR;
    }
    return VXL_SUCCESS;
}
