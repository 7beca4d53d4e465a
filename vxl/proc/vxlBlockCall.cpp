// vxlBlockCall.cpp - calls of stored routines: arguments into the
// routine's parameters, OUT and IN OUT parameters back into the caller's
// variables and binds, a function's value.
#include "vxlBlockErrors.h"
#include "vxlBlockRun.h"
#include "vxlCall.h"
#include "vxlSessionCore.h"
#include "vxlStmt.h"
#include "vxlWork.h"

namespace {

// Routines calling routines (also through SQL that calls a function)
// stop here rather than at the end of the stack. A call runs on one
// thread, so the thread counts the routines running.
constexpr uint32_t MAX_DEPTH = 50;
thread_local uint32_t depth = 0;

class Nested {
public:
    Nested() { depth++; }
    ~Nested() { depth--; }
    Nested(const Nested &) = delete;
    Nested &operator=(const Nested &) = delete;
};

// A routine runs with its owner's rights: the engine's authorizer checks
// its statements for the owner (vxlNames.h), until it returns.
class OwnersRights {
public:
    OwnersRights(VxlWork &work, const std::string &owner) : work_(work), saved_(work.rightsOf)
    {
        if (!owner.empty())
            work_.rightsOf = owner;
    }
    ~OwnersRights() { work_.rightsOf = saved_; }
    OwnersRights(const OwnersRights &) = delete;
    OwnersRights &operator=(const OwnersRights &) = delete;

private:
    VxlWork &work_;
    std::string saved_;
};

} // namespace

int VxlBlockRun::runRoutine(VxlCall &call, VXLStmt &stmt, const VxlBlockRoutine &routine,
                            std::vector<VxlBlockValue> &args, VxlBlockValue *returned)
{
    if (depth >= MAX_DEPTH)
        return vxlError_set(call.error(), VXL_ERR_NESTING, MAX_DEPTH);
    Nested nested;
    OwnersRights rights(call.session().activeWork(), routine.owner);
    if (args.size() > routine.params.size())
        return vxlError_set(call.error(), VXL_ERR_ARGUMENTS, routine.name.c_str());
    VxlBlockEngines engines; // the routine's tree is its own
    VxlBlockRun run(call, stmt, routine.program, 0, engines);
    for (size_t i = 0; i < routine.params.size(); i++) {
        const VxlBlockRoutine::Param &param = routine.params[i];
        VxlBlockVar &var = run.vars_[param.slot];
        var.type = param.type;
        VxlBlockValue value;
        if (i < args.size()) {
            if (param.mode != VxlBlockRoutine::Param::Mode::out)
                value = args[i];
        } else if (param.hasDefault) {
            if (run.eval(param.defaultValue, value) != VXL_SUCCESS)
                return VXL_ERROR;
        } else {
            return vxlError_set(call.error(), VXL_ERR_ARGUMENTS, routine.name.c_str());
        }
        if (param.type.typed &&
            vxlBlockValue_convert(call.error(), param.type.column, value) != VXL_SUCCESS)
            return VXL_ERROR;
        var.value = std::move(value);
    }
    if (run.execute() != VXL_SUCCESS)
        return VXL_ERROR;
    for (size_t i = 0; i < args.size(); i++)
        args[i] = run.vars_[routine.params[i].slot].value;
    if (!returned)
        return VXL_SUCCESS;
    if (!run.returned_)
        return vxlError_set(call.error(), VXL_ERR_NO_RETURN);
    *returned = std::move(*run.returned_);
    if (routine.returnType.typed)
        return vxlBlockValue_convert(call.error(), routine.returnType.column, *returned);
    return VXL_SUCCESS;
}

int VxlBlockRun::callRoutine(const VxlBlockRoutine &routine, const VxlBlockStmt &s)
{
    std::vector<VxlBlockValue> args(s.exprs.size());
    for (size_t i = 0; i < s.exprs.size(); i++) {
        bool out = i < routine.params.size() &&
                   routine.params[i].mode != VxlBlockRoutine::Param::Mode::in;
        if (out && s.exprs[i].simple != VxlBlockSql::Simple::ref)
            return vxlError_set(error(), VXL_ERR_ARGUMENTS, routine.name.c_str());
        if (eval(s.exprs[i], args[i]) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    if (runRoutine(call_, stmt_, routine, args, nullptr) != VXL_SUCCESS)
        return VXL_ERROR;
    for (size_t i = 0; i < args.size() && i < routine.params.size(); i++)
        if (routine.params[i].mode != VxlBlockRoutine::Param::Mode::in &&
            assign(s.exprs[i].refs[0], std::move(args[i])) != VXL_SUCCESS)
            return VXL_ERROR;
    return VXL_SUCCESS;
}

int vxlBlockRun_function(VxlCall &call, const VxlBlockRoutine &routine,
                         const std::vector<VxlBlockValue> &args, VxlBlockValue &returned)
{
    // The function runs as a block of a statement of its own: it has no
    // binds, and its implicit results go with it.
    VXLStmt frame{};
    const VXLError *error = vxlHandle_as<VXLError>(call.error());
    frame.env = error ? error->env : nullptr;
    frame.entry = std::make_shared<VxlStmtEntry>();
    std::vector<VxlBlockValue> values = args;
    return VxlBlockRun::runRoutine(call, frame, routine, values, &returned);
}
