// vxlTranslateArith.cpp - `a / b` as the database divides: vxl_div(a, b).
// `*` stays the engine's, but joins the term, so that `a * b / c` divides
// the product and `x + a / b` adds the quotient.
#include "vxlTranslateArith.h"

namespace {

bool symbolAt(std::string_view sql, const std::vector<VxlSqlToken> &tokens, size_t i, char c)
{
    return i < tokens.size() && tokens[i].kind == VxlSqlTokenKind::symbol &&
           tokens[i].end == tokens[i].start + 1 && sql[tokens[i].start] == c;
}

} // namespace

void vxlTranslateArith_terms(std::string_view sql, const std::vector<VxlSqlToken> &tokens,
                             const std::function<VxlArithOperand(size_t)> &operandTo,
                             const std::function<VxlArithOperand(size_t)> &operandFrom,
                             const std::function<size_t(size_t)> &next,
                             const std::function<size_t(size_t)> &previous,
                             VxlArithRewrite out)
{
    constexpr size_t none = static_cast<size_t>(-1);
    for (size_t i = 0; i < tokens.size(); i++) {
        bool divide = symbolAt(sql, tokens, i, '/');
        if (!divide && !symbolAt(sql, tokens, i, '*'))
            continue;
        VxlArithOperand left = operandTo(previous(i));
        // The divisor may carry a sign of its own: a / -b.
        size_t start = next(i + 1);
        bool signed_ = symbolAt(sql, tokens, start, '-') || symbolAt(sql, tokens, start, '+');
        VxlArithOperand right = operandFrom(signed_ ? next(start + 1) : start);
        if (left.first == none || right.first == none || left.time || right.time)
            continue;
        if (divide) {
            out.opens[left.first] = "vxl_div(" + out.opens[left.first];
            out.operators.insert(i);
            out.closes[right.last]++;
        }
        out.termEnds[right.last] = left.first;
        out.termStarts[left.first] = right.last;
    }
}
