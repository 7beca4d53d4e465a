// vxlKivoFilterPath.cpp - reading field paths of document filters.
#include "vxlKivoFilterPath.h"

#include "vxlKivoFilter.h"

namespace {

// Positions beyond this are refused rather than overflowing.
constexpr uint32_t MAX_POSITION = 999999999;

int badPath(VXLError *error, std::string_view field, const char *reason)
{
    // The view need not end in a zero byte, so it is copied before c_str() hands it to the error
    // record.
    std::string text(field);
    return vxlError_set(error, VXL_ERR_KIVO_FIELD_PATH, text.c_str(), reason);
}

bool nameCharacter(char c)
{
    // The cast matters where char is signed: bytes from 0x80 up, such as those of UTF-8 letters,
    // would be negative there and fail the test against 0x20.
    return c != '.' && c != '[' && c != ']' && c != '"' && static_cast<unsigned char>(c) >= 0x20 &&
           c != 0x7f;
}

} // namespace

// Each round of the loop reads one name and the array steps behind it, so "a.b[1]" gives field a,
// field b, position 1. After a failure `steps` may hold the steps read so far.
int vxlKivoPath_parse(VXLError *error, std::string_view field, std::vector<VxlKivoPathStep> &steps)
{
    steps.clear();
    size_t at = 0;
    for (;;) {
        size_t start = at;
        while (at < field.size() && nameCharacter(field[at]))
            at++;
        // Refuses an empty path as well as ".a", "a..b", "a." and a path that starts with "[0]".
        if (at == start)
            return badPath(error, field, "a step needs a field name");
        steps.push_back({VxlKivoPathStep::Kind::field, std::string(field.substr(start, at - start)), 0});
        while (at < field.size() && field[at] == '[') {
            at++;
            VxlKivoPathStep step;
            if (at < field.size() && field[at] == '*') {
                step.kind = VxlKivoPathStep::Kind::every;
                at++;
            } else {
                step.kind = VxlKivoPathStep::Kind::position;
                size_t digits = at;
                uint64_t position = 0;
                // The bound stops the loop one digit past the limit, at 9999999999 at most, which
                // fits 64 bits but not the 32 of a step. Leading zeros count for nothing: [007] is
                // position 7.
                while (at < field.size() && field[at] >= '0' && field[at] <= '9' && position <= MAX_POSITION)
                    position = position * 10 + static_cast<uint64_t>(field[at++] - '0');
                if (at == digits || position > MAX_POSITION)
                    return badPath(error, field, "an array step is [*] or a position of up to 9 digits");
                step.position = static_cast<uint32_t>(position);
            }
            if (at >= field.size() || field[at] != ']')
                return badPath(error, field, "an array step ends with ]");
            at++;
            steps.push_back(std::move(step));
        }
        if (at == field.size())
            return VXL_SUCCESS;
        if (field[at] != '.')
            return badPath(error, field, "a field name holds no '.', '[', ']', '\"' or control character");
        at++;
    }
}

// Writes the steps from `from` up to but not including `to`. A quote in a name is doubled for SQL,
// so the name it's becomes '$."it''s"'. Callers must keep [*] steps out of the range, as they
// would be written like positions.
std::string vxlKivoPath_literal(const std::vector<VxlKivoPathStep> &steps, size_t from, size_t to)
{
    std::string literal = "'$";
    for (size_t i = from; i < steps.size() && i < to; i++) {
        const VxlKivoPathStep &step = steps[i];
        if (step.kind == VxlKivoPathStep::Kind::field) {
            literal += ".\"";
            for (char c : step.name) {
                literal += c;
                if (c == '\'')
                    literal += '\'';
            }
            literal += '"';
        } else {
            literal += '[' + std::to_string(step.position) + ']';
        }
    }
    return literal + '\'';
}

int vxlKivoFilter_jsonPath(VXLError *error, std::string_view field, std::string &literal)
{
    return vxlGuard(error, [&] {
        std::vector<VxlKivoPathStep> steps;
        if (vxlKivoPath_parse(error, field, steps) != VXL_SUCCESS)
            return VXL_ERROR;
        for (const VxlKivoPathStep &step : steps)
            if (step.kind == VxlKivoPathStep::Kind::every)
                return badPath(error, field, "[*] does not lead to one value");
        literal = vxlKivoPath_literal(steps);
        return VXL_SUCCESS;
    });
}

// For a.b[1].c the first entry covers the whole path, and the others the type of what holds each
// later field: '$."a"' for b and '$."a"."b"[1]' for c. Array steps add no entry of their own.
int vxlKivoFilter_indexExpressions(VXLError *error, std::string_view field,
                                   const std::string &document, std::vector<std::string> &indexes)
{
    return vxlGuard(error, [&] {
        indexes.clear();
        std::string literal;
        if (vxlKivoFilter_jsonPath(error, field, literal) != VXL_SUCCESS)
            return VXL_ERROR;
        std::string args = document + ", " + literal;
        indexes.push_back("json_type(" + args + "), json_extract(" + args + ")");
        std::vector<VxlKivoPathStep> steps;
        // The status needs no check, since vxlKivoFilter_jsonPath has just parsed the same path.
        vxlKivoPath_parse(error, field, steps);
        for (size_t i = 1; i < steps.size(); i++)
            if (steps[i].kind == VxlKivoPathStep::Kind::field)
                indexes.push_back("json_type(" + document + ", " + vxlKivoPath_literal(steps, 0, i) + ")");
        return VXL_SUCCESS;
    });
}
