// vxlTranslateColumns.cpp - the tables a statement names and the types of
// their columns.
#include "vxlTranslateColumns.h"

#include "vxlEngine.h"

#include <cstring>
#include <strings.h>

namespace {

using Kind = VxlSqlTokenKind;

// Words after an object that show it has no alias.
bool keyword(std::string_view word)
{
    // Without this list, `FROM "HR.EMP" WHERE` would take WHERE as the table's alias. The length
    // test comes first because the view has no terminating zero and a mere prefix must not match:
    // ONE is not ON.
    for (const char *w : {"AS",       "WHERE", "GROUP",   "ORDER",     "UNION",  "INTERSECT",
                          "MINUS",    "EXCEPT", "CONNECT", "START",    "FETCH",  "OFFSET",
                          "FOR",      "JOIN",  "INNER",   "LEFT",      "RIGHT",  "FULL",
                          "CROSS",    "NATURAL", "ON",    "HAVING",    "WINDOW", "LIMIT",
                          "USING",    "OUTER", "SET",     "RETURNING", "RETURN", "VALUES",
                          "SELECT",   "DEFAULT", "INDEXED", "NOT",     "WHEN",   "WITH",
                          "PARTITION", "LOG",  "DO"})
        if (word.size() == std::strlen(w) && strncasecmp(word.data(), w, word.size()) == 0)
            return true;
    return false;
}

// Words (and a comma) after which a name stands for a table.
bool beforeTable(std::string_view word)
{
    // This lets in commas of select lists and argument lists too; read() drops those names later,
    // when they hold no dot or the reader knows no such object.
    if (word == ",")
        return true;
    for (const char *w : {"FROM", "JOIN", "INTO", "UPDATE", "USING"})
        if (word.size() == std::strlen(w) && strncasecmp(word.data(), w, word.size()) == 0)
            return true;
    return false;
}

// Drops the outer quotes by starting at 1 and stopping before the last byte, so `"a""b"` gives
// a"b.
std::string unquote(std::string_view quoted)
{
    std::string name;
    for (size_t i = 1; i + 1 < quoted.size(); i++) {
        name += quoted[i];
        if (quoted[i] == '"')
            i++; // "" is one quote
    }
    return name;
}

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The signature's parts: each table as "\1name", each column "\0name\0type".
void appendTable(std::string &signature, const std::string &table,
                 const std::vector<std::pair<std::string, std::string>> &columns)
{
    // The separators go in by count, since a '\0' in a plain C string would end the text there.
    signature.append(1, '\1').append(table);
    for (const auto &[name, type] : columns)
        signature.append(1, '\0').append(name).append(1, '\0').append(type);
}

} // namespace

void VxlStatementColumns::read(const VxlColumnReader &reader, std::string_view sql,
                               const std::vector<VxlSqlToken> &tokens)
{
    // Pointers that find() and at() gave out earlier lead into this list and end here.
    tables_.clear();
    signature_.clear();
    auto text = [&](size_t i) {
        return sql.substr(tokens[i].start, tokens[i].end - tokens[i].start);
    };
    auto next = [&](size_t i) {
        while (i < tokens.size() &&
               (tokens[i].kind == Kind::space || tokens[i].kind == Kind::comment))
            i++;
        return i;
    };
    std::string_view before;
    // `before` takes the current token's text before `i` moves on, so white space and comments
    // between FROM and the name don't hide the keyword.
    for (size_t i = next(0); i < tokens.size(); before = text(i), i = next(i + 1)) {
        // A resolved object is one quoted engine name holding its schema.
        if (tokens[i].kind != Kind::name || !beforeTable(before))
            continue;
        std::string engineName = unquote(text(i));
        size_t dot = engineName.rfind('.');
        if (dot == std::string::npos)
            continue;
        VxlNamedTable table;
        table.token = i;
        // Without an alias, columns are qualified by the part after the last dot: "HR.EMP" is
        // known as EMP.
        table.qualifier = engineName.substr(dot + 1);
        size_t alias = next(i + 1);
        if (alias < tokens.size() && strncasecmp(text(alias).data(), "AS", 2) == 0 &&
            text(alias).size() == 2)
            alias = next(alias + 1);
        if (alias < tokens.size() && tokens[alias].kind == Kind::name)
            table.qualifier = unquote(text(alias));
        else if (alias < tokens.size() && tokens[alias].kind == Kind::word && !keyword(text(alias)))
            table.qualifier = upper(text(alias));
        std::vector<std::pair<std::string, std::string>> columns;
        if (!reader(engineName, columns))
            continue;
        appendTable(signature_, engineName, columns);
        for (const auto &[name, declared] : columns) {
            VxlColumnType type;
            // A column whose declared type isn't recognised gets no entry in `columns`, so find()
            // passes over it, but it still takes its place in `order`.
            if (vxlSqlType_fromDeclared(declared.c_str(), type))
                table.columns.emplace(name, type);
            table.order.push_back(name);
        }
        tables_.push_back(std::move(table));
    }
}

const VxlColumnType *VxlStatementColumns::find(const std::string &qualifier,
                                               const std::string &column) const
{
    // A qualifier of no table named (a subquery's alias) is looked past:
    // the subquery's columns are those of its own tables.
    bool named = false;
    for (const VxlNamedTable &table : tables_)
        named = named || table.qualifier == qualifier;
    const VxlColumnType *found = nullptr;
    for (const VxlNamedTable &table : tables_) {
        if (named && table.qualifier != qualifier)
            continue;
        auto it = table.columns.find(column);
        if (it == table.columns.end())
            continue;
        // Tables that share a column name must agree on form and scale; otherwise the type is
        // ambiguous and the answer is null, as for an unknown column.
        if (found && (found->form != it->second.form || found->scale != it->second.scale))
            return nullptr;
        found = &it->second;
    }
    return found;
}

// `token` is an index into the same token list that read() was given.
const VxlNamedTable *VxlStatementColumns::at(size_t token) const
{
    for (const VxlNamedTable &table : tables_)
        if (table.token == token)
            return &table;
    return nullptr;
}

// Takes only the table names from the old signature and reads their columns afresh, in the same
// order, so that an unchanged schema gives an equal string. A table that is gone adds nothing,
// which makes the result differ.
std::string vxlTranslateColumns_signatureNow(const VxlColumnReader &reader,
                                             const std::string &signature)
{
    std::string now;
    for (size_t at = signature.find('\1'); at != std::string::npos;) {
        // The explicit length 2 is needed: built from the bare literal, the view would end at its
        // leading '\0' and search for nothing. In "\1HR.EMP\0ID\0NUMBER" the name ends at the
        // first '\0', giving HR.EMP.
        size_t end = signature.find_first_of(std::string_view("\0\1", 2), at + 1);
        std::string table = signature.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        std::vector<std::pair<std::string, std::string>> columns;
        if (reader(table, columns))
            appendTable(now, table, columns);
        at = signature.find('\1', at + 1);
    }
    return now;
}

// The reader holds references to `call` and `work`, so it must not outlive either.
VxlColumnReader vxlTranslateColumns_engineReader(VxlCall &call, VxlWork &work)
{
    return [&call, &work](const std::string &table,
                          std::vector<std::pair<std::string, std::string>> &columns) {
        VxlStatement info(call, work, "SELECT name, type FROM pragma_table_info(?1)");
        info.bind(1, table);
        while (info.row())
            columns.emplace_back(info.text(0) ? info.text(0) : "", info.text(1) ? info.text(1) : "");
        return info.status() == VXL_SUCCESS && !columns.empty();
    };
}

namespace {

int64_t schemaVersion(VxlCall &call, VxlWork &work)
{
    VxlStatement version(call, work, "PRAGMA schema_version");
    return version.row() ? version.integer(0) : -1;
}

} // namespace

// Checks cheaply first: the columns are read again only when the schema version has moved. A
// change to some unrelated table then leaves the signature equal, and the translation stays in
// use.
bool vxlTranslateColumns_stale(VxlCall &call, VxlWork &work, VxlTranslation &translation)
{
    if (translation.columnSignature.empty())
        return false;
    int64_t version = schemaVersion(call, work);
    if (version == translation.schemaVersion)
        return false;
    // Stored before the comparison, so an unrelated change costs one reread and not one per call.
    // It also means a stale translation is reported once for each version: the caller must act on
    // the first true.
    translation.schemaVersion = version;
    return vxlTranslateColumns_signatureNow(vxlTranslateColumns_engineReader(call, work),
                                            translation.columnSignature) !=
           translation.columnSignature;
}

// Belongs after the translation has filled in its signature; with an empty one nothing is noted,
// and vxlTranslateColumns_stale never looks at the version.
void vxlTranslateColumns_noteVersion(VxlCall &call, VxlWork &work, VxlTranslation &translation)
{
    if (!translation.columnSignature.empty())
        translation.schemaVersion = schemaVersion(call, work);
}
