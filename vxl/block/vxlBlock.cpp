// vxlBlock.cpp - executing a procedural block: its tree is parsed at the
// first execute of its cache entry, then run once per iteration.
#include "vxlBlock.h"

#include "vxlBlockParser.h"
#include "vxlBlockRoutines.h"
#include "vxlBlockRun.h"
#include "vxlCall.h"
#include "vxlStmt.h"
#include "vxlStmtErrors.h"
#include "vxlWork.h"
#include "vxlSessionCore.h"

bool vxlBlock_is(uint16_t statementType)
{
    return statementType == VXL_STMT_BEGIN || statementType == VXL_STMT_DECLARE ||
           statementType == VXL_STMT_CALL;
}

int vxlBlock_execute(VxlCall &call, VXLStmt &stmt, uint32_t iterations, uint32_t rowOffset,
                     uint32_t mode)
{
    VxlStmtEntry &entry = *stmt.entry;
    vxlStmt_cache(call).sweep(call);
    stmt.nextResult = stmt.results.size(); // results of earlier executes are gone by
    if (!entry.block) {
        auto program = std::make_shared<VxlBlockProgram>();
        uint32_t offset = 0;
        if (vxlBlockParser_parse(call.error(), entry.sql, entry.text, *program, &offset) !=
            VXL_SUCCESS) {
            stmt.parseOffset = static_cast<uint16_t>(offset);
            return VXL_ERROR;
        }
        entry.block = std::move(program);
    }
    if (mode & (VXL_EXEC_DESCRIBE_ONLY | VXL_EXEC_PARSE_ONLY))
        return VXL_SUCCESS;
    if (mode & VXL_EXEC_BATCH_ERRORS)
        return vxlError_set(call.error(), VXL_ERR_NOT_SUPPORTED_YET, "batch errors of a block");
    // The tree stays alive for the run even if the entry is dropped meanwhile.
    std::shared_ptr<const VxlBlockProgram> program = entry.block;
    VxlBlockEngines engines; // shared by the iterations
    for (uint32_t i = rowOffset; i < rowOffset + iterations; i++) {
        VxlBlockRun run(call, stmt, *program, i, engines);
        if (run.execute() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    if (mode & VXL_EXEC_COMMIT_ON_SUCCESS) {
        VxlWork &work = call.session().activeWork();
        if (vxlWork_inTransaction(work) && vxlWork_commit(call, work) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    return VXL_SUCCESS;
}

bool vxlBlock_isRoutineDdl(const VxlStmtEntry &entry)
{
    uint16_t type = entry.text.type;
    return (type == VXL_STMT_CREATE || type == VXL_STMT_DROP) &&
           vxlBlockRoutines_isDdl(entry.sql);
}

int vxlBlock_executeRoutineDdl(VxlCall &call, VXLStmt &stmt, uint32_t mode)
{
    if (mode & (VXL_EXEC_DESCRIBE_ONLY | VXL_EXEC_PARSE_ONLY))
        return VXL_SUCCESS;
    return vxlBlockRoutines_executeDdl(call, stmt);
}
