// vxlLobRowid.cpp - the rowid column a query gets for the LOB columns of
// its one table. Only the plain form qualifies: SELECT (not DISTINCT) ...
// FROM one table [[AS] alias] followed by nothing but WHERE, ORDER BY or
// LIMIT; a join, a grouping or a compound query keeps its LOBs as copies.
#include "vxlLobRow.h"

#include "vxlEngine.h"
#include "vxlSqlType.h"

#include <cctype>
#include <strings.h>
#include <vector>

namespace {

// The alias of the added column, by which a statement made again from the
// rewritten text is known.
constexpr const char *ROWID_ALIAS = "\"vxl$lob_rowid\"";

struct Token {
    size_t start, end; // in the text
    char kind;         // 'w' word, 'q' quoted name, or the symbol itself
};

// The tokens outside parentheses; false for a text it cannot follow.
bool topLevelTokens(const std::string &sql, std::vector<Token> &tokens)
{
    int depth = 0;
    size_t i = 0, n = sql.size();
    while (i < n) {
        char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            i++;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            i = sql.find('\n', i);
            i = i == std::string::npos ? n : i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t close = sql.find("*/", i + 2);
            if (close == std::string::npos)
                return false;
            i = close + 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            char closing = c == '[' ? ']' : c;
            size_t close = sql.find(closing, i + 1);
            if (close == std::string::npos)
                return false;
            if (depth == 0 && c != '\'')
                tokens.push_back({i, close + 1, 'q'});
            else if (depth == 0)
                tokens.push_back({i, close + 1, '\''});
            i = close + 1;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
            size_t start = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' ||
                             sql[i] == '$'))
                i++;
            if (depth == 0)
                tokens.push_back({start, i, 'w'});
        } else {
            if (c == '(')
                depth++;
            else if (c == ')')
                depth--;
            else if (depth == 0)
                tokens.push_back({i, i + 1, c});
            i++;
        }
    }
    return depth == 0;
}

struct Source {
    size_t fromAt = 0;     // where FROM starts
    std::string qualifier; // what names the table's columns (alias or name as written)
    std::string table;     // the table's name, unquoted
};

class Reader {
public:
    Reader(const std::string &sql, const std::vector<Token> &tokens) : sql_(sql), t_(tokens) {}

    bool isWord(size_t at, const char *word) const
    {
        return at < t_.size() && t_[at].kind == 'w' &&
               strncasecmp(sql_.c_str() + t_[at].start, word, t_[at].end - t_[at].start) == 0 &&
               word[t_[at].end - t_[at].start] == '\0';
    }
    bool isName(size_t at) const
    {
        return at < t_.size() && (t_[at].kind == 'w' || t_[at].kind == 'q');
    }
    std::string text(size_t at) const
    {
        return sql_.substr(t_[at].start, t_[at].end - t_[at].start);
    }
    std::string unquoted(size_t at) const
    {
        std::string s = text(at);
        return t_[at].kind == 'q' ? s.substr(1, s.size() - 2) : s;
    }
    size_t size() const { return t_.size(); }
    const Token &operator[](size_t at) const { return t_[at]; }

private:
    const std::string &sql_;
    const std::vector<Token> &t_;
};

bool findSource(const std::string &sql, Source &out)
{
    std::vector<Token> tokens;
    if (!topLevelTokens(sql, tokens))
        return false;
    Reader r(sql, tokens);
    if (!r.isWord(0, "SELECT") || r.isWord(1, "DISTINCT"))
        return false;
    size_t from = 0;
    for (size_t i = 1; i < r.size(); i++) {
        for (const char *refused : {"GROUP", "UNION", "EXCEPT", "INTERSECT", "JOIN", "WINDOW"})
            if (r.isWord(i, refused))
                return false;
        if (r.isWord(i, "FROM")) {
            if (from)
                return false;
            from = i;
        }
    }
    if (!from || !r.isName(from + 1))
        return false;
    size_t at = from + 1;
    out.fromAt = r[from].start;
    out.table = r.unquoted(at);
    out.qualifier = r.text(at);
    if (at + 2 < r.size() && r[at + 1].kind == '.' && r.isName(at + 2)) { // schema.table
        out.table = r.unquoted(at + 2);
        out.qualifier = sql.substr(r[at].start, r[at + 2].end - r[at].start);
        at += 2;
    }
    at++;
    if (r.isWord(at, "AS"))
        at++;
    bool clause = r.isWord(at, "WHERE") || r.isWord(at, "ORDER") || r.isWord(at, "LIMIT");
    if (r.isName(at) && !clause) { // an alias
        out.qualifier = r.text(at);
        at++;
    }
    return at == r.size() || r[at].kind == ';' || r.isWord(at, "WHERE") ||
           r.isWord(at, "ORDER") || r.isWord(at, "LIMIT");
}

// Does the query read a CLOB, NCLOB or BLOB column of the table?
bool readsLobOf(const VxlStatement &engine, const std::string &table)
{
    for (int column = 0; column < engine.columns(); column++) {
        VxlColumnType type;
        const char *origin = engine.originTable(column);
        if (origin && strcasecmp(origin, table.c_str()) == 0 &&
            vxlSqlType_fromDeclared(engine.declaredType(column), type) &&
            type.dbType >= 2017 && type.dbType <= 2019)
            return true;
    }
    return false;
}

} // namespace

void vxlLobRow_addRowid(VxlCall &call, VxlWork &work, std::string &engineSql,
                        std::unique_ptr<VxlStatement> &engine)
{
    Source source;
    if (!findSource(engineSql, source))
        return;

    if (engineSql.find(ROWID_ALIAS) != std::string::npos) { // made again from the rewritten text
        engine->setRowidColumn(source.table);
        return;
    }
    if (!readsLobOf(*engine, source.table))
        return;
    std::string rewritten = engineSql.substr(0, source.fromAt) + ", " + source.qualifier +
                            ".rowid AS " + ROWID_ALIAS + " " + engineSql.substr(source.fromAt);
    {
        // A table without rowids cannot have one added: tried first
        // without an error handle, so that nothing is recorded.
        VxlStatement probe(work, &call, nullptr, rewritten);
        if (probe.status() != VXL_SUCCESS)
            return;
    }
    // The statement reads its text from engineSql for as long as it lives.
    engine.reset();
    engineSql = std::move(rewritten);
    engine = std::make_unique<VxlStatement>(call, work, engineSql);
    engine->leave();
    if (engine->status() == VXL_SUCCESS)
        engine->setRowidColumn(source.table);
}
