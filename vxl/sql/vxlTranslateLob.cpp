// vxlTranslateLob.cpp - LOB columns read through the functions that see a
// value kept in chunks whole (vxlTranslateLob.h).
#include "vxlTranslateLob.h"

#include "vxlTranslateColumns.h"

#include <strings.h>
#include <utility>

namespace {

using Kind = VxlSqlTokenKind;

// Words after which a name is read as a value (any other word before it
// makes it an alias, a table or a target).
bool valueWord(const VxlLobTokens &at, size_t i)
{
    for (const char *word : {"SELECT", "WHERE", "AND", "OR", "NOT", "ON", "WHEN", "THEN", "ELSE",
                             "BY", "LIKE", "IS", "IN", "BETWEEN", "HAVING", "RETURNING",
                             "RETURN", "DISTINCT", "UNIQUE", "ALL", "ANY", "SOME", "CASE",
                             "ESCAPE", "PRIOR", "EXISTS"})
        if (at.isWord(i, word))
            return true;
    return false;
}

bool nameToken(const std::vector<VxlSqlToken> &tokens, size_t i)
{
    return i < tokens.size() && (tokens[i].kind == Kind::word || tokens[i].kind == Kind::name);
}

// The token the pass starts from: the whole of a query or DML statement,
// the query of CREATE TABLE ... AS; npos for other statements.
size_t scopeStart(const std::vector<VxlSqlToken> &tokens, const VxlLobTokens &at)
{
    size_t first = at.next(0);
    for (const char *word : {"SELECT", "WITH", "INSERT", "UPDATE", "DELETE", "MERGE"})
        if (at.isWord(first, word))
            return first;
    if (!at.isWord(first, "CREATE"))
        return std::string::npos;
    size_t table = at.next(first + 1);
    if (at.isWord(table, "GLOBAL"))
        table = at.next(at.next(table + 1) + 1);
    if (!at.isWord(table, "TABLE"))
        return std::string::npos;
    for (size_t i = table + 1; i < tokens.size(); i++) {
        if (at.isSymbol(i, '('))
            return std::string::npos; // columns of its own
        if (at.isWord(i, "AS"))
            return i;
    }
    return std::string::npos;
}

// The column lists of INSERT (INTO table [alias] (...) and MERGE's INSERT
// (...)): their first and last token.
std::vector<std::pair<size_t, size_t>> insertLists(const std::vector<VxlSqlToken> &tokens,
                                                   const VxlLobTokens &at, size_t from)
{
    std::vector<std::pair<size_t, size_t>> lists;
    for (size_t i = from; i < tokens.size(); i++) {
        if (!at.isWord(i, "INSERT"))
            continue;
        size_t open = at.next(i + 1);
        if (at.isWord(open, "INTO")) {
            open = at.next(at.next(open + 1) + 1); // after the table
            if (nameToken(tokens, open) && !at.isWord(open, "VALUES") &&
                !at.isWord(open, "SELECT") && !at.isWord(open, "WITH") &&
                !at.isWord(open, "DEFAULT"))
                open = at.next(open + 1); // its alias
        }
        size_t close = at.isSymbol(open, '(') ? at.matching(open, 1) : std::string::npos;
        size_t inner = at.next(open + 1);
        if (close != std::string::npos && !at.isWord(inner, "SELECT") && !at.isWord(inner, "WITH"))
            lists.emplace_back(open, close);
    }
    return lists;
}

// A query's own select list, whose plain column items stay locators.
struct TopList {
    size_t select = std::string::npos, end = std::string::npos;
    std::vector<int> depth;

    TopList(const std::vector<VxlSqlToken> &tokens, const VxlLobTokens &at, size_t top)
    {
        depth.resize(tokens.size());
        int d = 0;
        for (size_t i = 0; i < tokens.size(); i++) {
            if (at.isSymbol(i, ')'))
                d--;
            depth[i] = d;
            if (at.isSymbol(i, '('))
                d++;
        }
        if (top == std::string::npos)
            return;
        // DISTINCT and set operators compare the values: no locators then.
        size_t first = at.next(top + 1);
        if (at.isWord(first, "DISTINCT") || at.isWord(first, "UNIQUE"))
            return;
        for (size_t i = top; i < tokens.size(); i++) {
            if (depth[i] != depth[top])
                continue;
            for (const char *word : {"UNION", "INTERSECT", "EXCEPT", "MINUS"})
                if (at.isWord(i, word))
                    return;
            if (end == std::string::npos && (at.isWord(i, "FROM") || at.isWord(i, "INTO")))
                end = i;
        }
        if (end != std::string::npos)
            select = top;
    }

    // Whether the column from token first to last is a whole item.
    bool plainItem(const VxlLobTokens &at, const std::vector<VxlSqlToken> &tokens, size_t first,
                   size_t last) const
    {
        if (select == std::string::npos || first <= select || first >= end ||
            depth[first] != depth[select])
            return false;
        size_t before = at.previous(first);
        if (at.isWord(before, "ALL"))
            before = at.previous(before);
        if (before != select && !at.isSymbol(before, ','))
            return false;
        size_t after = at.next(last + 1);
        if (at.isWord(after, "AS"))
            after = at.next(at.next(after + 1) + 1);
        else if (after != end && nameToken(tokens, after))
            after = at.next(after + 1); // an alias
        return after == end || at.isSymbol(after, ',');
    }
};

} // namespace

bool vxlTranslateLob_reads(const std::vector<VxlSqlToken> &tokens, const VxlLobTokens &at,
                           const VxlStatementColumns &columns, size_t top,
                           const std::set<size_t> &skipped, VxlLobRewrite out)
{
    size_t start = scopeStart(tokens, at);
    if (start == std::string::npos)
        return false;
    auto targets = insertLists(tokens, at, start);
    TopList list(tokens, at, top);
    bool looked = false;
    for (size_t i = start; i < tokens.size(); i++) {
        if (!nameToken(tokens, i) || at.isSymbol(at.previous(i), '.') || skipped.count(i))
            continue;
        size_t last = i;
        while (at.isSymbol(at.next(last + 1), '.') && nameToken(tokens, at.next(at.next(last + 1) + 1)))
            last = at.next(at.next(last + 1) + 1);
        size_t after = at.next(last + 1);
        if (at.isSymbol(after, '('))
            continue; // a call
        std::string qualifier = last == i ? std::string() : at.nameAt(at.previous(at.previous(last)));
        const VxlColumnType *type = columns.find(qualifier, at.nameAt(last));
        if (!type || type->dbType < 2017 || type->dbType > 2019) // CLOB, NCLOB, BLOB
            continue;
        looked = true;
        size_t before = at.previous(i);
        bool value = before == std::string::npos || valueWord(at, before) ||
                     (tokens[before].kind == Kind::symbol && !at.isSymbol(before, ')'));
        if (!value || (at.isSymbol(before, ',') && at.isSymbol(after, '=')))
            continue; // an alias, a table or a target of SET
        if (at.isSymbol(before, '=') && last == i && at.nameAt(at.previous(before)) == at.nameAt(i) &&
            (at.isWord(at.previous(at.previous(before)), "SET") ||
             at.isSymbol(at.previous(at.previous(before)), ',')))
            continue; // SET c = c keeps the row's value where it is
        bool target = false;
        for (auto [open, close] : targets)
            target = target || (i > open && i < close);
        if (target || list.plainItem(at, tokens, i, last))
            continue;
        bool character = type->form == VxlStoredForm::text;
        size_t call = at.previous(before);
        if (at.isSymbol(before, '(') && at.isWord(call, "LENGTH") && at.isSymbol(after, ')') &&
            !at.isSymbol(at.previous(call), '.')) {
            out.renamed[call] = "vxl_lob_length";
            out.renamed[after] = character ? ", 1)" : ", 0)";
        } else {
            out.opens[i] += character ? "vxl_lob_text(" : "vxl_lob_bytes(";
            out.closes[last]++;
        }
        i = last;
    }
    return looked;
}

std::string vxlTranslateLob_ownCall(const std::vector<VxlSqlToken> &tokens,
                                    const VxlLobTokens &at)
{
    for (size_t i = 0; i < tokens.size(); i++) {
        if (!nameToken(tokens, i) || !at.isSymbol(at.next(i + 1), '('))
            continue;
        std::string name = at.nameAt(i);
        if (strcasecmp(name.c_str(), "VXL_LOB_TEXT") == 0 ||
            strcasecmp(name.c_str(), "VXL_LOB_BYTES") == 0)
            return name;
    }
    return std::string();
}
