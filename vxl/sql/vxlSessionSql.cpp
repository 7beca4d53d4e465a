// vxlSessionSql.cpp - SQL text on a session.
#include "vxlSessionSql.h"

#include "vxlCall.h"
#include "vxlEngine.h"
#include "vxlSessionCore.h"
#include "vxlUserStatement.h"
#include "vxlDirectory.h"
#include "vxlWork.h"

namespace {

// Runs one statement, collecting its rows.
int collect(VxlStatement &statement, VxlRows *rows)
{
    if (rows)
        rows->clear();
    while (statement.row()) {
        if (!rows)
            continue;
        std::vector<std::string> row;
        for (int i = 0; i < statement.columns(); i++) {
            const char *text = statement.text(i);
            row.emplace_back(text ? text : "");
        }
        rows->push_back(std::move(row));
    }
    return statement.status();
}

} // namespace

int vxlSql_execute(VXLSvcCtx *svc, VXLError *error, const std::string &sql, VxlRows *rows)
{
    VxlCall call(VxlFunction::stmtExecute, error);
    if (call.enter(svc) != VXL_SUCCESS)
        return VXL_ERROR;
    if (vxlUserStatement_is(sql))
        return vxlUserStatement_run(call, sql);
    if (vxlDirectory_isStatement(sql))
        return vxlDirectory_run(call, sql);
    VxlWork &work = call.session().activeWork();
    for (size_t at = 0; at < sql.size();) {
        VxlStatement statement(call, work, sql, at);
        if (!statement.empty() && collect(statement, rows) != VXL_SUCCESS)
            return VXL_ERROR;
        if (statement.status() != VXL_SUCCESS)
            return VXL_ERROR;
        at = statement.end();
    }
    return VXL_SUCCESS;
}
