// vxlTranslateArith.h - the translator's pass over `*` and `/`: a / b
// becomes vxl_div(a, b) (vxlSqlArith.h), the database's division, and the
// products and quotients are kept as operands of whatever follows.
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
// a token; and each term (a chain of `*` and `/`), by its first token to
// its last and by its last to its first, so that operators of lower
// precedence take the whole term as their operand.
struct VxlArithRewrite {
    std::map<size_t, std::string> &opens;
    std::set<size_t> &operators;
    std::map<size_t, size_t> &closes;
    std::map<size_t, size_t> &termEnds;
    std::map<size_t, size_t> &termStarts;
};

// Finds the products and quotients of a statement's tokens, left to right.
// operandTo(i) is the primary ending at token i (or a term found before),
// operandFrom(i) the one starting there. A division of or by a time is
// left alone (the rules of times decide it).
void vxlTranslateArith_terms(std::string_view sql, const std::vector<VxlSqlToken> &tokens,
                             const std::function<VxlArithOperand(size_t)> &operandTo,
                             const std::function<VxlArithOperand(size_t)> &operandFrom,
                             const std::function<size_t(size_t)> &next,
                             const std::function<size_t(size_t)> &previous,
                             VxlArithRewrite out);

#endif // VXL_TRANSLATE_ARITH_H
