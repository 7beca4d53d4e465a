// vxlTranslateNames.cpp - the names of objects in SQL text, resolved for a
// scope (vxlNames.h) into engine identifiers.
//
// A name stands for an object where the statement says so: after FROM,
// JOIN, INSERT ... INTO, MERGE INTO ... USING, UPDATE, DELETE [FROM],
// CREATE|DROP|ALTER ... TABLE|VIEW|INDEX|TRIGGER, INDEX|TRIGGER ... ON,
// REFERENCES, RENAME TO, CREATE|ALTER|DROP SEQUENCE, [schema.]seq.NEXTVAL
// and .CURRVAL, and each further item of a FROM list. An item of
// FROM, JOIN, UPDATE, DELETE or MERGE without an alias gets its written
// name as one, so that name.column keeps working; schema.table.column
// loses its schema for the same reason. Names of the statement's own WITH
// queries, DUAL, main.x and temp.x, and the engine's and catalog's own
// names (sqlite_..., vxl_...) are left for the engine and the catalog's
// guard; the engine's tables, which record every schema, and what lists
// every table (PRAGMA table_list, dbstat ...) are for administrators. A quoted name holding a dot (also in the engine's [name] and
// `name` forms) could name an engine object of another schema directly: it
// is refused (ZKV-00903) except as an alias, and so is a string where an
// object's name stands (the engine would take it for one).
#include "vxlDbErrors.h"
#include "vxlDictionary.h"
#include "vxlNames.h"
#include "vxlTranslate.h"

#include <cctype>
#include <cstring>
#include <set>
#include <strings.h>
#include <vector>

#define VXL_ERR_NO_SEQUENCE_AT 2289, "sequence %s does not exist"
#define VXL_ERR_NO_GRANT_OPTION 1720, "grant option does not exist for '%s'"

namespace {

using Kind = VxlSqlTokenKind;

bool among(const std::string &word, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (word == w)
            return true;
    return false;
}

// Words after an object that show it has no alias.
bool endsItem(const std::string &word)
{
    return among(word, {"WHERE",  "GROUP",  "ORDER",     "UNION",  "INTERSECT", "MINUS",
                        "EXCEPT", "CONNECT", "START",    "FETCH",  "OFFSET",    "FOR",
                        "JOIN",   "INNER",  "LEFT",      "RIGHT",  "FULL",      "CROSS",
                        "NATURAL", "ON",    "HAVING",    "WINDOW", "LIMIT",     "USING",
                        "OUTER",  "SET",    "RETURNING", "RETURN", "VALUES",    "SELECT",
                        "DEFAULT", "INDEXED", "NOT",     "WHEN",   "WITH",      "PARTITION",
                        "LOG",    "DO"});
}

// Words that end a FROM list at its own depth.
bool endsFromList(const std::string &word)
{
    return among(word, {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "EXCEPT",
                        "MINUS", "WINDOW", "LIMIT", "CONNECT", "START", "FETCH", "OFFSET", "FOR",
                        "RETURNING", "SET", "ON", "USING", "WHEN"});
}

// Functions whose arguments hold a FROM of their own (EXTRACT(YEAR FROM d)).
bool fromInArguments(const std::string &word)
{
    return among(word, {"EXTRACT", "TRIM", "SUBSTRING", "OVERLAY", "POSITION"});
}

class NamePass {
public:
    NamePass(VXLError *error, const VxlNameScope &scope, std::string_view sql, std::string &out,
             std::vector<VxlTranslation::Span> &spans)
        : error_(error), scope_(scope), sql_(sql), out_(out), spans_(spans)
    {
        for (const VxlSqlToken &token : vxlTranslate_tokens(sql))
            if (token.kind != Kind::space && token.kind != Kind::comment)
                tokens_.push_back(token);
    }

    int run()
    {
        out_.clear();
        spans_.clear();
        findWithQueries();
        std::string first;       // the statement's first word
        bool tableNext = false;  // ON names the table of the index or trigger
        std::string alterSchema; // the schema of the table ALTER TABLE changes
        std::vector<std::string> parens; // the word before each open parenthesis
        std::vector<size_t> fromLists;   // depths of the FROM lists open
        for (size_t p = 0; p < tokens_.size(); p++) {
            const VxlSqlToken &token = tokens_[p];
            if (token.kind == Kind::name && text(p).find('.') != std::string_view::npos &&
                word(p - 1) != "AS")
                return fail(VXL_ERR_INVALID_TABLE_NAME, p);
            if (engineQuotedWithDot(p) || libraryObject(p))
                return fail(VXL_ERR_INVALID_TABLE_NAME, p);
            if (std::string engine = engineObject(p); !engine.empty() && !administrative()) {
                // What the scope may not see does not exist for it.
                vxlError_set(error_, VXL_ERR_NO_SUCH_TABLE, engine.c_str());
                return failedAt(p);
            }
            if (listsEveryObject(p) && !administrative())
                return fail(VXL_ERR_INSUFFICIENT_PRIVILEGES, p);
            if (symbol(p, '(')) {
                parens.push_back(word(p - 1));
                continue;
            }
            if (symbol(p, ')')) {
                if (!parens.empty())
                    parens.pop_back();
                while (!fromLists.empty() && fromLists.back() > parens.size())
                    fromLists.pop_back();
                continue;
            }
            if (symbol(p, ';')) {
                first.clear();
                tableNext = false;
                defining_ = defining_ && inBody_;
                fromLists.clear();
                parens.clear();
                continue;
            }
            if (symbol(p, ',') && !fromLists.empty() && fromLists.back() == parens.size()) {
                if (object(p + 1, VxlNameUse::select, true, true, p) != VXL_SUCCESS)
                    return VXL_ERROR;
                continue;
            }
            if (token.kind != Kind::word && token.kind != Kind::name)
                continue;
            std::string w = word(p), before = word(p - 1);
            if (first.empty())
                first = w;
            if (w == "BEGIN" && first == "CREATE") { // a trigger's body: statements of its own
                first.clear();
                inBody_ = true;
                continue;
            }
            if (w == "END" && inBody_ && first == "END") {
                inBody_ = false;
                defining_ = false;
            }
            if (!fromLists.empty() && fromLists.back() == parens.size() && endsFromList(w))
                fromLists.pop_back();
            size_t used = p;
            int result = VXL_SUCCESS;
            if (w == "FROM" && !(before == "DISTINCT" && word(p - 2) == "IS") &&
                !(!parens.empty() && fromInArguments(parens.back()))) {
                fromLists.push_back(parens.size());
                changedTable_ = before == "DELETE";
                result = object(p + 1, before == "DELETE" ? VxlNameUse::remove : VxlNameUse::select,
                                true, true, used);
                changedTable_ = false;
            } else if (w == "JOIN") {
                result = object(p + 1, VxlNameUse::select, true, true, used);
            } else if (w == "INTO" && first == "MERGE") {
                result = object(p + 1, VxlNameUse::update, true, false, used, VxlNameUse::insert);
            } else if (w == "INTO" && (among(before, {"INSERT", "REPLACE"}) ||
                                       word(p - 2) == "OR" || word(p - 3) == "INSERT")) {
                result = object(p + 1, VxlNameUse::insert, false, false, used);
            } else if (w == "USING" && first == "MERGE" && !symbol(p + 1, '(')) {
                result = object(p + 1, VxlNameUse::select, true, true, used);
            } else if ((w == "UPDATE" || w == "DELETE") &&
                       !among(before, {"ON", "FOR", "BEFORE", "AFTER", "OF", "OR", "INSTEAD", "DO"}) &&
                       !among(word(p + 1), {"OF", "FROM"}) && !endsItem(word(p + 1))) {
                changedTable_ = true;
                result = object(p + 1, w == "UPDATE" ? VxlNameUse::update : VxlNameUse::remove,
                                true, false, used);
                changedTable_ = false;
            } else if (nameToken(p) && symbol(p + 1, '.') &&
                       among(word(p + 2), {"NEXTVAL", "CURRVAL"}) && !symbol(p - 1, '.')) {
                result = sequence(p, p, used);
            } else if (nameToken(p) && symbol(p + 1, '.') && nameToken(p + 2) &&
                       symbol(p + 3, '.') && among(word(p + 4), {"NEXTVAL", "CURRVAL"}) &&
                       !symbol(p - 1, '.')) {
                result = sequence(p, p + 2, used);
            } else if (among(w, {"VXL_NEXTVAL", "VXL_CURRVAL"}) && symbol(p + 1, '(')) {
                // The functions behind NEXTVAL and CURRVAL take any name.
                return fail(VXL_ERR_INSUFFICIENT_PRIVILEGES, p);
            } else if (among(w, {"TABLE", "VIEW", "INDEX", "TRIGGER", "SEQUENCE"}) &&
                       among(before, {"CREATE", "TEMP", "TEMPORARY", "DROP", "ALTER", "UNIQUE",
                                      "REPLACE", "FORCE", "TRUNCATE"})) {
                VxlNameUse use = first == "DROP"       ? VxlNameUse::drop
                                 : first == "ALTER"    ? VxlNameUse::alter
                                 : first == "TRUNCATE" ? VxlNameUse::remove
                                                       : VxlNameUse::create;
                size_t at = p + 1;
                if (word(at) == "IF" && word(at + 1) == "NOT" && word(at + 2) == "EXISTS")
                    at += 3;
                else if (word(at) == "IF" && word(at + 1) == "EXISTS")
                    at += 2;
                result = object(at, use, false, false, used, use, &alterSchema);
                tableNext = first == "CREATE" && (w == "INDEX" || w == "TRIGGER");
                defining_ = first == "CREATE" && (w == "VIEW" || w == "TRIGGER");
            } else if (w == "ON" && tableNext && parens.empty()) {
                tableNext = false;
                result = object(p + 1, VxlNameUse::create, false, false, used);
            } else if (w == "REFERENCES") {
                result = object(p + 1, VxlNameUse::reference, false, false, used);
            } else if (w == "RENAME" && word(p + 1) == "TO") {
                result = object(p + 2, VxlNameUse::create, false, false, used, VxlNameUse::create,
                                nullptr, alterSchema);
            } else if (symbol(p + 1, '.') && nameToken(p + 2) && symbol(p + 3, '.') &&
                       nameToken(p + 4) && !among(w, {"MAIN", "TEMP"}) && !symbol(p - 1, '.')) {
                if (!objectAttributes(p, used)) {
                    // schema.table.column: the table stands under its own name.
                    replace(token.start, tokens_[p + 2].start, "");
                    used = p + 4;
                }
            }
            if (result != VXL_SUCCESS)
                return VXL_ERROR;
            p = used;
        }
        if (copied_ < sql_.size())
            emit(sql_.substr(copied_), copied_, true);
        return VXL_SUCCESS;
    }

private:
    std::string_view text(size_t p) const
    {
        return sql_.substr(tokens_[p].start, tokens_[p].end - tokens_[p].start);
    }
    bool nameToken(size_t p) const
    {
        return p < tokens_.size() &&
               (tokens_[p].kind == Kind::word || tokens_[p].kind == Kind::name);
    }
    bool symbol(size_t p, char c) const
    {
        return p < tokens_.size() && tokens_[p].kind == Kind::symbol && sql_[tokens_[p].start] == c;
    }
    // A word in upper case; empty for anything else (and out of range).
    std::string word(size_t p) const
    {
        if (p >= tokens_.size() || tokens_[p].kind != Kind::word)
            return {};
        std::string w(text(p));
        for (char &c : w)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return w;
    }
    // A name as the catalog keeps it: upper case, or as quoted.
    std::string folded(size_t p) const
    {
        if (tokens_[p].kind == Kind::word)
            return word(p);
        std::string_view inside = text(p).substr(1);
        if (!inside.empty() && inside.back() == '"')
            inside.remove_suffix(1);
        std::string name;
        for (size_t i = 0; i < inside.size(); i++) {
            name += inside[i];
            if (inside[i] == '"' && i + 1 < inside.size() && inside[i + 1] == '"')
                i++;
        }
        return name;
    }

    // The engine also takes [name] and `name` for a quoted name; one that
    // holds a dot or names an object of the library (VXL$...) is refused.
    bool engineQuotedWithDot(size_t p) const
    {
        if (!symbol(p, '[') && !symbol(p, '`'))
            return false;
        char close = sql_[tokens_[p].start] == '[' ? ']' : '`';
        size_t end = sql_.find(close, tokens_[p].start + 1);
        std::string_view inside = sql_.substr(tokens_[p].start + 1, end == std::string_view::npos
                                                                        ? std::string_view::npos
                                                                        : end - tokens_[p].start - 1);
        return inside.find('.') != std::string_view::npos ||
               (inside.size() >= 4 && strncasecmp(inside.data(), "VXL$", 4) == 0);
    }

    // The library's own objects (VXL$...) outside the places where a name
    // is resolved into a schema (where a user's VXL$X is the user's own).
    bool libraryObject(size_t p) const
    {
        if (!nameToken(p))
            return false;
        std::string_view name = text(p);
        if (tokens_[p].kind == Kind::name)
            name.remove_prefix(1);
        return name.size() >= 4 && strncasecmp(name.data(), "VXL$", 4) == 0;
    }

    // The engine's own tables (sqlite_master, sqlite_schema, the temporary
    // ones, sqlite_sequence, sqlite_stat1 ...) hold every schema's names
    // and definitions; its functions (sqlite_version()) hold none. The name
    // at p when it is one of them, else empty.
    std::string engineObject(size_t p) const
    {
        std::string_view name;
        if (symbol(p, '[') || symbol(p, '`')) {
            name = sql_.substr(tokens_[p].start + 1);
        } else if (nameToken(p) && !symbol(p + 1, '(')) {
            name = text(p);
            if (tokens_[p].kind == Kind::name)
                name.remove_prefix(1);
        }
        if (name.size() < 7 || strncasecmp(name.data(), "sqlite_", 7) != 0)
            return {};
        size_t end = 7;
        while (end < name.size() &&
               (std::isalnum(static_cast<unsigned char>(name[end])) || name[end] == '_'))
            end++;
        std::string upper(name.substr(0, end));
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }
    // What lists the objects of every schema without naming one: PRAGMA
    // table_list and foreign_key_check without an argument, their table
    // functions, and the engine's dbstat table (main.dbstat, dbstat(...)).
    bool listsEveryObject(size_t p) const
    {
        if (!nameToken(p))
            return false;
        std::string_view name = text(p);
        if (tokens_[p].kind == Kind::name) {
            name.remove_prefix(1);
            if (!name.empty() && name.back() == '"')
                name.remove_suffix(1);
        }
        auto is = [name](const char *what) {
            return name.size() == std::strlen(what) && strncasecmp(name.data(), what, name.size()) == 0;
        };
        if (is("pragma_table_list") || is("pragma_foreign_key_check"))
            return true;
        if (is("dbstat"))
            return symbol(p + 1, '(') || symbol(p - 1, '.');
        return (is("table_list") || is("foreign_key_check")) && !symbol(p + 1, '(') &&
               !symbol(p + 1, '=') &&
               (word(p - 1) == "PRAGMA" || (symbol(p - 1, '.') && word(p - 3) == "PRAGMA"));
    }
    bool administrative() const
    {
        return scope_.grants && vxlNames_administrative(*scope_.grants, scope_.user);
    }

    int fail(int32_t code, const char *format, size_t p)
    {
        vxlError_set(error_, code, format);
        return failedAt(p);
    }
    // The error set points at token p.
    int failedAt(size_t p)
    {
        if (VXLError *self = vxlHandle_as<VXLError>(error_))
            self->errors.offset = static_cast<uint32_t>(tokens_[p].start);
        return VXL_ERROR;
    }

    void emit(std::string_view engine, size_t userStart, bool verbatim)
    {
        if (engine.empty())
            return;
        spans_.push_back({out_.size(), userStart, verbatim});
        out_ += engine;
    }

    // alias.column.attribute[.attribute ...] where the first name is no
    // user's: the attributes of an object column, read by vxl_attr (where
    // the scope knows object types). Sets `used` to the last name.
    bool objectAttributes(size_t p, size_t &used)
    {
        if (!scope_.objectColumnType || !scope_.grants || scope_.grants->system.count(folded(p)))
            return false;
        std::string expression = std::string(text(p)) + "." + std::string(text(p + 2));
        size_t last = p + 2;
        while (symbol(last + 1, '.') && nameToken(last + 2)) {
            std::string attribute = folded(last + 2), quoted;
            for (char c : attribute)
                quoted += c == '\'' ? std::string("''") : std::string(1, c);
            expression = "vxl_attr(" + expression + ", '" + quoted + "')";
            last += 2;
        }
        replace(tokens_[p].start, tokens_[last].end, expression);
        used = last;
        return true;
    }

    // Replaces the user's bytes [from, to) by `engine`.
    void replace(size_t from, size_t to, const std::string &engine)
    {
        if (from > copied_)
            emit(sql_.substr(copied_, from - copied_), copied_, true);
        emit(engine, from, false);
        copied_ = to;
    }

    // The names of the statement's WITH queries: WITH [RECURSIVE] name
    // [(columns)] AS [[NOT] MATERIALIZED] (query) [, ...].
    void findWithQueries()
    {
        for (size_t p = 0; p < tokens_.size(); p++) {
            if (word(p) != "WITH")
                continue;
            size_t at = word(p + 1) == "RECURSIVE" ? p + 2 : p + 1;
            while (nameToken(at)) {
                size_t name = at++;
                if (symbol(at, '('))
                    at = pastParens(at);
                if (word(at) != "AS")
                    break;
                at++;
                if (word(at) == "NOT")
                    at++;
                if (word(at) == "MATERIALIZED")
                    at++;
                if (!symbol(at, '('))
                    break;
                withQueries_.insert(folded(name));
                at = pastParens(at);
                if (!symbol(at, ','))
                    break;
                at++;
            }
        }
    }

    size_t pastParens(size_t at) const
    {
        int depth = 0;
        for (; at < tokens_.size(); at++) {
            if (symbol(at, '('))
                depth++;
            else if (symbol(at, ')') && --depth == 0)
                return at + 1;
        }
        return at;
    }

    // The object named from token p on, for `use` (and `also`, when
    // another use is needed too); `used` becomes its last token. An item
    // gets its written name as its alias when it has none. `schemaOut`
    // takes its schema; `defaultSchema` stands for none written.
    int object(size_t p, VxlNameUse use, bool item, bool fromItem, size_t &used,
               VxlNameUse also = VxlNameUse::select, std::string *schemaOut = nullptr,
               const std::string &defaultSchema = {})
    {
        // The engine takes a string for a name where a table stands.
        if (p < tokens_.size() && tokens_[p].kind == Kind::string)
            return fail(VXL_ERR_INVALID_TABLE_NAME, p);
        if (!nameToken(p))
            return VXL_SUCCESS;
        size_t last = p;
        std::string schema, name = folded(p);
        if (symbol(p + 1, '.') && nameToken(p + 2)) {
            schema = name;
            name = folded(p + 2);
            last = p + 2;
        }
        if (fromItem && symbol(last + 1, '('))
            return VXL_SUCCESS; // a table function
        if (schema.empty() &&
            (withQueries_.count(name) || name == "DUAL" || strncasecmp(name.c_str(), "VXL_", 4) == 0 ||
             strncasecmp(name.c_str(), "SQLITE_", 7) == 0))
            return VXL_SUCCESS;
        if (schema == "MAIN" || schema == "TEMP")
            return VXL_SUCCESS;
        std::string dictionary;
        if (fromItem && use == VxlNameUse::select && also == use && schema.empty() &&
            vxlDictionary_view(scope_, name, dictionary))
            return view(p, last, name, "(" + dictionary + ")", used);
        if (schema.empty())
            schema = defaultSchema;
        VxlResolvedName resolved;
        if (vxlNames_resolve(error_, scope_, schema, name, use, resolved) != VXL_SUCCESS ||
            (also != use && vxlNames_resolve(error_, scope_, schema, name, also, resolved) != VXL_SUCCESS)) {
            if (VXLError *self = vxlHandle_as<VXLError>(error_))
                self->errors.offset = static_cast<uint32_t>(tokens_[p].start);
            return VXL_ERROR;
        }
        // A view or trigger works with its owner's rights, but the engine
        // does not say when it reads another view: one over another
        // schema's view would keep reading it after a revoke.
        if (defining_ && resolved.schema != scope_.user && scope_.isView &&
            scope_.isView(resolved.engineName)) {
            vxlError_set(error_, VXL_ERR_NO_GRANT_OPTION, resolved.engineName.c_str());
            if (VXLError *self = vxlHandle_as<VXLError>(error_))
                self->errors.offset = static_cast<uint32_t>(tokens_[p].start);
            return VXL_ERROR;
        }
        if (schemaOut)
            *schemaOut = resolved.schema;
        std::string engine = vxlTranslate_quoted(resolved.engineName);
        bool aliased = hasAlias(last);
        if (item && !aliased)
            engine += " AS " + vxlTranslate_quoted(name); // quoted: the engine's keywords are no aliases
        else if (changedTable_ && aliased && word(last + 1) != "AS")
            engine += " AS"; // the engine takes an UPDATE's or DELETE's alias only after AS
        replace(tokens_[p].start, tokens_[last].end, engine);
        used = last;
        return VXL_SUCCESS;
    }

    // Whether the item ending at token `last` is followed by an alias.
    bool hasAlias(size_t last) const
    {
        return word(last + 1) == "AS" ||
               (tokens_.size() > last + 1 && tokens_[last + 1].kind == Kind::name) ||
               (!word(last + 1).empty() && !endsItem(word(last + 1)));
    }

    // A FROM item from token p to `last` that is a query: it keeps its
    // alias, or gets its written name as one.
    int view(size_t p, size_t last, const std::string &name, std::string query, size_t &used)
    {
        bool aliased = hasAlias(last);
        if (!aliased)
            query += " AS " + vxlTranslate_quoted(name);
        replace(tokens_[p].start, tokens_[last].end, query);
        used = last;
        return VXL_SUCCESS;
    }

    // [schema.]sequence.NEXTVAL from token `from` to the sequence's `last`.
    int sequence(size_t from, size_t last, size_t &used)
    {
        std::string schema = from == last ? std::string() : folded(from);
        VxlResolvedName resolved;
        if (vxlNames_resolve(error_, scope_, schema, folded(last), VxlNameUse::select, resolved) !=
            VXL_SUCCESS) {
            // What one may not reach does not exist, as a sequence.
            VXLError *self = vxlHandle_as<VXLError>(error_);
            if (self && self->errors.code == 942)
                vxlError_set(error_, VXL_ERR_NO_SEQUENCE_AT, resolved.engineName.c_str());
            if (self)
                self->errors.offset = static_cast<uint32_t>(tokens_[from].start);
            return VXL_ERROR;
        }
        replace(tokens_[from].start, tokens_[last].end, vxlTranslate_quoted(resolved.engineName));
        used = last + 2;
        return VXL_SUCCESS;
    }

    VXLError *error_;
    const VxlNameScope &scope_;
    std::string_view sql_;
    std::string &out_;
    std::vector<VxlTranslation::Span> &spans_;
    std::vector<VxlSqlToken> tokens_; // the significant ones
    std::set<std::string> withQueries_;
    bool defining_ = false; // in CREATE VIEW or CREATE TRIGGER
    bool inBody_ = false;   // in a trigger's BEGIN ... END
    bool changedTable_ = false; // naming the table of an UPDATE or DELETE
    size_t copied_ = 0; // the user's bytes up to here are in out_
};

} // namespace

int vxlTranslate_names(VXLError *error, const VxlNameScope &scope, std::string_view sql,
                       std::string &engineSql, std::vector<VxlTranslation::Span> &spans)
{
    return NamePass(error, scope, sql, engineSql, spans).run();
}
