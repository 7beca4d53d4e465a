// vxlTranslate.cpp - the translator: tokens, then one pass that copies
// them into the engine text, rewriting the few constructs it knows.
#include "vxlTranslate.h"

#include "vxlSqlType.h"
#include "vxlStored.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <strings.h>

namespace {

using Kind = VxlSqlTokenKind;
using Token = VxlSqlToken;

bool wordStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool wordByte(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

// Splits the text into tokens; an unterminated string or comment runs to
// the end (the engine reports it).
std::vector<Token> tokenize(std::string_view sql)
{
    std::vector<Token> tokens;
    size_t at = 0, n = sql.size();
    while (at < n) {
        size_t start = at;
        char c = sql[at];
        Kind kind = Kind::symbol;
        if (std::isspace(static_cast<unsigned char>(c))) {
            while (at < n && std::isspace(static_cast<unsigned char>(sql[at])))
                at++;
            kind = Kind::space;
        } else if (c == '-' && at + 1 < n && sql[at + 1] == '-') {
            while (at < n && sql[at] != '\n')
                at++;
            kind = Kind::comment;
        } else if (c == '/' && at + 1 < n && sql[at + 1] == '*') {
            size_t close = sql.find("*/", at + 2);
            at = close == std::string_view::npos ? n : close + 2;
            kind = Kind::comment;
        } else if (c == '\'' || c == '"') {
            // '' inside a string (and "" inside a name) stands for one quote.
            for (at++; at < n; at++) {
                if (sql[at] == c) {
                    if (at + 1 < n && sql[at + 1] == c)
                        at++;
                    else
                        break;
                }
            }
            at = std::min(at + 1, n);
            kind = c == '\'' ? Kind::string : Kind::name;
        } else if (wordStart(c)) {
            while (at < n && wordByte(sql[at]))
                at++;
            kind = Kind::word;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && at + 1 < n && std::isdigit(static_cast<unsigned char>(sql[at + 1])))) {
            while (at < n && (std::isdigit(static_cast<unsigned char>(sql[at])) || sql[at] == '.'))
                at++;
            if (at < n && (sql[at] == 'e' || sql[at] == 'E')) {
                size_t e = at + 1;
                if (e < n && (sql[e] == '+' || sql[e] == '-'))
                    e++;
                if (e < n && std::isdigit(static_cast<unsigned char>(sql[e]))) {
                    at = e;
                    while (at < n && std::isdigit(static_cast<unsigned char>(sql[at])))
                        at++;
                }
            }
            kind = Kind::number;
        } else if (c == ':' && at + 1 < n && sql[at + 1] == '"') {
            size_t close = sql.find('"', at + 2);
            at = close == std::string_view::npos ? n : close + 1;
            kind = Kind::placeholder;
        } else if (c == ':' && at + 1 < n && wordByte(sql[at + 1])) {
            at++;
            while (at < n && wordByte(sql[at]))
                at++;
            kind = Kind::placeholder;
        } else {
            at++;
        }
        tokens.push_back({kind, start, at});
    }
    return tokens;
}

std::string upper(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Words that end a column's type.
bool endsType(const std::string &word)
{
    static const char *const words[] = {"NOT",        "NULL",    "DEFAULT",  "PRIMARY",
                                        "UNIQUE",     "CHECK",   "REFERENCES", "CONSTRAINT",
                                        "GENERATED",  "COLLATE", "AS",       "ENABLE",
                                        "DISABLE",    "VISIBLE", "INVISIBLE"};
    for (const char *w : words)
        if (word == w)
            return true;
    return false;
}

// First words of a Varenta type: a type that starts so but does not parse
// is an error rather than an engine type.
bool namesVarentaType(const std::string &word)
{
    static const char *const words[] = {
        "NUMBER", "FLOAT",   "BINARY_FLOAT", "BINARY_DOUBLE", "VARCHAR2", "NVARCHAR2",
        "CHAR",   "NCHAR",   "RAW",          "DATE",          "TIMESTAMP", "INTERVAL",
        "CLOB",   "NCLOB",   "BLOB",         "BFILE",         "LONG",      "BOOLEAN",
        "JSON",   "ROWID",   "INTEGER"};
    for (const char *w : words)
        if (word == w)
            return true;
    return false;
}

// Words after which a FROM item ends (so the next word is no alias).
bool clauseWord(const std::string &word)
{
    static const char *const words[] = {"WHERE", "GROUP",   "ORDER",  "UNION", "INTERSECT",
                                        "MINUS", "EXCEPT",  "CONNECT", "START", "FETCH",
                                        "OFFSET", "FOR",    "JOIN",   "INNER", "LEFT",
                                        "RIGHT", "FULL",    "CROSS",  "NATURAL", "ON",
                                        "HAVING", "WINDOW", "LIMIT",  "USING", "OUTER"};
    for (const char *w : words)
        if (word == w)
            return true;
    return false;
}

// How binds by name find a placeholder token (":name", ':"Name"'): upper
// case, unless quoted; `name` is the name without colon and quotes.
std::string keyOfPlaceholder(std::string_view token, std::string_view &name)
{
    name = token.substr(1);
    if (name.empty() || name[0] != '"')
        return upper(name);
    name = name.substr(1, name.size() >= 2 && name.back() == '"' ? name.size() - 2 : name.size() - 1);
    return std::string(name);
}

class Translator {
public:
    Translator(VXLError *error, std::string_view sql, VxlTranslation &out)
        : error_(error), sql_(sql), out_(out), tokens_(tokenize(sql))
    {
    }

    int run()
    {
        out_.engineSql.clear();
        out_.placeholders.clear();
        out_.spans.clear();
        numberPlaceholders();
        size_t first = next(0);
        if (isWord(first, "CREATE")) {
            size_t at = next(first + 1);
            if (isWord(at, "GLOBAL") && isWord(next(at + 1), "TEMPORARY"))
                at = next(next(at + 1) + 1);
            if (isWord(at, "TABLE")) {
                size_t open = at + 1;
                while (open < tokens_.size() && !isSymbol(open, '(') && !isWord(open, "AS"))
                    open++;
                if (isSymbol(open, '(')) {
                    copy(0, open + 1);
                    table_ = tableName(at + 1, open);
                    if (columns(open + 1) != VXL_SUCCESS)
                        return VXL_ERROR;
                    return failed_;
                }
            }
        }
        copy(0, tokens_.size());
        return failed_;
    }

private:
    std::string_view text(size_t i) const
    {
        return sql_.substr(tokens_[i].start, tokens_[i].end - tokens_[i].start);
    }
    bool significant(size_t i) const
    {
        return tokens_[i].kind != Kind::space && tokens_[i].kind != Kind::comment;
    }
    // The next significant token from i (tokens_.size() at the end).
    size_t next(size_t i) const
    {
        while (i < tokens_.size() && !significant(i))
            i++;
        return i;
    }
    // The previous significant token before i (npos at the start).
    size_t previous(size_t i) const
    {
        while (i > 0) {
            i--;
            if (significant(i))
                return i;
        }
        return std::string::npos;
    }
    bool isWord(size_t i, const char *word) const
    {
        return i < tokens_.size() && tokens_[i].kind == Kind::word &&
               text(i).size() == std::strlen(word) &&
               strncasecmp(text(i).data(), word, text(i).size()) == 0;
    }
    bool isSymbol(size_t i, char c) const
    {
        return i < tokens_.size() && tokens_[i].kind == Kind::symbol && sql_[tokens_[i].start] == c;
    }

    void emit(std::string_view engine, size_t userStart, bool verbatim)
    {
        if (engine.empty())
            return;
        out_.spans.push_back({out_.engineSql.size(), userStart, verbatim});
        out_.engineSql += engine;
    }

    std::string placeholderKey(size_t i, std::string_view &name) const
    {
        return keyOfPlaceholder(text(i), name);
    }

    void numberPlaceholders()
    {
        for (size_t i = 0; i < tokens_.size(); i++) {
            if (tokens_[i].kind != Kind::placeholder)
                continue;
            std::string_view name;
            std::string key = placeholderKey(i, name);
            if (numbers_.emplace(key, out_.placeholders.size() + 1).second)
                out_.placeholders.emplace_back(name);
        }
    }

    std::string tableName(size_t from, size_t to) const
    {
        std::string name;
        size_t i = next(from);
        if (isWord(i, "IF") && isWord(next(i + 1), "NOT") && isWord(next(next(i + 1) + 1), "EXISTS"))
            i = next(next(i + 1) + 1) + 1; // the engine's IF NOT EXISTS
        for (; i < to; i++)
            if (significant(i))
                name += text(i);
        return name;
    }

    // Copies tokens [from, to), rewriting what it knows.
    void copy(size_t from, size_t to)
    {
        for (size_t i = from; i < to; i++)
            i = rewrite(i, to);
    }

    // Emits token i (or the construct starting there); returns the last
    // token used.
    size_t rewrite(size_t i, size_t to)
    {
        const Token &token = tokens_[i];
        if (token.kind == Kind::placeholder) {
            std::string parameter(1, '?');
            std::string_view name;
            parameter += std::to_string(numbers_[placeholderKey(i, name)]);
            emit(parameter, token.start, false);
            return i;
        }
        if (token.kind != Kind::word || isSymbol(previous(i), '.')) {
            emit(text(i), token.start, true);
            return i;
        }
        std::string word = upper(text(i));
        bool call = isSymbol(next(i + 1), '(');
        if (!call && (word == "SYSDATE" || word == "CURRENT_DATE")) {
            emit("(vxl_sysdate())", token.start, false);
            return i;
        }
        if (!call && (word == "SYSTIMESTAMP" || word == "CURRENT_TIMESTAMP")) {
            emit("(vxl_systimestamp())", token.start, false);
            return i;
        }
        if ((word == "DATE" || word == "TIMESTAMP") && next(i + 1) < to &&
            tokens_[next(i + 1)].kind == Kind::string)
            return dateLiteral(i, word == "TIMESTAMP");
        if (word == "MINUS") {
            emit("EXCEPT", token.start, false);
            return i;
        }
        if (word == "DUAL") {
            size_t before = previous(i);
            if (before != std::string::npos && (isWord(before, "FROM") || isSymbol(before, ','))) {
                size_t after = next(i + 1);
                bool alias = after < to && tokens_[after].kind == Kind::word &&
                             !clauseWord(upper(text(after)));
                emit(alias ? "(SELECT 'X' AS DUMMY)" : "(SELECT 'X' AS DUMMY) DUAL", token.start,
                     false);
                return i;
            }
        }
        if (word == "FOR" && isWord(next(i + 1), "UPDATE"))
            return forUpdate(i, to);
        if (word == "OFFSET" || word == "FETCH") {
            size_t last = rowLimit(i, to);
            if (last != std::string::npos)
                return last;
        }
        emit(text(i), token.start, true);
        return i;
    }

    // DATE 'YYYY-MM-DD' and TIMESTAMP 'YYYY-MM-DD HH:MI:SS[.f...]' become
    // string literals of the stored forms; one of another form fails
    // (ZKV-01861) unless it carries a time zone, which the engine gets as
    // written.
    size_t dateLiteral(size_t i, bool timestamp)
    {
        size_t literal = next(i + 1);
        std::string_view quoted = text(literal);
        std::string value(quoted.substr(1, quoted.size() >= 2 ? quoted.size() - 2 : 0));
        if (value.size() == 10)
            value += " 00:00:00";
        if (timestamp) {
            size_t dot = value.find('.');
            if (dot == std::string::npos) {
                value += '.';
                dot = value.size() - 1;
            }
            if (value.size() - dot - 1 <= 9)
                value.append(9 - (value.size() - dot - 1), '0');
        }
        VxlDateTimeFields fields{};
        size_t used = 0;
        if (!vxlStored_fieldsFromText(value, timestamp, fields, used) || used != value.size()) {
            if (timestamp && value.find_first_of("+-", 11) != std::string::npos) {
                emit(text(i), tokens_[i].start, true);
                return i;
            }
            failed_ = vxlError_set(error_, VXL_ERR_STORED_DATE_FORMAT);
            if (VXLError *self = vxlHandle_as<VXLError>(error_))
                self->errors.offset = static_cast<uint32_t>(tokens_[literal].start);
            return literal;
        }
        emit("'" + value + "'", tokens_[i].start, false);
        return literal;
    }

    // FOR UPDATE [OF ...] [NOWAIT | WAIT n | SKIP LOCKED]: dropped up to the
    // end of the statement or its enclosing parenthesis.
    size_t forUpdate(size_t i, size_t to)
    {
        int depth = 0;
        size_t last = i;
        for (size_t j = i; j < to; j++) {
            if (isSymbol(j, '('))
                depth++;
            if (isSymbol(j, ')') && depth-- == 0)
                break;
            if (isSymbol(j, ';'))
                break;
            last = j;
        }
        return last;
    }

    // The tokens of a row count up to the word ROW or ROWS: [start, end).
    bool rowCount(size_t from, size_t to, size_t &end) const
    {
        int depth = 0;
        for (size_t j = from; j < to; j++) {
            if (isSymbol(j, '('))
                depth++;
            else if (isSymbol(j, ')') && depth-- == 0)
                return false;
            else if (depth == 0 && (isWord(j, "ROW") || isWord(j, "ROWS"))) {
                end = j;
                return true;
            } else if (depth == 0 && (isSymbol(j, ';') || isSymbol(j, ',')))
                return false;
        }
        return false;
    }

    // OFFSET n ROW[S] [FETCH ...] or FETCH FIRST|NEXT [m] ROW[S] ONLY; the
    // last token used, or npos for anything else (copied as it is).
    size_t rowLimit(size_t i, size_t to)
    {
        size_t offsetFrom = 0, offsetEnd = 0, fetchFrom = 0, fetchEnd = 0;
        bool offset = false, fetch = false;
        size_t at = i;
        if (isWord(at, "OFFSET")) {
            offsetFrom = at + 1;
            if (!rowCount(offsetFrom, to, offsetEnd))
                return std::string::npos;
            offset = true;
            at = next(offsetEnd + 1);
        }
        size_t last = offset ? offsetEnd : i;
        if (isWord(at, "FETCH") && (isWord(next(at + 1), "FIRST") || isWord(next(at + 1), "NEXT"))) {
            fetchFrom = next(at + 1) + 1;
            if (rowCount(fetchFrom, to, fetchEnd) && isWord(next(fetchEnd + 1), "ONLY")) {
                fetch = true;
                last = next(fetchEnd + 1);
            }
        }
        if (!offset && !fetch)
            return std::string::npos;
        emit(" LIMIT ", tokens_[i].start, false);
        if (fetch && next(fetchFrom) < fetchEnd)
            copy(next(fetchFrom), previous(fetchEnd) + 1);
        else
            emit(fetch ? "1" : "-1", tokens_[i].start, false);
        if (offset) {
            emit(" OFFSET ", tokens_[offsetFrom - 1].start, false);
            copy(next(offsetFrom), previous(offsetEnd) + 1);
        }
        emit(" ", tokens_[last].start, false);
        return last;
    }

    // The column list of CREATE TABLE from just after its '('.
    int columns(size_t from)
    {
        size_t i = from;
        while (i < tokens_.size()) {
            // One element: up to ',' or the closing ')' at its own depth.
            size_t end = i;
            int depth = 0;
            for (; end < tokens_.size(); end++) {
                if (isSymbol(end, '('))
                    depth++;
                else if (isSymbol(end, ')') && depth-- == 0)
                    break;
                else if (isSymbol(end, ',') && depth == 0)
                    break;
            }
            if (column(i, end) != VXL_SUCCESS)
                return VXL_ERROR;
            if (end >= tokens_.size())
                return VXL_SUCCESS;
            emit(text(end), tokens_[end].start, true);
            i = end + 1;
            if (isSymbol(end, ')')) {
                copy(i, tokens_.size());
                return VXL_SUCCESS;
            }
        }
        return VXL_SUCCESS;
    }

    // One element of the column list, tokens [from, to).
    int column(size_t from, size_t to)
    {
        size_t name = next(from);
        static const char *const constraints[] = {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK",
                                                  "FOREIGN"};
        bool isConstraint = false;
        for (const char *word : constraints)
            isConstraint = isConstraint || isWord(name, word);
        if (name >= to || isConstraint ||
            (tokens_[name].kind != Kind::word && tokens_[name].kind != Kind::name)) {
            copy(from, to);
            return VXL_SUCCESS;
        }
        // The type: words and parenthesized sizes up to a constraint.
        size_t typeFrom = next(name + 1), typeEnd = typeFrom;
        for (size_t j = typeFrom; j < to;) {
            if (tokens_[j].kind == Kind::word && !endsType(upper(text(j)))) {
                typeEnd = j + 1;
            } else if (isSymbol(j, '(') && typeEnd > typeFrom) {
                while (j < to && !isSymbol(j, ')'))
                    j++;
                typeEnd = std::min(j + 1, to); // an unclosed size ends with the element
            } else if (significant(j)) {
                break;
            }
            j = next(j + 1);
        }
        if (typeEnd <= typeFrom) {
            copy(from, to);
            return VXL_SUCCESS;
        }
        std::string_view typeText =
            sql_.substr(tokens_[typeFrom].start, tokens_[typeEnd - 1].end - tokens_[typeFrom].start);
        VxlColumnType type;
        if (!vxlSqlType_fromVarenta(typeText, type)) {
            if (!namesVarentaType(upper(text(typeFrom)))) {
                copy(from, to);
                return VXL_SUCCESS;
            }
            std::string shown(typeText);
            vxlError_set(error_, VXL_ERR_INVALID_DATATYPE, shown.c_str());
            if (VXLError *self = vxlHandle_as<VXLError>(error_))
                self->errors.offset = static_cast<uint32_t>(tokens_[typeFrom].start);
            return VXL_ERROR;
        }
        // GENERATED [ALWAYS | BY DEFAULT [ON NULL]] AS IDENTITY [(options)].
        size_t identityFrom = to, identityEnd = to;
        bool primaryKey = false;
        for (size_t j = typeEnd; j < to; j++) {
            if (isWord(j, "PRIMARY") && isWord(next(j + 1), "KEY"))
                primaryKey = true;
            if (isWord(j, "GENERATED")) {
                size_t k = j;
                while (k < to && !isWord(k, "IDENTITY"))
                    k++;
                if (k < to) {
                    identityFrom = j;
                    identityEnd = k + 1;
                    size_t options = next(identityEnd);
                    if (isSymbol(options, '(')) {
                        while (options < to && !isSymbol(options, ')'))
                            options++;
                        identityEnd = options + 1;
                    }
                }
            }
        }
        // Only a key column can be the engine's row id; any other identity
        // goes to the engine as written, which refuses it.
        if (!primaryKey || type.form != VxlStoredForm::number)
            identityFrom = identityEnd = to;
        copy(from, typeFrom);
        std::string columnText(text(name));
        std::string quotedName = upper(table_) + "." + upper(columnText);
        quotedName.erase(std::remove(quotedName.begin(), quotedName.end(), '"'), quotedName.end());
        std::string literal;
        for (char c : quotedName) {
            literal += c;
            if (c == '\'')
                literal += '\'';
        }
        std::string engine;
        if (identityFrom < to) {
            // The engine's row id alias: its declared type must be INTEGER.
            engine = "INTEGER";
        } else {
            engine = "'" + vxlSqlType_engineDeclared(type) + "'";
            if (type.form == VxlStoredForm::number) {
                int precision = type.scale == -127 || type.numberStar ? 0 : type.precision;
                engine += " COLLATE vxl_number CHECK (vxl_number(" + columnText + ", " +
                          std::to_string(precision) + ", " + std::to_string(type.scale) + ", '" +
                          literal + "'))";
            } else if (type.length > 0) {
                engine += " CHECK (vxl_size(" + columnText + ", " + std::to_string(type.length) +
                          ", " + (type.charSemantics ? "1" : "0") + ", '" + literal + "'))";
            }
        }
        emit(engine, tokens_[typeFrom].start, false);
        copy(typeEnd, identityFrom);
        if (identityEnd < to)
            copy(identityEnd, to);
        return VXL_SUCCESS;
    }

    VXLError *error_;
    std::string_view sql_;
    VxlTranslation &out_;
    std::vector<Token> tokens_;
    std::map<std::string, size_t> numbers_;
    std::string table_;
    int failed_ = VXL_SUCCESS; // a literal failed inside copy()
};

} // namespace

size_t vxlTranslate_mapOffset(const std::vector<VxlTranslation::Span> &spans, size_t offset)
{
    auto after = std::upper_bound(
        spans.begin(), spans.end(), offset,
        [](size_t at, const VxlTranslation::Span &span) { return at < span.engineStart; });
    if (after == spans.begin())
        return offset;
    const VxlTranslation::Span &span = *(after - 1);
    return span.verbatim ? span.userStart + (offset - span.engineStart) : span.userStart;
}

size_t VxlTranslation::userOffset(size_t engineOffset) const
{
    size_t offset = vxlTranslate_mapOffset(spans, engineOffset);
    return nameSpans.empty() ? offset : vxlTranslate_mapOffset(nameSpans, offset);
}

int vxlTranslate_statement(VXLError *error, std::string_view sql, VxlTranslation &out,
                           const VxlNameScope *scope)
{
    out.nameSpans.clear();
    if (!scope)
        return Translator(error, sql, out).run();
    std::string named;
    std::vector<VxlTranslation::Span> nameSpans;
    if (vxlTranslate_names(error, *scope, sql, named, nameSpans) != VXL_SUCCESS)
        return VXL_ERROR;
    int result = Translator(error, named, out).run();
    out.nameSpans = std::move(nameSpans);
    if (result != VXL_SUCCESS)
        if (VXLError *self = vxlHandle_as<VXLError>(error))
            self->errors.offset =
                static_cast<uint32_t>(vxlTranslate_mapOffset(out.nameSpans, self->errors.offset));
    return result;
}

std::vector<VxlSqlToken> vxlTranslate_tokens(std::string_view sql)
{
    return tokenize(sql);
}

std::vector<VxlPlaceholderUse> vxlTranslate_placeholders(std::string_view sql)
{
    std::vector<VxlPlaceholderUse> uses;
    for (const Token &token : tokenize(sql)) {
        if (token.kind != Kind::placeholder)
            continue;
        std::string_view name;
        std::string key = keyOfPlaceholder(sql.substr(token.start, token.end - token.start), name);
        uses.push_back({std::string(name), std::move(key)});
    }
    return uses;
}

void vxlTranslate_mapErrorOffset(VXLError *error, const VxlTranslation &translation)
{
    if (VXLError *self = vxlHandle_as<VXLError>(error))
        self->errors.offset = static_cast<uint32_t>(translation.userOffset(self->errors.offset));
}
