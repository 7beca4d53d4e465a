// vxlBlock.cpp - executing a procedural block: its tree is parsed at the
// first execute of its cache entry, then run once per iteration.
#include "vxlBlock.h"

#include "vxlBlockParser.h"
#include "vxlNames.h"
#include "vxlObjectConstructor.h"
#include "vxlBlockRoutines.h"
#include "vxlBlockRun.h"
#include "vxlCall.h"
#include "vxlEngine.h"
#include "vxlStmt.h"
#include "vxlStmtErrors.h"
#include "vxlTranslateColumns.h"
#include "vxlWork.h"
#include "vxlSessionCore.h"

namespace {

// A block that fails leaves nothing it changed: it runs inside a savepoint
// of the transaction it found, or, when it found none, its failure rolls
// back the transaction it began. What the caller did before stays. A
// COMMIT or ROLLBACK in the block ends the savepoint with the transaction;
// whatever the block changed after it is then the block's alone.
class Atomic {
public:
    Atomic(VxlCall &call, VxlWork &work)
        : work_(work), inside_(vxlWork_inTransaction(work)), mark_(vxlChangeCapture_mark(work))
    {
        status_ = inside_ ? vxlEngine_run(call, work, "SAVEPOINT zkv$block") : VXL_SUCCESS;
    }
    int status() const { return status_; }

    // Keeps or undoes what the block changed. Runs after the block's
    // statements are gone, and records no error of its own.
    void end(bool succeeded)
    {
        if (inside_) {
            int32_t failure = succeeded ? 0 : run("ROLLBACK TO zkv$block");
            if (!succeeded && failure == 0) // notifications forget what was undone
                vxlChangeCapture_undo(work_, mark_);
            if (failure != VXL_ERR_NO_SAVEPOINT) { // else the block ended the transaction
                run("RELEASE zkv$block");
                return;
            }
        }
        if (!succeeded && vxlWork_inTransaction(work_))
            vxlWork_rollback(work_);
    }

private:
    static constexpr int32_t VXL_ERR_NO_SAVEPOINT = 1086;

    // The database's error number of the statement's failure, 0 for none.
    int32_t run(std::string_view sql)
    {
        VxlStatement statement(work_, nullptr, nullptr, sql);
        statement.run();
        return statement.failure();
    }

    VxlWork &work_;
    const bool inside_;
    const VxlCaptureMark mark_;
    int status_ = VXL_SUCCESS;
};

} // namespace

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
    // Its SQL resolves names for the session's schema and privileges of
    // the moment: a change of either parses it anew.
    // So does a table whose column types its SQL was translated with,
    // re-created with other types.
    VxlWork &work = call.session().activeWork();
    if (vxlObjectConstructor_ensure(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    if (entry.block && (!vxlNames_sameKey(call, entry.namesKey) ||
                        vxlTranslateColumns_changed(call, work, entry.block->columnSignature,
                                                    entry.block->schemaVersion)))
        entry.block.reset();
    if (!entry.block) {
        auto program = std::make_shared<VxlBlockProgram>();
        uint32_t offset = 0;
        VxlNameScope names;
        if (vxlNames_sessionScope(call, names) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlColumnReader columns = vxlTranslateColumns_engineReader(call, work);
        if (vxlBlockParser_parse(call.error(), entry.sql, entry.text, *program, &offset, &names,
                                 &columns) != VXL_SUCCESS) {
            stmt.parseOffset = static_cast<uint16_t>(offset);
            return VXL_ERROR;
        }
        vxlTranslateColumns_noteVersion(call, work, program->columnSignature, program->schemaVersion);
        entry.block = std::move(program);
        entry.namesKey = vxlNames_sessionKey(call);
    }
    if (mode & (VXL_EXEC_DESCRIBE_ONLY | VXL_EXEC_PARSE_ONLY))
        return VXL_SUCCESS;
    // With batch errors a failed iteration is recorded (undone, as any
    // failed block) and the next one runs, unless the call was stopped.
    bool batch = mode & VXL_EXEC_BATCH_ERRORS;
    auto *errors = vxlHandle_as<VXLError>(call.error());
    if (batch)
        vxlError_clearBatch(errors);
    // The tree stays alive for the run even if the entry is dropped meanwhile.
    std::shared_ptr<const VxlBlockProgram> program = entry.block;
    auto engines = std::make_unique<VxlBlockEngines>(); // shared by the iterations
    for (uint32_t i = rowOffset; i < rowOffset + iterations; i++) {
        Atomic atomic(call, work);
        if (atomic.status() != VXL_SUCCESS)
            return VXL_ERROR;
        bool succeeded = VxlBlockRun(call, stmt, *program, i, *engines).execute() == VXL_SUCCESS;
        if (!succeeded)
            engines.reset(); // no statement of the block is in progress while it is undone
        atomic.end(succeeded);
        if (succeeded)
            continue;
        if (!batch || call.stopped() ||
            vxlError_addBatch(errors, errors->errors, i) != VXL_SUCCESS)
            return VXL_ERROR;
        engines = std::make_unique<VxlBlockEngines>();
    }
    if (mode & VXL_EXEC_COMMIT_ON_SUCCESS) {
        if (vxlWork_inTransaction(work) && vxlWork_commit(call, work) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    if (batch && !errors->batch.empty()) {
        stmt.batchErrors = static_cast<uint32_t>(errors->batch.size());
        vxlError_set(call.error(), VXL_ERR_ARRAY_DML);
        return VXL_SUCCESS_WITH_INFO;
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
