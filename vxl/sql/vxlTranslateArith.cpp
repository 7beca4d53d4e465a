// vxlTranslateArith.cpp - `a / b` as the database divides: vxl_div(a, b).
// `*` stays the engine's, but joins the term, so that `a * b / c` divides
// the product and `x + a / b` adds the quotient. Sums with a literal of a
// fraction or an exponent (`0.1 + 0.2`) as the database adds: vxl_add and
// vxl_sub, for the whole chain of `+` and `-` it stands in, left to right.
#include "vxlTranslateArith.h"

namespace {

bool symbolAt(std::string_view sql, const std::vector<VxlSqlToken> &tokens, size_t i, char c)
{
    return i < tokens.size() && tokens[i].kind == VxlSqlTokenKind::symbol &&
           tokens[i].end == tokens[i].start + 1 && sql[tokens[i].start] == c;
}

constexpr size_t none = static_cast<size_t>(-1);

// A number literal that the engine would hold as a double.
bool fractionLiteral(std::string_view sql, const std::vector<VxlSqlToken> &tokens, size_t i)
{
    if (i >= tokens.size() || tokens[i].kind != VxlSqlTokenKind::number)
        return false;
    std::string_view text = sql.substr(tokens[i].start, tokens[i].end - tokens[i].start);
    return text.find_first_of(".eE") != std::string_view::npos;
}

bool signAt(std::string_view sql, const std::vector<VxlSqlToken> &tokens, size_t i)
{
    return symbolAt(sql, tokens, i, '-') || symbolAt(sql, tokens, i, '+');
}

// The literal an operand is, if it is one (with a sign of its own or
// none); none otherwise.
size_t literalOf(std::string_view sql, const std::vector<VxlSqlToken> &tokens, const VxlArithOperand &o,
                 const std::function<size_t(size_t)> &next)
{
    size_t at = signAt(sql, tokens, o.first) ? next(o.first + 1) : o.first;
    return at == o.last && fractionLiteral(sql, tokens, at) ? at : none;
}

} // namespace

void vxlTranslateArith_terms(const VxlArithTokens &in, VxlArithRewrite out)
{
    const auto &[sql, tokens, operandTo, operandFrom, next, previous] = in;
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
            for (size_t literal : {literalOf(sql, tokens, left, next), literalOf(sql, tokens, right, next)})
                if (literal != none)
                    out.decimals.insert(literal);
            out.opens[left.first] = "vxl_div(" + out.opens[left.first];
            out.operators.insert(i);
            out.closes[right.last]++;
        }
        out.termEnds[right.last] = left.first;
        out.termStarts[left.first] = right.last;
    }
}

void vxlTranslateArith_sums(const VxlArithTokens &in, VxlArithRewrite out)
{
    const auto &[sql, tokens, operandTo, operandFrom, next, previous] = in;
    // The binary `+` and `-` of numbers, with their operands, and the
    // chains they form: an operator whose left operand is the right one
    // of the operator before it continues that one's chain.
    struct Sum {
        size_t at;
        VxlArithOperand left, right;
        size_t chain;
    };
    std::vector<Sum> sums;
    std::vector<bool> literalInChain;
    for (size_t i = 0; i < tokens.size(); i++) {
        if (!signAt(sql, tokens, i) || out.operators.count(i))
            continue;
        VxlArithOperand left = operandTo(previous(i));
        size_t start = next(i + 1);
        VxlArithOperand right = operandFrom(signAt(sql, tokens, start) ? next(start + 1) : start);
        if (left.first == none || right.first == none || left.time || right.time)
            continue;
        if (signAt(sql, tokens, start))
            right.first = start;
        bool continues = !sums.empty() && sums.back().right.first == left.first;
        size_t chain = continues ? sums.back().chain : literalInChain.size();
        if (!continues)
            literalInChain.push_back(false);
        literalInChain[chain] = literalInChain[chain] || literalOf(sql, tokens, left, next) != none ||
                                literalOf(sql, tokens, right, next) != none;
        sums.push_back({i, left, right, chain});
    }
    for (const Sum &sum : sums) {
        if (!literalInChain[sum.chain])
            continue;
        for (const VxlArithOperand &operand : {sum.left, sum.right})
            if (size_t literal = literalOf(sql, tokens, operand, next); literal != none)
                out.decimals.insert(literal);
        // The left operand: the chain so far, or one with a sign of its own.
        VxlArithOperand left = operandTo(previous(sum.at));
        if (size_t sign = previous(left.first);
            signAt(sql, tokens, sign) && operandTo(previous(sign)).first == none)
            left.first = sign;
        bool minus = symbolAt(sql, tokens, sum.at, '-');
        out.opens[left.first] = (minus ? "vxl_sub(" : "vxl_add(") + out.opens[left.first];
        out.operators.insert(sum.at);
        out.closes[sum.right.last]++;
        out.termEnds[sum.right.last] = left.first;
    }
}
