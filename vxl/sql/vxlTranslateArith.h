// vxlTranslateArith.h - the translator's passes over `*` and `/`, and over
// `+` and `-`: a / b becomes vxl_div(a, b) (vxlSqlArith.h), the database's
// division, and the products and quotients are kept as operands of whatever
// follows; a chain of sums and differences of numbers with a literal of a
// fraction or an exponent becomes vxl_add and vxl_sub, the database's exact
// sums. Such literals, operands of those, are written as decimal text, so
// that they are numbers and not the engine's doubles.
#ifndef VXL_TRANSLATE_ARITH_H
#define VXL_TRANSLATE_ARITH_H

#include "vxlTranslate.h"

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// One operand as the translator finds it: its first and last token
// (npos when there is none) and whether it is written as a time.
struct VxlArithOperand {
    size_t first, last;
    bool time;
};

// What the pass writes, in the translator's rewriting of operators: text
// put before a token, operators written as ",", the count of ")" put after
// a token; each term (a chain of `*` and `/`), by its first token to
// its last and by its last to its first, so that operators of lower
// precedence take the whole term as their operand (a sum, by its last
// token to its first); and the number literals written as decimal text.
struct VxlArithRewrite {
    std::map<size_t, std::string> &opens;
    std::set<size_t> &operators;
    std::map<size_t, size_t> &closes;
    std::map<size_t, size_t> &termEnds;
    std::map<size_t, size_t> &termStarts;
    std::set<size_t> &decimals;
};

// A statement's tokens as the passes read them: operandTo(i) is the
// primary ending at token i (or a term found before), operandFrom(i) the
// one starting there; next and previous skip white space and comments.
struct VxlArithTokens {
    std::string_view sql;
    const std::vector<VxlSqlToken> &tokens;
    std::function<VxlArithOperand(size_t)> operandTo, operandFrom;
    std::function<size_t(size_t)> next, previous;
};

// Finds the products and quotients of a statement's tokens, left to right. A division of or by a time is
// left alone (the rules of times decide it).
void vxlTranslateArith_terms(const VxlArithTokens &in, VxlArithRewrite out);

// Finds the sums and differences of numbers after the terms and the sums
// of times (whose operators `out.operators` holds already).
void vxlTranslateArith_sums(const VxlArithTokens &in, VxlArithRewrite out);

#endif // VXL_TRANSLATE_ARITH_H
