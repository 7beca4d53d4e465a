// vxlTranslateLob.h - the translator's pass over LOB columns. A CLOB,
// NCLOB or BLOB column read in an expression, or in the select list of
// anything but a plain query (a CREATE TABLE ... AS SELECT, an INSERT ...
// SELECT, a subquery, a union, DISTINCT, RETURNING), is read through
// vxl_lob_text(...) or vxl_lob_bytes(...) (vxlLobChunks.h), so that a value
// kept in chunks is seen whole rather than as the header its row holds,
// and LENGTH(column) becomes vxl_lob_length(column, character), which
// reads only the header. A column that is a plain item of a query's own
// select list stays as it is: it is fetched as a locator that reads the
// header only. Targets (INSERT's column list, UPDATE's SET) stay too.
#ifndef VXL_TRANSLATE_LOB_H
#define VXL_TRANSLATE_LOB_H

#include "vxlTranslate.h"

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class VxlStatementColumns;

// How the pass reads the translator's tokens (as vxlTranslate.cpp does).
struct VxlLobTokens {
    std::function<size_t(size_t)> next, previous;
    std::function<bool(size_t, const char *)> isWord;
    std::function<bool(size_t, char)> isSymbol;
    std::function<std::string(size_t)> nameAt;
    std::function<size_t(size_t, int)> matching;
};

// What the pass writes: text put before a token, the count of ")" put
// after one, and tokens written as other text.
struct VxlLobRewrite {
    std::map<size_t, std::string> &opens;
    std::map<size_t, size_t> &closes;
    std::map<size_t, std::string> &renamed;
};

// Finds the LOB columns of a statement's tokens and wraps them. `top` is
// the SELECT of a query's own select list (npos for none), `skipped`
// tokens the translation drops. True when it found a LOB column (the
// translation then depends on the column types).
bool vxlTranslateLob_reads(const std::vector<VxlSqlToken> &tokens, const VxlLobTokens &at,
                           const VxlStatementColumns &columns, size_t top,
                           const std::set<size_t> &skipped, VxlLobRewrite out);

// The name of a call the statement writes to vxl_lob_text or vxl_lob_bytes
// itself, else empty: they read any value's chunks by its header, so only
// the translation may write them (a header written as a literal would reach
// another user's value).
std::string vxlTranslateLob_ownCall(const std::vector<VxlSqlToken> &tokens,
                                    const VxlLobTokens &at);

#endif // VXL_TRANSLATE_LOB_H
