// vxlBlockBuiltins.cpp - the procedures every block can call:
//   RAISE_APPLICATION_ERROR(number, text)   fails with ZKV-<-number>: text
//   VXL_OUTPUT.ENABLE([bytes]), DISABLE     output lines of the session
//   VXL_OUTPUT.PUT_LINE(text), PUT(text), NEW_LINE
//   VXL_OUTPUT.GET_LINE(line OUT, status OUT)  the next line, status 1 at the end
//   VXL_UTIL.SLEEP(seconds)                 waits, stopped like any wait of the call
//   VXL_RESULTS.RETURN_RESULT(cursor)       an open cursor variable becomes an implicit result
#include "vxlBlockErrors.h"
#include "vxlBlockRun.h"
#include "vxlCall.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

// Bytes allowed when ENABLE is called without an argument.
constexpr size_t DEFAULT_OUTPUT_LIMIT = 20000;
// The most ENABLE grants, and what a null argument asks for.
constexpr size_t MAX_OUTPUT_LIMIT = 1000000;

// One call's arguments, evaluated on demand: each use of value() runs the expression again. It
// holds only references and does not check indexes, so a procedure tests count() before it asks
// for an argument.
struct Args {
    VxlBlockRun &run;
    const VxlBlockStmt &s;

    size_t count() const { return s.exprs.size(); }
    int value(size_t i, VxlBlockValue &out) const { return run.eval(s.exprs[i], out); }
    // Converts the argument as a NUMBER first, so text holding a number is taken too, and refuses
    // null. Values not held as integers reach the double through their text.
    int number(size_t i, double &out) const
    {
        VxlBlockValue v;
        if (value(i, v) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlColumnType type;
        vxlSqlType_fromVarenta("NUMBER", type);
        if (vxlBlockValue_convert(run.error(), type, v) != VXL_SUCCESS)
            return VXL_ERROR;
        if (v.isNull())
            return vxlError_set(run.error(), VXL_ERR_VALUE, "a number argument is null");
        out = v.kind == VxlBlockValue::Kind::integer ? static_cast<double>(v.integer)
                                                     : std::strtod(vxlBlockValue_text(v).c_str(), nullptr);
        return VXL_SUCCESS;
    }
    // The variable or bind an OUT argument names.
    const VxlBlockRef *target(size_t i) const
    {
        const VxlBlockSql &arg = s.exprs[i];
        // Null for a literal or a larger expression, which has no place to store a result; callers
        // report that as wrong arguments.
        return arg.simple == VxlBlockSql::Simple::ref ? &arg.refs[0] : nullptr;
    }
};

// Returns an error in either case: the block's own, or one about its arguments. A third argument
// is accepted but not evaluated.
int raiseApplicationError(const Args &a)
{
    if (a.count() < 2 || a.count() > 3)
        return vxlError_set(a.run.error(), VXL_ERR_ARGUMENTS, "RAISE_APPLICATION_ERROR");
    double number = 0;
    VxlBlockValue text;
    if (a.number(0, number) != VXL_SUCCESS || a.value(1, text) != VXL_SUCCESS)
        return VXL_ERROR;
    // Both ends are allowed, -20000 and -20999; a fraction such as -20500.5 is refused.
    if (number > -20000 || number < -20999 || number != std::floor(number))
        return vxlError_set(a.run.error(), VXL_ERR_APPLICATION_NUMBER, static_cast<long long>(number));
    // The sign is dropped, so -20001 is recorded as 20001. The text goes in through "%s" so that a
    // percent sign in it is not read as a format.
    return vxlError_set(a.run.error(), static_cast<int32_t>(-number), "%s",
                        vxlBlockValue_text(text).c_str());
}

// Turns output on or changes its limit; lines already buffered stay.
int outputEnable(const Args &a)
{
    VxlBlockSession &session = a.run.session();
    double limit = DEFAULT_OUTPUT_LIMIT;
    if (a.count() > 1)
        return vxlError_set(a.run.error(), VXL_ERR_ARGUMENTS, "VXL_OUTPUT.ENABLE");
    if (a.count() == 1) {
        VxlBlockValue v;
        if (a.value(0, v) != VXL_SUCCESS)
            return VXL_ERROR;
        limit = v.isNull() ? MAX_OUTPUT_LIMIT : 0;
        if (!v.isNull() && a.number(0, limit) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    session.outputEnabled = true;
    // An argument of 500 becomes 2000, and 5000000 becomes 1000000.
    session.outputLimit = static_cast<size_t>(std::clamp<double>(limit, 2000, MAX_OUTPUT_LIMIT));
    return VXL_SUCCESS;
}

// Resets the whole record, so unread lines and an unfinished one are dropped, and PUT stores
// nothing until the next ENABLE.
int outputDisable(const Args &a)
{
    VxlBlockSession &session = a.run.session();
    session = VxlBlockSession{};
    return VXL_SUCCESS;
}

// PUT and PUT_LINE: text to the line being written; NEW_LINE ends it.
int outputPut(const Args &a, bool endLine, size_t arguments)
{
    VxlBlockSession &session = a.run.session();
    if (a.count() != arguments)
        return vxlError_set(a.run.error(), VXL_ERR_ARGUMENTS, "VXL_OUTPUT");
    VxlBlockValue v;
    // Evaluated even while output is off, so an argument that fails does so either way.
    if (arguments && a.value(0, v) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!session.outputEnabled)
        return VXL_SUCCESS;
    std::string text = vxlBlockValue_text(v);
    // Tested before anything changes, so a refused text leaves the buffer as it was. With 1990 of
    // 2000 bytes used, 10 more fit and 11 fail.
    if (session.outputBytes + text.size() > session.outputLimit)
        return vxlError_set(a.run.error(), VXL_ERR_OUTPUT_OVERFLOW, session.outputLimit);
    session.outputBytes += text.size();
    session.partial += text;
    if (endLine) {
        session.lines.push_back(std::move(session.partial));
        // A moved-from string has no guaranteed content; clearing it makes the next line start
        // empty.
        session.partial.clear();
    }
    return VXL_SUCCESS;
}

// Hands out the oldest finished line and removes it. Text from PUT is not seen until a line end
// moves it into lines.
int outputGetLine(const Args &a)
{
    const VxlBlockRef *line = a.count() == 2 ? a.target(0) : nullptr;
    const VxlBlockRef *status = a.count() == 2 ? a.target(1) : nullptr;
    if (!line || !status)
        return vxlError_set(a.run.error(), VXL_ERR_ARGUMENTS, "VXL_OUTPUT.GET_LINE");
    VxlBlockSession &session = a.run.session();
    // With nothing left, the line becomes null and the status 1; no error is raised.
    if (session.lines.empty())
        return a.run.assign(*line, VxlBlockValue{}) != VXL_SUCCESS
                   ? VXL_ERROR
                   : a.run.assign(*status, VxlBlockValue::ofInteger(1));
    std::string text = std::move(session.lines.front());
    session.lines.pop_front();
    // Reading a line makes room for further output; the min keeps the unsigned count from wrapping
    // below zero.
    session.outputBytes -= std::min(session.outputBytes, text.size());
    if (a.run.assign(*line, VxlBlockValue::ofText(std::move(text))) != VXL_SUCCESS)
        return VXL_ERROR;
    return a.run.assign(*status, VxlBlockValue::ofInteger(0));
}

int sleepFor(const Args &a)
{
    double seconds = 0;
    if (a.count() != 1)
        return vxlError_set(a.run.error(), VXL_ERR_ARGUMENTS, "VXL_UTIL.SLEEP");
    if (a.number(0, seconds) != VXL_SUCCESS)
        return VXL_ERROR;
    // The bound also keeps the milliseconds within 32 bits: 3600 seconds are 3600000.
    if (seconds < 0 || seconds > 3600)
        return vxlError_set(a.run.error(), VXL_ERR_VALUE, "a sleep takes 0 to 3600 seconds");
    // Rounded to the nearest millisecond, so 0.25 waits 250 and 0.0004 waits 0.
    return a.run.call().pause(static_cast<uint32_t>(std::llround(seconds * 1000)));
}

// Checks only that the argument is a reference; the run's returnResult refuses anything but an
// open cursor variable, then moves the cursor to the statement's results and leaves the variable
// closed.
int returnResult(const Args &a)
{
    const VxlBlockRef *cursor = a.count() == 1 ? a.target(0) : nullptr;
    if (!cursor)
        return vxlError_set(a.run.error(), VXL_ERR_ARGUMENTS, "VXL_RESULTS.RETURN_RESULT");
    return a.run.returnResult(*cursor);
}

} // namespace

// An unknown name returns VXL_ERROR with found false and no error recorded, so the caller must
// look at found before the status.
int vxlBlockBuiltin_call(VxlBlockRun &run, const VxlBlockStmt &s, bool &found)
{
    using Procedure = std::function<int(const Args &)>;
    // Built once, at the first call. The lookup is exact, so the statement's name must already be
    // in upper case.
    static const std::map<std::string, Procedure, std::less<>> procedures = {
        {"RAISE_APPLICATION_ERROR", raiseApplicationError},
        {"VXL_OUTPUT.ENABLE", outputEnable},
        {"VXL_OUTPUT.DISABLE", outputDisable},
        {"VXL_OUTPUT.PUT_LINE", [](const Args &a) { return outputPut(a, true, 1); }},
        {"VXL_OUTPUT.PUT", [](const Args &a) { return outputPut(a, false, 1); }},
        {"VXL_OUTPUT.NEW_LINE", [](const Args &a) { return outputPut(a, true, 0); }},
        {"VXL_OUTPUT.GET_LINE", outputGetLine},
        {"VXL_UTIL.SLEEP", sleepFor},
        {"VXL_RESULTS.RETURN_RESULT", returnResult},
    };
    auto procedure = procedures.find(s.name);
    found = procedure != procedures.end();
    return found ? procedure->second(Args{run, s}) : VXL_ERROR;
}
