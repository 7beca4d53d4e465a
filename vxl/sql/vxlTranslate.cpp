// vxlTranslate.cpp - the translator: tokens, then one pass that copies
// them into the engine text, rewriting the few constructs it knows.
#include "vxlTranslate.h"

#include "vxlDbErrors.h"
#include "vxlNames.h"
#include "vxlSqlType.h"
#include "vxlStored.h"
#include "vxlTranslateArith.h"
#include "vxlTranslateColumns.h"
#include "vxlTranslateCursor.h"
#include "vxlTranslateLob.h"
#include "vxlTranslateTime.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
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

// The delimiter that closes a q'<...>' literal opened with `open`.
char closingOf(char open)
{
    const char *pairs = "[]{}()<>";
    const char *pair = open ? std::strchr(pairs, open) : nullptr;
    return pair && (pair - pairs) % 2 == 0 ? pair[1] : open;
}

// The end of a national (N'...') or alternative-quote (q'<...>', Nq'<...>')
// literal starting at `at`, or 0 when none starts there. The q form ends
// at its closing delimiter ([ { ( < close with ] } ) >) before a quote.
size_t quotedLiteralEnd(std::string_view sql, size_t at)
{
    size_t n = sql.size(), i = at;
    if (i < n && (sql[i] == 'n' || sql[i] == 'N'))
        i++;
    bool alternative = i < n && (sql[i] == 'q' || sql[i] == 'Q');
    if (alternative)
        i++;
    if (i == at || i >= n || sql[i] != '\'')
        return 0;
    if (!alternative) {
        for (i++; i < n; i++)
            if (sql[i] == '\'' && !(i + 1 < n && sql[i + 1] == '\'' && ++i))
                return i + 1;
        return n;
    }
    if (i + 1 >= n)
        return n;
    char close = closingOf(sql[i + 1]);
    for (i += 2; i + 1 < n; i++)
        if (sql[i] == close && sql[i + 1] == '\'')
            return i + 2;
    return n;
}

// Whether the text after the q of a q'<...>' literal (from its first
// quote) ends with the closing delimiter and a quote.
bool alternativeClosed(std::string_view quoted)
{
    if (quoted.size() < 4 || quoted.back() != '\'')
        return false;
    return quoted[quoted.size() - 2] == closingOf(quoted[1]);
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
        } else if (size_t quoted = quotedLiteralEnd(sql, at); quoted != 0) {
            at = quoted; // N'...', q'[...]', Nq'[...]'
            kind = Kind::string;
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

// A number literal of more than 15 significant digits (no exponent).
bool longNumber(std::string_view literal)
{
    if (literal.find_first_of("eE") != std::string_view::npos)
        return false;
    size_t first = literal.find_first_not_of("0.");
    if (first == std::string_view::npos)
        return false;
    size_t digits = 0;
    for (size_t i = first; i < literal.size(); i++)
        digits += literal[i] != '.';
    size_t point = literal.find('.');
    if (point != std::string_view::npos) { // trailing zeros of a fraction do not count
        size_t last = literal.find_last_not_of('0');
        digits -= literal.size() - 1 - last;
    }
    return digits > 15;
}

// The table of the sequences (vxlSequence.h), made when first needed.
const char *const SEQUENCE_TABLE =
    "CREATE TABLE IF NOT EXISTS \"VXL$SEQUENCE\" (NAME TEXT PRIMARY KEY, NEXT_VALUE INTEGER, "
    "INCREMENT_BY INTEGER, MIN_VALUE INTEGER, MAX_VALUE INTEGER, CYCLE_FLAG INTEGER, CACHE_SIZE INTEGER)";

// Text between quotes `quote`, a quote inside doubled.
std::string quotedWith(const std::string &text, char quote)
{
    std::string quoted(1, quote);
    for (char c : text) {
        quoted += c;
        if (c == quote)
            quoted += quote;
    }
    return quoted + quote;
}

// Text as an engine string literal.
std::string quotedText(const std::string &text)
{
    return quotedWith(text, '\'');
}

// A quoted name without its quotes ("" inside standing for one).
std::string unquoted(std::string_view quoted)
{
    std::string name;
    for (size_t i = 1; i + 1 < quoted.size(); i++) {
        name += quoted[i];
        if (quoted[i] == '"')
            i++;
    }
    return name;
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
        "JSON",   "ROWID",   "INTEGER",      "XMLTYPE"};
    for (const char *w : words)
        if (word == w)
            return true;
    return false;
}

// Words after which a FROM item ends (so the next word is no alias).
// Words a parenthesised group may follow that are no function.
bool operatorWord(const std::string &word)
{
    static const char *const words[] = {"AND", "OR",   "NOT",  "IN",  "VALUES", "SELECT", "THEN",
                                        "ELSE", "WHEN", "EXISTS", "BY", "AS",   "ALL",    "ANY",
                                        "SOME", "CASE", "RETURN", "DEFAULT"};
    for (const char *w : words)
        if (word == w)
            return true;
    return false;
}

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
    Translator(VXLError *error, std::string_view sql, VxlTranslation &out,
               const VxlColumnReader *columns, const VxlNameScope *scope = nullptr)
        : error_(error), sql_(sql), out_(out), tokens_(tokenize(sql)), reader_(columns),
          scope_(scope)
    {
    }

    int run()
    {
        out_.engineSql.clear();
        out_.placeholders.clear();
        out_.spans.clear();
        out_.storeTable.clear();
        out_.renamedTo.clear();
        out_.droppedTable.clear();
        out_.copiedTable.clear();
        out_.after.clear();
        out_.sequenceDdl = VxlTranslation::SequenceDdl::none;
        out_.sequence.clear();
        out_.sequenceOptions.clear();
        out_.sequencesUsed.clear();
        out_.returningInto.clear();
        out_.returningValues.clear();
        out_.returningReread.clear();
        out_.returningRowidSlot = 0;
        out_.castTypes.clear();
        out_.columnSignature.clear();
        if (std::string own = vxlTranslateLob_ownCall(tokens_, lobTokens()); !own.empty())
            return vxlError_set(error_, VXL_ERR_NO_SUCH_COLUMN, own.c_str());
        if (reader_)
            columns_.read(*reader_, sql_, tokens_);
        topSelect_ = isWord(next(0), "SELECT") ? next(0) : std::string::npos;
        numberPlaceholders();
        arithmetic(vxlTranslateArith_terms); // products and quotients first
        findTimeArithmetic();                 // then sums of times
        arithmetic(vxlTranslateArith_sums);   // and sums of numbers
        findRawComparisons();
        findWholeValues();
        findSetQualifiers();
        findLobReads();
        if (columnsRead_)
            out_.columnSignature = columns_.signature();
        size_t first = next(0);
        dml_ = isWord(first, "INSERT") || isWord(first, "UPDATE") || isWord(first, "DELETE");
        if (isWord(first, "ALTER") && isWord(next(first + 1), "TABLE"))
            return alterTable(next(next(first + 1) + 1));
        if (isWord(first, "DROP") && isWord(next(first + 1), "TABLE")) {
            size_t name = next(next(first + 1) + 1);
            if (isWord(name, "IF") && isWord(next(name + 1), "EXISTS"))
                name = next(next(name + 1) + 1);
            out_.droppedTable = lastName(name);
        }
        if (isWord(first, "TRUNCATE") && isWord(next(first + 1), "TABLE")) {
            // Every row goes; the engine's DELETE without WHERE is as quick.
            emit("DELETE FROM", tokens_[first].start, false);
            copy(next(first + 1) + 1, tokens_.size());
            return failed_;
        }
        if (isWord(first, "DELETE") && !isWord(next(first + 1), "FROM")) {
            // DELETE table ...: the engine needs the FROM the database
            // leaves to the user.
            emit("DELETE FROM", tokens_[first].start, false);
            copy(first + 1, tokens_.size());
            return failed_;
        }
        if (isWord(first, "CREATE") && isWord(next(first + 1), "OR") &&
            isWord(next(next(first + 1) + 1), "REPLACE") &&
            isWord(next(next(next(first + 1) + 1) + 1), "VIEW"))
            return replaceView(first, next(next(next(first + 1) + 1) + 1));
        if (isWord(first, "MERGE") && isWord(next(first + 1), "INTO"))
            return merge(next(first + 1));
        if ((isWord(first, "CREATE") || isWord(first, "ALTER") || isWord(first, "DROP")) &&
            isWord(next(first + 1), "SEQUENCE"))
            return sequenceStatement(first, next(next(first + 1) + 1));
        if (isWord(first, "CREATE")) {
            size_t at = next(first + 1);
            if (isWord(at, "GLOBAL") && isWord(next(at + 1), "TEMPORARY"))
                at = next(next(at + 1) + 1);
            if (isWord(at, "TABLE")) {
                size_t open = at + 1;
                while (open < tokens_.size() && !isSymbol(open, '(') && !isWord(open, "AS"))
                    open++;
                if (isWord(open, "AS"))
                    out_.copiedTable = lastName(next(at + 1));
                if (isSymbol(open, '(')) {
                    copy(0, open + 1);
                    table_ = tableName(at + 1, open);
                    out_.storeTable = lastName(previous(open) == std::string::npos ? open : previous(open));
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

    // The name a qualified name (a.b."C") ends with at or after token i, as
    // the engine keeps it: unquoted, or upper case.
    std::string lastName(size_t i) const
    {
        size_t last = i;
        while (isSymbol(next(last + 1), '.') && next(next(last + 1) + 1) < tokens_.size())
            last = next(next(last + 1) + 1);
        if (last >= tokens_.size())
            return std::string();
        return tokens_[last].kind == Kind::name ? unquoted(text(last)) : upper(text(last));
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
        for (size_t i = from; i < to; i++) {
            if (setQualifiers_.count(i))
                continue;
            if (wholeOpens_.erase(i))
                emit("vxl_store_number(", tokens_[i].start, false);
            if (auto open = timeOpens_.find(i); open != timeOpens_.end())
                emit(open->second, tokens_[i].start, false);
            if (timeOperators_.count(i)) {
                emit(",", tokens_[i].start, false);
                continue;
            }
            // A sum closes after its last token, once: a construct that
            // copies its own parts (a select list) closes the sums inside.
            size_t first = i, nested = timeClosed_.size();
            i = rewrite(i, to);
            for (auto close = timeCloses_.lower_bound(first);
                 close != timeCloses_.end() && close->first <= i; ++close) {
                if (std::find(timeClosed_.begin() + static_cast<std::ptrdiff_t>(nested),
                              timeClosed_.end(), close->first) != timeClosed_.end())
                    continue;
                emit(std::string(close->second, ')'), tokens_[i].start, false);
                timeClosed_.push_back(close->first);
            }
            for (auto close = wholeCloses_.lower_bound(first);
                 close != wholeCloses_.end() && *close <= i; close = wholeCloses_.erase(close))
                emit(", 0)", tokens_[i].start, false);
        }
    }

    // ---- values of whole-number columns --------------------------------------
    // A NUMBER(p) or INTEGER column keeps whole numbers: the value an INSERT
    // ... VALUES, an INSERT ... SELECT (by position), an UPDATE ... SET or
    // the same parts of a MERGE give it becomes vxl_store_number(value, 0), rounded as the column
    // keeps it (the store triggers round the other scales).

    bool wholeColumn(const VxlNamedTable &table, const std::string &column) const
    {
        auto it = table.columns.find(column);
        if (it == table.columns.end())
            return false;
        const VxlColumnType &type = it->second;
        return type.dbType == 2010 && type.form == VxlStoredForm::number && !type.numberStar &&
               type.scale == 0;
    }

    std::string nameAt(size_t i) const
    {
        return tokens_[i].kind == Kind::name ? unquoted(text(i)) : upper(text(i));
    }

    // The end of the expression from token i: the token before a comma,
    // closing parenthesis or one of `words` at its own depth.
    size_t expressionEnd(size_t i, std::initializer_list<const char *> words) const
    {
        size_t last = std::string::npos;
        for (size_t at = next(i); at < tokens_.size(); at = next(at + 1)) {
            if (isSymbol(at, ',') || isSymbol(at, ')'))
                break;
            bool ends = false;
            for (const char *word : words)
                ends = ends || isWord(at, word);
            if (ends)
                break;
            if (isSymbol(at, '(') || isWord(at, "CASE")) {
                at = matching(at, 1);
                if (at == std::string::npos)
                    return std::string::npos;
            }
            last = at;
        }
        return last;
    }

    void wrapWhole(size_t first, size_t last)
    {
        if (last == std::string::npos || isWord(first, "DEFAULT"))
            return;
        wholeOpens_.insert(first);
        wholeCloses_.insert(last);
    }

    // The values of a list from token i (VALUES (...) or a select list), by
    // position for the target columns.
    void wholeList(const VxlNamedTable &table, const std::vector<std::string> &targets, size_t i,
                   bool selectList)
    {
        for (size_t k = 0; i < tokens_.size(); k++) {
            size_t last = expressionEnd(i, {"FROM"});
            if (last == std::string::npos || isSymbol(last, '*'))
                return; // a * gives columns the text does not show
            size_t after = next(last + 1), value = last;
            if (selectList && aliasAt(next(i), last)) {
                value = previous(last);
                if (isWord(value, "AS"))
                    value = previous(value);
            }
            if (k < targets.size() && wholeColumn(table, targets[k]))
                wrapWhole(next(i), value);
            if (!isSymbol(after, ','))
                return;
            i = after + 1;
        }
    }

    // SET column = value, ... from token at (not SET (a, b) = (subquery)).
    void wholeSet(const VxlNamedTable &table, size_t at)
    {
        while (at < tokens_.size()) {
            size_t column = at;
            while (isSymbol(next(column + 1), '.'))
                column = next(next(column + 1) + 1);
            if (column >= tokens_.size() || tokens_[column].kind == Kind::symbol ||
                !isSymbol(next(column + 1), '='))
                return;
            size_t value = next(next(column + 1) + 1);
            size_t last =
                expressionEnd(value, {"WHERE", "RETURNING", "RETURN", "FROM", "DELETE", "WHEN"});
            if (wholeColumn(table, nameAt(column)))
                wrapWhole(value, last);
            if (last == std::string::npos || !isSymbol(next(last + 1), ','))
                return;
            at = next(next(last + 1) + 1);
        }
    }

    // [(columns)] VALUES (...), ... | SELECT ... from token at.
    void wholeInsert(const VxlNamedTable &table, size_t at)
    {
        std::vector<std::string> targets = table.order;
        if (isSymbol(at, '(')) {
            size_t close = matching(at, 1);
            if (close == std::string::npos)
                return;
            targets.clear();
            for (size_t i = next(at + 1); i < close; i = next(i + 1)) {
                while (isSymbol(next(i + 1), '.'))
                    i = next(next(i + 1) + 1); // t.column
                if (i < close && !isSymbol(i, ','))
                    targets.push_back(nameAt(i));
            }
            at = next(close + 1);
        }
        if (isWord(at, "VALUES")) {
            for (size_t open = next(at + 1); isSymbol(open, '(');) {
                size_t close = matching(open, 1);
                if (close == std::string::npos)
                    return;
                wholeList(table, targets, open + 1, false);
                if (!isSymbol(next(close + 1), ','))
                    return;
                open = next(next(close + 1) + 1);
            }
        } else if (isWord(at, "SELECT")) {
            // By position in a lone select list: the branches of UNION and
            // its kin are left as they are (the rows keep their fractions).
            for (size_t i = at; i < tokens_.size(); i = next(i + 1)) {
                if (isSymbol(i, '(') && (i = matching(i, 1)) == std::string::npos)
                    return;
                if (isWord(i, "UNION") || isWord(i, "INTERSECT") || isWord(i, "EXCEPT") ||
                    isWord(i, "MINUS"))
                    return;
            }
            size_t items = next(at + 1);
            if (isWord(items, "DISTINCT") || isWord(items, "ALL"))
                items = next(items + 1);
            wholeList(table, targets, items, true);
        }
    }

    void findWholeValues()
    {
        size_t first = next(0);
        bool insert = isWord(first, "INSERT"), update = isWord(first, "UPDATE");
        bool merge = isWord(first, "MERGE");
        size_t name = next(first + 1);
        if ((insert || merge) && isWord(name, "INTO"))
            name = next(name + 1);
        const VxlNamedTable *table = insert || update || merge ? columns_.at(name) : nullptr;
        if (!table)
            return;
        columnsRead_ = true;
        if (merge) {
            // WHEN MATCHED THEN UPDATE SET ..., WHEN NOT MATCHED THEN INSERT ...
            for (size_t at = findWord(name, "THEN"); at < tokens_.size();
                 at = findWord(at + 1, "THEN")) {
                size_t verb = next(at + 1);
                if (isWord(verb, "UPDATE") && isWord(next(verb + 1), "SET"))
                    wholeSet(*table, next(next(verb + 1) + 1));
                else if (isWord(verb, "INSERT"))
                    wholeInsert(*table, next(verb + 1));
            }
            return;
        }
        size_t at = next(name + 1);
        if (isWord(at, "AS"))
            at = next(at + 1);
        if (at >= tokens_.size())
            return;
        if (tokens_[at].kind == Kind::name ||
            (tokens_[at].kind == Kind::word && !isWord(at, "VALUES") && !isWord(at, "SELECT") &&
             !isWord(at, "SET") && !isWord(at, "WITH") && !isWord(at, "DEFAULT")))
            at = next(at + 1); // the alias
        if (update && isWord(at, "SET"))
            wholeSet(*table, next(at + 1));
        else if (insert)
            wholeInsert(*table, at);
    }

    // UPDATE t [alias] SET q.c = ..., (q.c1, q.c2) = (...): the engine
    // takes no qualifier on a column being set, so the qualifier and its
    // dot are left out.
    void findSetQualifiers()
    {
        size_t first = next(0);
        if (!isWord(first, "UPDATE"))
            return;
        size_t set = findWord(first, "SET");
        auto target = [&](size_t at) {
            bool qualifier = at < tokens_.size() &&
                             (tokens_[at].kind == Kind::word || tokens_[at].kind == Kind::name);
            size_t dot = next(at + 1);
            if (qualifier && isSymbol(dot, '.')) {
                setQualifiers_.insert(at);
                setQualifiers_.insert(dot);
            }
        };
        int depth = 0;
        bool starts = true; // the next token starts a target
        for (size_t at = next(set + 1); at < tokens_.size(); at = next(at + 1)) {
            if (depth == 0 && (isWord(at, "WHERE") || isWord(at, "RETURNING") ||
                               isWord(at, "RETURN")))
                break;
            if (isSymbol(at, '(')) {
                // a list of targets, or a value's parentheses
                if (depth == 0 && starts) {
                    depth = 1;
                    starts = true;
                    continue;
                }
                at = matching(at, 1);
                if (at == std::string::npos)
                    return;
                continue;
            }
            if (isSymbol(at, ')') && depth == 1) {
                depth = 0;
                continue;
            }
            if (isSymbol(at, ',')) {
                starts = true;
                continue;
            }
            if (starts)
                target(at);
            starts = false;
        }
    }

    // ---- arithmetic on times ----------------------------------------------------
    // `a + b` and `a - b` where a or b is written as a time (a DATE,
    // TIMESTAMP or INTERVAL literal, SYSDATE and its kin, a call of TO_DATE,
    // TO_TIMESTAMP, TO_TIMESTAMP_TZ, ADD_MONTHS, LAST_DAY, or such a sum
    // itself) become vxl_time_add(a, b) and vxl_time_sub(a, b). An operand
    // is one primary: a name, a literal, a call or a parenthesised group.

    // The token that closes (step 1) or opens (step -1) the bracket at token
    // i: a parenthesis, or CASE ... END.
    size_t matching(size_t i, int step) const
    {
        bool words = isWord(i, "CASE") || isWord(i, "END");
        int depth = 0;
        for (size_t at = i; at < tokens_.size(); at += static_cast<size_t>(step)) {
            if (words ? isWord(at, "CASE") : isSymbol(at, '('))
                depth += step;
            else if (words ? isWord(at, "END") : isSymbol(at, ')'))
                depth -= step;
            if (depth == 0)
                return at;
            if (at == 0 && step < 0)
                break;
        }
        return std::string::npos;
    }

    bool isUnitWord(size_t i) const
    {
        for (const char *unit : {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"})
            if (isWord(i, unit))
                return true;
        return false;
    }

    // The last token of INTERVAL 'v' units starting at token i.
    size_t intervalEnd(size_t i, size_t to) const
    {
        size_t last = next(i + 1);
        for (size_t at = next(last + 1); at < to;) {
            bool unit = isUnitWord(at);
            if (!unit && !(isWord(at, "TO") && last != next(i + 1)))
                break;
            last = at;
            at = next(at + 1);
            if (unit && isSymbol(at, '(')) {
                last = matching(at, 1);
                if (last == std::string::npos)
                    return at;
                at = next(last + 1);
            }
        }
        return last;
    }

    bool timeWord(size_t i) const
    {
        for (const char *word : {"SYSDATE", "SYSTIMESTAMP", "CURRENT_DATE", "CURRENT_TIMESTAMP",
                                 "LOCALTIMESTAMP"})
            if (isWord(i, word) && !isSymbol(next(i + 1), '('))
                return true;
        return false;
    }

    bool timeCall(size_t i) const
    {
        for (const char *word : {"TO_DATE", "TO_TIMESTAMP", "TO_TIMESTAMP_TZ", "ADD_MONTHS",
                                 "LAST_DAY"})
            if (isWord(i, word) && isSymbol(next(i + 1), '('))
                return true;
        return false;
    }

    // The type of the column named from token first to last (maybe
    // qualified) of a table the statement names; null for none.
    const VxlColumnType *columnType(size_t first, size_t last) const
    {
        if (!reader_)
            return nullptr;
        columnsRead_ = true;
        auto nameOf = [&](size_t at) {
            return tokens_[at].kind == Kind::name ? unquoted(text(at)) : upper(text(at));
        };
        std::string qualifier;
        if (last != first)
            qualifier = nameOf(previous(previous(last)));
        return columns_.find(qualifier, nameOf(last));
    }

    // Whether the name from token first to last (a column, maybe
    // qualified) is a column of a time type of a table the statement names.
    bool timeColumn(size_t first, size_t last) const
    {
        const VxlColumnType *type = columnType(first, last);
        if (!type)
            return false;
        switch (type->form) {
        case VxlStoredForm::date:
        case VxlStoredForm::timestamp:
        case VxlStoredForm::timestampTz:
        case VxlStoredForm::timestampLtz:
        case VxlStoredForm::intervalYM:
        case VxlStoredForm::intervalDS: return true;
        default: return false;
        }
    }

    bool literalAt(size_t i) const
    {
        return (isWord(i, "DATE") || isWord(i, "TIMESTAMP") || isWord(i, "INTERVAL")) &&
               next(i + 1) < tokens_.size() && tokens_[next(i + 1)].kind == Kind::string;
    }

    struct Operand {
        size_t first = std::string::npos, last = std::string::npos;
        bool time = false;
    };

    // The primary that starts at token i.
    Operand operandFrom(size_t i) const
    {
        Operand o{i, i, false};
        if (i >= tokens_.size())
            return {};
        if (auto term = termStarts_.find(i); term != termStarts_.end())
            return {i, term->second, false};
        if (literalAt(i)) {
            o.last = isWord(i, "INTERVAL") ? intervalEnd(i, tokens_.size()) : next(i + 1);
            o.time = true;
        } else if (isSymbol(i, '(')) {
            o.last = matching(i, 1);
        } else if (tokens_[i].kind == Kind::word && isSymbol(next(i + 1), '(')) {
            o.last = matching(next(i + 1), 1);
            o.time = timeCall(i);
        } else if (tokens_[i].kind == Kind::word || tokens_[i].kind == Kind::name) {
            std::string word = upper(text(i));
            if (word == "CASE") {
                o.last = matching(i, 1);
                return o.last == std::string::npos ? Operand{} : o;
            }
            if (clauseWord(word) || operatorWord(word) || word == "NULL")
                return {};
            while (isSymbol(next(o.last + 1), '.') && next(next(o.last + 1) + 1) < tokens_.size())
                o.last = next(next(o.last + 1) + 1);
            o.time = timeWord(i) || timeColumn(o.first, o.last);
        } else if (tokens_[i].kind != Kind::number && tokens_[i].kind != Kind::string &&
                   tokens_[i].kind != Kind::placeholder) {
            return {};
        }
        return o.last == std::string::npos ? Operand{} : o;
    }

    // The primary that ends at token i.
    Operand operandTo(size_t i) const
    {
        if (i == std::string::npos)
            return {};
        if (auto done = timeSums_.find(i); done != timeSums_.end())
            return {done->second, i, true};
        if (auto term = termEnds_.find(i); term != termEnds_.end())
            return {term->second, i, false};
        // An INTERVAL literal ends with its units (or their precision).
        for (size_t at = i, steps = 0; at != std::string::npos && steps < 16;
             at = previous(at), steps++) {
            if (literalAt(at) && isWord(at, "INTERVAL")) {
                if (intervalEnd(at, tokens_.size()) == i)
                    return {at, i, true};
                break;
            }
        }
        Operand o{i, i, false};
        if (isSymbol(i, ')')) {
            o.first = matching(i, -1);
            if (o.first == std::string::npos)
                return {};
            // (a sum of times) is a time.
            auto inner = timeSums_.find(previous(i));
            o.time = inner != timeSums_.end() && inner->second == next(o.first + 1);
            size_t name = previous(o.first);
            if (name != std::string::npos && tokens_[name].kind == Kind::word &&
                !clauseWord(upper(text(name))) && !operatorWord(upper(text(name)))) {
                o.time = timeCall(name);
                o.first = name;
            }
        } else if (tokens_[i].kind == Kind::string) {
            size_t word = previous(i);
            if (word != std::string::npos && (isWord(word, "DATE") || isWord(word, "TIMESTAMP"))) {
                o.first = word;
                o.time = true;
            }
        } else if (tokens_[i].kind == Kind::word || tokens_[i].kind == Kind::name) {
            std::string word = upper(text(i));
            if (word == "END") { // CASE ... END
                o.first = matching(i, -1);
                return o.first == std::string::npos ? Operand{} : o;
            }
            if (clauseWord(word) || operatorWord(word) || isUnitWord(i))
                return {};
            while (o.first > 1 && isSymbol(previous(o.first), '.') &&
                   previous(previous(o.first)) != std::string::npos)
                o.first = previous(previous(o.first));
            o.time = timeWord(i) || timeColumn(o.first, o.last);
        } else if (tokens_[i].kind != Kind::number && tokens_[i].kind != Kind::placeholder) {
            return {};
        }
        return o;
    }

    // TRUNC(x, 'unit') and ROUND(x, 'unit') round times (numbers have no
    // text argument); so do TRUNC(t) and ROUND(t) of a time written as one.
    bool dateRounding(size_t name) const
    {
        size_t open = next(name + 1);
        Operand first = operandFrom(next(open + 1));
        if (first.first == std::string::npos)
            return false;
        size_t after = next(first.last + 1);
        if (isSymbol(after, ')'))
            return first.time;
        size_t unit = next(after + 1);
        return isSymbol(after, ',') && unit < tokens_.size() &&
               tokens_[unit].kind == Kind::string && isSymbol(next(unit + 1), ')');
    }

    // A pass of vxlTranslateArith.h over the statement's tokens.
    void arithmetic(void (*pass)(const VxlArithTokens &, VxlArithRewrite))
    {
        auto operand = [](Operand o) { return VxlArithOperand{o.first, o.last, o.time}; };
        pass({sql_, tokens_, [&](size_t i) { return operand(operandTo(i)); },
              [&](size_t i) { return operand(operandFrom(i)); }, [&](size_t i) { return next(i); },
              [&](size_t i) { return previous(i); }},
             {timeOpens_, timeOperators_, timeCloses_, termEnds_, termStarts_, decimals_});
    }

    // A RAW column compared with text (a literal or a bind): the text is
    // hexadecimal digits, compared as the bytes HEXTORAW makes of them.
    void findRawComparisons()
    {
        static const std::set<std::string_view> comparisons = {"=", "<>", "!=", "^=", "<", ">", "<=", ">="};
        auto column = [&](const Operand &o) {
            bool name = tokens_[o.last].kind == Kind::word || tokens_[o.last].kind == Kind::name;
            const VxlColumnType *type = name && (o.first == o.last || isSymbol(previous(o.last), '.'))
                                            ? columnType(o.first, o.last)
                                            : nullptr;
            return type && type->form == VxlStoredForm::bytes;
        };
        auto text_ = [&](const Operand &o) {
            return o.first == o.last &&
                   (tokens_[o.first].kind == Kind::string || tokens_[o.first].kind == Kind::placeholder);
        };
        for (size_t i = 0; i < tokens_.size(); i++) {
            if (tokens_[i].kind != Kind::symbol || !comparisons.count(text(i)))
                continue;
            Operand left = operandTo(previous(i)), right = operandFrom(next(i + 1));
            if (left.first == std::string::npos || right.first == std::string::npos)
                continue;
            const Operand *hex = column(left) && text_(right)   ? &right
                                 : column(right) && text_(left) ? &left
                                                                : nullptr;
            if (!hex)
                continue;
            timeOpens_[hex->first] += "vxl_store_raw(";
            timeCloses_[hex->last]++;
        }
    }

    VxlLobTokens lobTokens()
    {
        return {[this](size_t i) { return next(i); },
                [this](size_t i) { return previous(i); },
                [this](size_t i, const char *word) { return isWord(i, word); },
                [this](size_t i, char c) { return isSymbol(i, c); },
                [this](size_t i) { return nameAt(i); },
                [this](size_t i, int step) { return matching(i, step); }};
    }

    void findLobReads()
    {
        if (reader_ && vxlTranslateLob_reads(tokens_, lobTokens(), columns_, topSelect_,
                                             setQualifiers_, {timeOpens_, timeCloses_, lobRenamed_}))
            columnsRead_ = true;
    }

    void findTimeArithmetic()
    {
        for (size_t i = 0; i < tokens_.size(); i++) {
            bool plus = isSymbol(i, '+'), minus = isSymbol(i, '-');
            if ((!plus && !minus) || tokens_[i].end != tokens_[i].start + 1)
                continue;
            Operand left = operandTo(previous(i));
            Operand right = operandFrom(next(i + 1));
            if (left.first == std::string::npos || right.first == std::string::npos ||
                !(left.time || right.time))
                continue;
            std::string open = plus ? "vxl_time_add(" : "vxl_time_sub(";
            timeOpens_[left.first] = open + timeOpens_[left.first];
            timeOperators_.insert(i);
            timeCloses_[right.last]++;
            timeSums_[right.last] = left.first;
        }
    }

    // Emits token i (or the construct starting there); returns the last
    // token used.
    size_t rewrite(size_t i, size_t to)
    {
        const Token &token = tokens_[i];
        if (auto renamed = lobRenamed_.find(i); renamed != lobRenamed_.end()) {
            emit(renamed->second, token.start, false);
            return i;
        }
        if (token.kind == Kind::placeholder) {
            std::string parameter(1, '?');
            std::string_view name;
            parameter += std::to_string(numbers_[placeholderKey(i, name)]);
            emit(parameter, token.start, false);
            return i;
        }
        if (token.kind == Kind::string) {
            stringLiteral(i);
            return i;
        }
        if (size_t number = next(i + 1); isSymbol(i, '-') && number < to &&
                                         tokens_[number].kind == Kind::number &&
                                         (longNumber(text(number)) || decimals_.count(number)) &&
                                         operandTo(previous(i)).first == std::string::npos) {
            // A negative one too: the engine's minus of the text is a double.
            if (auto open = timeOpens_.find(number); open != timeOpens_.end())
                emit(open->second, token.start, false);
            emit("'-" + std::string(text(number)) + "'", token.start, false);
            return number;
        }
        if (token.kind == Kind::number && (longNumber(text(i)) || decimals_.count(i))) {
            // More digits than an engine real keeps, or an operand of the
            // database's arithmetic: the decimal text, which NUMBER columns
            // and the number functions read exactly.
            emit("'" + std::string(text(i)) + "'", token.start, false);
            return i;
        }
        // A quoted name may name a sequence too (one of a schema).
        bool sequence = isSymbol(next(i + 1), '.') &&
                        (isWord(next(next(i + 1) + 1), "NEXTVAL") ||
                         isWord(next(next(i + 1) + 1), "CURRVAL"));
        if (token.kind != Kind::word && !(token.kind == Kind::name && sequence)) {
            emit(text(i), token.start, true);
            return i;
        }
        // Names not quoted are upper case, as the database keeps them.
        std::string word = upper(text(i));
        if (size_t dot = next(i + 1), value = next(dot + 1);
            isSymbol(dot, '.') && (isWord(value, "NEXTVAL") || isWord(value, "CURRVAL")) &&
            !isSymbol(previous(i), '.')) {
            std::string name = token.kind == Kind::name ? unquoted(text(i)) : word;
            bool nextValue = isWord(value, "NEXTVAL");
            if (nextValue)
                out_.sequencesUsed.push_back(name);
            emit(std::string(nextValue ? "vxl_nextval(" : "vxl_currval(") + quotedText(name) + ")",
                 token.start, false);
            return value;
        }
        if (isSymbol(previous(i), '.')) {
            emit(word, token.start, true);
            return i;
        }
        if (word == "SELECT")
            return selectList(i, to);
        if (word == "ORDER" && isWord(next(i + 1), "BY"))
            return orderBy(i, to);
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
        if (word == "INTERVAL" && next(i + 1) < to && tokens_[next(i + 1)].kind == Kind::string)
            return intervalLiteral(i, to);
        if (!call && word == "LOCALTIMESTAMP") {
            emit("(vxl_localtimestamp())", token.start, false);
            return i;
        }
        if ((word == "TRUNC" || word == "ROUND") && call && dateRounding(i)) {
            emit(word == "TRUNC" ? "vxl_date_trunc" : "vxl_date_round", token.start, false);
            return i;
        }
        if (word == "EXTRACT" && call) {
            // EXTRACT(field FROM x) is vxl_extract('FIELD', x).
            size_t open = next(i + 1), field = next(open + 1), from = next(field + 1);
            if (field < to && tokens_[field].kind == Kind::word && isWord(from, "FROM")) {
                emit("vxl_extract('" + upper(text(field)) + "',", token.start, false);
                return from;
            }
        }
        if (word == "MINUS") {
            emit("EXCEPT", token.start, false);
            return i;
        }
        if (word == "DUAL") {
            size_t before = previous(i);
            if (before != std::string::npos &&
                (isWord(before, "FROM") || isSymbol(before, ',') || isWord(before, "USING"))) {
                size_t after = next(i + 1);
                bool alias = after < to && tokens_[after].kind == Kind::word &&
                             !clauseWord(upper(text(after)));
                emit(alias ? "(SELECT 'X' AS DUMMY)" : "(SELECT 'X' AS DUMMY) DUAL", token.start,
                     false);
                return i;
            }
        }
        if (word == "TRIM" && call) {
            size_t last = trimFrom(i);
            if (last != std::string::npos)
                return last;
        }
        if (size_t last = rowidComparison(i, to); last != std::string::npos)
            return last;
        if (word == "CAST" && call) {
            size_t last = cast(i);
            if (last != std::string::npos)
                return last;
        }
        if (word == "FOR" && isWord(next(i + 1), "UPDATE"))
            return forUpdate(i, to);
        if (dml_ && (word == "RETURNING" || word == "RETURN")) {
            size_t last = returning(i, to);
            if (last != std::string::npos)
                return last;
        }
        if (word == "OFFSET" || word == "FETCH") {
            size_t last = rowLimit(i, to);
            if (last != std::string::npos)
                return last;
        }
        emit(word, token.start, true);
        return i;
    }

    // SELECT and its select list: each item that has no alias gets the
    // name the database gives it (vxlTranslate_columnName), so that the
    // columns describe as users expect. The last token of the list.
    size_t selectList(size_t i, size_t to)
    {
        emit("SELECT", tokens_[i].start, true);
        size_t from = i + 1, at = next(from);
        if (isWord(at, "DISTINCT") || isWord(at, "UNIQUE") || isWord(at, "ALL")) {
            copy(from, at);
            emit(isWord(at, "ALL") ? "ALL" : "DISTINCT", tokens_[at].start, false);
            from = at + 1;
        }
        // A * makes columns the list does not show: no CAST is placed then.
        bool top = i == topSelect_, star = false;
        size_t last = items(from, to, false, [this, top, &star](size_t item, size_t end) {
            star = star || isSymbol(previous(end), '*');
            if (top)
                out_.castTypes.push_back(castType(item, end));
            selectItem(item, end);
        });
        if (star && top)
            out_.castTypes.clear();
        return last;
    }

    // ORDER BY: nulls sort after every value, before them with DESC, unless
    // the item says NULLS FIRST or LAST (the engine's nulls are smallest).
    // The last token of the clause.
    size_t orderBy(size_t i, size_t to)
    {
        size_t by = next(i + 1);
        emit("ORDER", tokens_[i].start, true);
        copy(i + 1, by + 1);
        return items(by + 1, to, true, [this](size_t item, size_t end) { orderItem(item, end); });
    }

    // The items of a select list or ORDER BY from `from`: each up to a
    // comma at its depth is given to `each`, the commas copied; the list
    // ends before a clause word or ';' at its depth, or a ')' that closes
    // it. The last token of the list.
    template <class Each>
    size_t items(size_t from, size_t to, bool orderBy, Each each)
    {
        size_t end = from, item = from;
        int depth = 0;
        for (; end < to; end++) {
            if (isSymbol(end, '('))
                depth++;
            else if (isSymbol(end, ')') && depth-- == 0)
                break;
            if (depth > 0)
                continue;
            bool word = tokens_[end].kind == Kind::word;
            bool ends = isSymbol(end, ';') || (word && clauseWord(upper(text(end)))) ||
                        (!orderBy && (isWord(end, "FROM") || isWord(end, "INTO")));
            if (ends || isSymbol(end, ',')) {
                each(item, end);
                if (ends)
                    return end - 1;
                emit(",", tokens_[end].start, true);
                item = end + 1;
            }
        }
        each(item, end);
        return end - 1;
    }

    void orderItem(size_t from, size_t to)
    {
        size_t last = previous(to);
        if (last == std::string::npos || last < from) {
            copy(from, to);
            return;
        }
        copy(from, last + 1);
        bool placed = false;
        for (size_t j = from; j <= last; j++)
            placed = placed || isWord(j, "NULLS");
        if (!placed)
            emit(isWord(last, "DESC") ? " NULLS FIRST" : " NULLS LAST", tokens_[last].end, false);
        copy(last + 1, to);
    }

    // ROWID = :r or ROWID = 'text': a rowid's text finds its row
    // (vxlStmtRowid.h). The last token used, npos for anything else.
    size_t rowidComparison(size_t i, size_t to)
    {
        size_t equals = next(i + 1), value = next(equals + 1);
        if (!isWord(i, "ROWID") || !isSymbol(equals, '=') ||
            tokens_[equals].end != tokens_[equals].start + 1 || value >= to ||
            (tokens_[value].kind != Kind::placeholder && tokens_[value].kind != Kind::string))
            return std::string::npos;
        emit("ROWID = vxl_rowid_row(", tokens_[i].start, true);
        rewrite(value, to);
        emit(")", tokens_[value].end, false);
        return value;
    }

    // The type text of a select item that is CAST(... AS type) [alias].
    std::string castType(size_t from, size_t to) const
    {
        size_t first = next(from), as = 0;
        if (!isWord(first, "CAST") || !isSymbol(next(first + 1), '('))
            return std::string();
        size_t close = closing(next(first + 1), "AS", as);
        size_t after = next(close + 1);
        bool alone = after >= to || (isWord(after, "AS") ? next(next(after + 1) + 1) >= to
                                                         : next(after + 1) >= to);
        if (as == std::string::npos || close >= to || !alone)
            return std::string();
        size_t typeFrom = next(as + 1), typeLast = previous(close);
        if (typeFrom > typeLast)
            return std::string();
        return std::string(sql_.substr(tokens_[typeFrom].start, tokens_[typeLast].end - tokens_[typeFrom].start));
    }

    // Whether the last token of a select item [from, last] is its alias
    // (`expr alias`, `expr AS alias`).
    bool aliasAt(size_t from, size_t last) const
    {
        size_t before = previous(last);
        bool alone = before == std::string::npos || before < from;
        if (alone || isSymbol(before, '.') ||
            (tokens_[last].kind != Kind::word && tokens_[last].kind != Kind::name))
            return false;
        static const char *const closing[] = {"END",  "NULL",   "DAY",    "MONTH", "YEAR",
                                              "HOUR", "MINUTE", "SECOND", "TRUE",  "FALSE"};
        bool keyword = false;
        for (const char *word : closing)
            keyword = keyword || isWord(last, word);
        Kind kind = tokens_[before].kind;
        return isWord(before, "AS") ||
               (!keyword && (kind == Kind::word || kind == Kind::name || kind == Kind::string ||
                             kind == Kind::number || isSymbol(before, ')')));
    }

    // One item of a select list, tokens [from, to), and its alias.
    void selectItem(size_t from, size_t to)
    {
        size_t last = previous(to);
        if (last == std::string::npos || last < from || isSymbol(last, '*')) {
            copy(from, to);
            return;
        }
        copy(from, last + 1);
        if (aliasAt(from, last)) {
            copy(last + 1, to);
            return;
        }
        // A column (t.col, "Quoted") is named by its last part, anything
        // else by its text: upper case outside quoted names, no spaces.
        bool column = true;
        std::string name;
        for (size_t j = from; j < to; j++) {
            if (!significant(j))
                continue;
            Kind kind = tokens_[j].kind;
            column = column && (kind == Kind::word || kind == Kind::name || isSymbol(j, '.'));
            name += kind == Kind::name ? std::string(text(j)) : upper(text(j));
        }
        if (column) {
            name = tokens_[last].kind == Kind::name ? unquoted(text(last)) : upper(text(last));
        }
        emit(" AS " + vxlTranslate_quoted(name.substr(0, 128)), tokens_[last].end, false);
        copy(last + 1, to);
    }

    // The ')' that closes the '(' at `open`, and the first `word` at its
    // depth inside (npos when none).
    size_t closing(size_t open, const char *word, size_t &found) const
    {
        found = std::string::npos;
        size_t close = open + 1;
        for (int depth = 0; close < tokens_.size(); close++) {
            if (isSymbol(close, '('))
                depth++;
            else if (isSymbol(close, ')') && depth-- == 0)
                break;
            else if (depth == 0 && found == std::string::npos && isWord(close, word))
                found = close;
        }
        return close;
    }

    // TRIM([LEADING | TRAILING | BOTH] [c] FROM s) as LTRIM, RTRIM or TRIM
    // (s, c); npos for TRIM(s), which is the function's own.
    size_t trimFrom(size_t i)
    {
        size_t open = next(i + 1), from = 0;
        size_t close = closing(open, "FROM", from);
        if (from == std::string::npos || close >= tokens_.size())
            return std::string::npos;
        size_t at = next(open + 1);
        const char *function = "TRIM(";
        if (isWord(at, "LEADING") || isWord(at, "TRAILING") || isWord(at, "BOTH")) {
            function = isWord(at, "LEADING") ? "LTRIM(" : isWord(at, "TRAILING") ? "RTRIM(" : "TRIM(";
            at = next(at + 1);
        }
        std::string set = at < from ? piece(at, from) : "' '";
        emit(std::string(function) + piece(from + 1, close) + ", " + set + ")", tokens_[i].start, false);
        return close;
    }

    // CAST(e AS type) to a number or character type of the database: the
    // value as the type keeps it (vxl_cast_number rounds to the scale and
    // checks the precision, vxl_cast_text checks the length and pads CHAR);
    // to BINARY_FLOAT or BINARY_DOUBLE an engine REAL. The last token
    // used, or npos for a CAST the engine takes as written.
    size_t cast(size_t i)
    {
        size_t open = next(i + 1), as = 0;
        size_t close = closing(open, "AS", as);
        if (as == std::string::npos || close >= tokens_.size())
            return std::string::npos;
        size_t typeFrom = next(as + 1), typeLast = previous(close);
        if (typeFrom > typeLast)
            return std::string::npos;
        VxlColumnType type;
        std::string_view typeText =
            sql_.substr(tokens_[typeFrom].start, tokens_[typeLast].end - tokens_[typeFrom].start);
        if (!vxlSqlType_fromVarenta(typeText, type))
            return std::string::npos;
        std::string value = piece(open + 1, as);
        std::string engine;
        if (type.dbType == 2010 && type.form == VxlStoredForm::number) {
            bool any = type.numberStar || type.scale == -127;
            engine = "vxl_cast_number(" + value + ", " + std::to_string(any ? 0 : type.precision) +
                     ", " + std::to_string(any ? 127 : type.scale) + ")";
        } else if (type.dbType >= 2001 && type.dbType <= 2004) {
            engine = "vxl_cast_text(" + value + ", " + std::to_string(type.length) + ", " +
                     (type.charSemantics ? "1" : "0") + ", " + (type.dbType >= 2003 ? "1" : "0") + ")";
        } else if (type.form == VxlStoredForm::real) {
            engine = "CAST(" + value + " AS REAL)";
        } else if (std::string time = vxlTranslateTime_cast(type, value); !time.empty()) {
            engine = time;
        } else {
            return std::string::npos;
        }
        emit(engine, tokens_[i].start, false);
        return close;
    }

    // A string literal as the engine writes it: N'...' as '...', q'[...]'
    // with its quotes doubled, and the empty string, which is null in this
    // database, as NULL.
    void stringLiteral(size_t i)
    {
        std::string_view literal = text(i);
        size_t quote = literal.find('\'');
        bool alternative = quote > 0 && (literal[quote - 1] == 'q' || literal[quote - 1] == 'Q');
        size_t from = quote + (alternative ? 2 : 1);
        size_t end = literal.size() >= from + (alternative ? 2 : 1) ? literal.size() - (alternative ? 2 : 1) : from;
        std::string_view body = literal.substr(from, end - from);
        if (alternative && !alternativeClosed(literal.substr(quote))) {
            failed_ = vxlError_set(error_, VXL_ERR_UNTERMINATED_STRING);
            if (VXLError *self = vxlHandle_as<VXLError>(error_))
                self->errors.offset = static_cast<uint32_t>(tokens_[i].start);
        } else if (body.empty() && literal.size() >= from + 1) {
            bool glued = !out_.engineSql.empty() && wordByte(out_.engineSql.back());
            emit(glued ? " NULL" : "NULL", tokens_[i].start, false);
        } else if (quote == 0) {
            emit(literal, tokens_[i].start, true);
        } else if (!alternative) {
            emit(literal.substr(quote), tokens_[i].start + quote, true);
        } else {
            std::string engine = "'";
            for (char c : body) {
                engine += c;
                if (c == '\'')
                    engine += '\'';
            }
            emit(engine + "'", tokens_[i].start, false);
        }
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
        const std::string written = value;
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
            VxlZonedFields zoned;
            if (timestamp && vxlStored_readTime(written, zoned) && zoned.hasOffset) {
                // With a time zone: the stored form of WITH TIME ZONE.
                VXLDateTime instant;
                instant.seconds = vxlStored_instantOf(zoned);
                instant.nanoseconds = zoned.fields.fsecond;
                instant.offsetMinutes = static_cast<int16_t>(zoned.offsetMinutes);
                std::string stored;
                vxlStored_timestampToText(instant, VxlStoredTime::timestampTz, stored);
                emit("'" + stored + "'", tokens_[i].start, false);
                return literal;
            }
            failed_ = vxlError_set(error_, VXL_ERR_STORED_DATE_FORMAT);
            blame(literal);
            return literal;
        }
        emit("'" + value + "'", tokens_[i].start, false);
        return literal;
    }

    // Puts the parse offset of the error just recorded at a token.
    void blame(size_t token)
    {
        if (VXLError *self = vxlHandle_as<VXLError>(error_))
            self->errors.offset = static_cast<uint32_t>(tokens_[token].start);
    }

    // INTERVAL 'value' units [(precision)] [TO unit [(precision)]] becomes
    // the stored text of the interval (ZKV-01867 at the literal when the
    // value does not fit its units).
    size_t intervalLiteral(size_t i, size_t to)
    {
        size_t literal = next(i + 1), last = intervalEnd(i, to);
        std::string units; // the unit words, without their precisions
        for (size_t at = next(literal + 1); at <= last && at < to; at = next(at + 1)) {
            if (isSymbol(at, '('))
                at = matching(at, 1);
            if (at == std::string::npos)
                break;
            if (!isSymbol(at, ')')) {
                if (!units.empty())
                    units += ' ';
                units += upper(text(at));
            }
        }
        std::string_view quoted = text(literal);
        std::string value(quoted.substr(1, quoted.size() >= 2 ? quoted.size() - 2 : 0));
        std::string stored;
        if (!vxlTranslateTime_interval(value, units, stored)) {
            failed_ = vxlError_set(error_, VXL_ERR_STORED_INTERVAL);
            blame(literal);
            return last;
        }
        emit("'" + stored + "'", tokens_[i].start, false);
        return last;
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

    // RETURNING (or RETURN) expr, ... INTO :b, ... of a DML statement: the
    // engine returns the expressions as rows, and the placeholders after
    // INTO say where they go (they are no values of the statement). The
    // last token used, or npos without INTO (copied as it is).
    size_t returning(size_t i, size_t to)
    {
        int depth = 0;
        size_t into = to;
        for (size_t j = i + 1; j < to && into == to; j++) {
            if (isSymbol(j, '('))
                depth++;
            else if (isSymbol(j, ')'))
                depth--;
            else if (depth == 0 && isWord(j, "INTO"))
                into = j;
        }
        if (into == to)
            return std::string::npos;
        emit("RETURNING", tokens_[i].start, false);
        copy(i + 1, into);
        storedReread(i + 1, into);
        size_t last = into;
        for (size_t j = into + 1; j < to && !isSymbol(j, ';'); j++) {
            if (tokens_[j].kind == Kind::placeholder) {
                std::string_view name;
                out_.returningInto.push_back(
                    static_cast<uint32_t>(numbers_[placeholderKey(j, name)]));
            }
            last = j;
        }
        return last;
    }

    // RETURNING of an INSERT or UPDATE gives the rows as stored, after the
    // triggers that round, pad and number them ran: the engine returns
    // each row's rowid after the expressions [from, to), and the
    // expressions are read again from the row by that rowid.
    void storedReread(size_t from, size_t to)
    {
        size_t first = next(0), target = next(first + 1), end = target;
        bool insert = isWord(first, "INSERT");
        if (insert && !isWord(target, "INTO"))
            return;
        if (insert)
            end = target = next(target + 1);
        for (; end < from; end = next(end + 1)) {
            if (insert ? isSymbol(end, '(') || isWord(end, "VALUES") || isWord(end, "SELECT") ||
                             isWord(end, "WITH") || isWord(end, "DEFAULT")
                       : isWord(end, "SET"))
                break;
        }
        if (isWord(first, "DELETE") || end >= from || end == target)
            return;
        for (size_t j = from; j < to; j++) {
            std::string_view name;
            if (tokens_[j].kind == Kind::placeholder)
                out_.returningValues.push_back(
                    static_cast<uint32_t>(numbers_[placeholderKey(j, name)]));
        }
        out_.returningRowidSlot = static_cast<int>(out_.placeholders.size()) + 1;
        out_.returningReread = "SELECT " + piece(from, to) + " FROM " + piece(target, end) +
                               " WHERE rowid = ?" + std::to_string(out_.returningRowidSlot);
        emit(", rowid ", tokens_[to].start, false);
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

    // The columns a table-level PRIMARY KEY (...) names, upper case, from
    // the column list that starts at `from`.
    void tableKeyColumns(size_t from)
    {
        int depth = 0;
        for (size_t i = from; i < tokens_.size(); i++) {
            if (isSymbol(i, '('))
                depth++;
            else if (isSymbol(i, ')') && depth-- == 0)
                return;
            if (depth != 0 || !isWord(i, "PRIMARY") || !isWord(next(i + 1), "KEY"))
                continue;
            size_t j = next(next(i + 1) + 1);
            if (!isSymbol(j, '('))
                continue; // a column's own PRIMARY KEY
            for (j++; j < tokens_.size() && !isSymbol(j, ')'); j++)
                if (tokens_[j].kind == Kind::word)
                    keyColumns_.push_back(upper(text(j)));
                else if (tokens_[j].kind == Kind::name)
                    keyColumns_.push_back(unquoted(text(j)));
        }
    }

    // Tokens [from, to) translated on their own, left out of the engine text.
    std::string piece(size_t from, size_t to)
    {
        size_t before = out_.engineSql.size(), spans = out_.spans.size();
        copy(from, to);
        std::string text = out_.engineSql.substr(before);
        out_.engineSql.resize(before);
        out_.spans.resize(spans);
        return text;
    }

    // The next token from `from` that is `word` at the depth of `from`
    // (tokens_.size() if none).
    size_t findWord(size_t from, const char *word) const
    {
        int depth = 0;
        for (size_t i = from; i < tokens_.size(); i++) {
            if (isSymbol(i, '('))
                depth++;
            else if (isSymbol(i, ')'))
                depth--;
            else if (depth == 0 && isWord(i, word))
                return i;
        }
        return tokens_.size();
    }

    // Tokens [from, to) translated with the qualifiers of the columns they
    // assign left out: of every name in a column list (`all`), else of the
    // names that start an assignment ("t.a = s.x, b = 2" as "A = S.X, B = 2").
    std::string unqualified(size_t from, size_t to, bool all)
    {
        std::string text;
        int depth = 0;
        for (size_t i = from; i < to; i++) {
            depth += isSymbol(i, '(') ? 1 : isSymbol(i, ')') ? -1 : 0;
            size_t before = previous(i);
            bool starts = before == std::string::npos || before < from ||
                          (depth == 0 && isSymbol(before, ','));
            if (tokens_[i].kind == Kind::word && isSymbol(next(i + 1), '.') && (all || starts)) {
                i = next(i + 1); // the qualifier and its dot
                continue;
            }
            text += piece(i, i + 1);
        }
        return text;
    }

    // MERGE INTO target [alias] USING source ON (condition)
    //   [WHEN MATCHED THEN UPDATE SET ... [WHERE ...] [DELETE WHERE ...]]
    //   [WHEN NOT MATCHED THEN INSERT [(columns)] VALUES (...) [WHERE ...]]
    // becomes an UPDATE ... FROM, a DELETE of matched rows and an INSERT
    // ... SELECT of the source rows without a match, each a statement; the
    // rows updated and inserted are the statement's count.
    int merge(size_t into)
    {
        size_t using_ = findWord(into, "USING"), on = findWord(into, "ON");
        size_t open = next(on + 1);
        if (using_ >= tokens_.size() || on >= tokens_.size() || !isSymbol(open, '('))
            return notEnded(on < tokens_.size() ? on : using_);
        size_t close = open + 1;
        for (int depth = 0; close < tokens_.size(); close++) {
            if (isSymbol(close, '('))
                depth++;
            else if (isSymbol(close, ')') && depth-- == 0)
                break;
        }
        size_t targetName = next(into + 1);
        std::string target = piece(targetName, targetName + 1);
        size_t aliasToken = next(targetName + 1);
        std::string alias = aliasToken < using_ ? piece(aliasToken, aliasToken + 1) : target;
        std::string source = piece(using_ + 1, on);
        std::string condition = piece(open + 1, close);
        std::string update, remove, insert;
        for (size_t when = findWord(close + 1, "WHEN"); when < tokens_.size();) {
            size_t following = findWord(when + 1, "WHEN");
            bool matched = isWord(next(when + 1), "MATCHED");
            size_t then = findWord(when, "THEN");
            if (then >= following)
                return notEnded(when);
            if (matched) {
                size_t set = findWord(then, "SET"), where = findWord(then, "WHERE");
                size_t deleteAt = findWord(then, "DELETE");
                size_t setEnd = std::min({where, deleteAt, following});
                if (set >= setEnd)
                    return notEnded(then);
                update = "UPDATE " + target + " AS " + alias + " SET" + unqualified(set + 1, setEnd, false) +
                         " FROM " + source + " WHERE (" + condition + ")";
                if (where < std::min(deleteAt, following))
                    update += " AND (" + piece(where + 1, std::min(deleteAt, following)) + ")";
                if (deleteAt < following) {
                    size_t deleteWhere = findWord(deleteAt, "WHERE");
                    remove = "DELETE FROM " + target + " AS " + alias + " WHERE EXISTS (SELECT 1 FROM " +
                             source + " WHERE " + condition + ") AND (" +
                             piece(deleteWhere + 1, following) + ")";
                }
            } else {
                size_t values = findWord(then, "VALUES"), where = findWord(then, "WHERE");
                size_t valuesOpen = next(values + 1), valuesClose = valuesOpen + 1;
                for (int depth = 0; valuesClose < tokens_.size(); valuesClose++) {
                    if (isSymbol(valuesClose, '('))
                        depth++;
                    else if (isSymbol(valuesClose, ')') && depth-- == 0)
                        break;
                }
                if (values >= following || !isSymbol(valuesOpen, '('))
                    return notEnded(then);
                size_t columnsAt = next(findWord(then, "INSERT") + 1);
                insert = "INSERT INTO " + target +
                         (columnsAt < values ? " " + unqualified(columnsAt, values, true) : std::string()) +
                         " SELECT " + piece(valuesOpen + 1, valuesClose) + " FROM " + source +
                         " WHERE NOT EXISTS (SELECT 1 FROM " + target + " AS " + alias + " WHERE " +
                         condition + ")";
                if (where < following)
                    insert += " AND (" + piece(where + 1, following) + ")";
            }
            when = following;
        }
        std::vector<VxlTranslation::Follower> statements;
        for (const std::string *sql : {&update, &remove, &insert})
            if (!sql->empty())
                statements.push_back({*sql, sql != &remove});
        if (statements.empty())
            return notEnded(close);
        emit(statements.front().sql, tokens_[into].start, false);
        out_.after.assign(statements.begin() + 1, statements.end());
        return failed_;
    }

    // CREATE | ALTER | DROP SEQUENCE name [options]: the engine statement
    // makes sure the sequences' table exists, the rest is vxlSequence.h's.
    int sequenceStatement(size_t first, size_t name)
    {
        using Ddl = VxlTranslation::SequenceDdl;
        out_.sequenceDdl = isWord(first, "CREATE") ? Ddl::create : isWord(first, "ALTER") ? Ddl::alter : Ddl::drop;
        out_.sequence = lastName(name);
        emit(SEQUENCE_TABLE, tokens_[first].start, false);
        size_t i = name;
        while (isSymbol(next(i + 1), '.'))
            i = next(next(i + 1) + 1);
        for (i = next(i + 1); i < tokens_.size() && !isSymbol(i, ';'); i = next(i + 1)) {
            std::string word = upper(text(i));
            std::string value;
            if (word == "START" || word == "INCREMENT") {
                i = next(i + 1); // WITH, BY
                if (!isWord(i, word == "START" ? "WITH" : "BY"))
                    return notEnded(i);
            }
            if (word == "START" || word == "INCREMENT" || word == "MINVALUE" || word == "MAXVALUE" ||
                word == "CACHE") {
                i = next(i + 1);
                if (isSymbol(i, '-') || isSymbol(i, '+')) {
                    value = isSymbol(i, '-') ? "-" : "";
                    i = next(i + 1);
                }
                if (i >= tokens_.size() || tokens_[i].kind != Kind::number)
                    return notEnded(i);
                value += text(i);
            } else if (word == "CYCLE" || word == "NOCYCLE") {
                value = word == "CYCLE" ? "1" : "0";
                word = "CYCLE";
            } else if (word == "NOMINVALUE" || word == "NOMAXVALUE" || word == "NOCACHE") {
                word = word.substr(2);
            } else if (word != "ORDER" && word != "NOORDER" && word != "KEEP" && word != "NOKEEP") {
                return notEnded(i);
            }
            out_.sequenceOptions[word] = value;
        }
        return failed_;
    }

    // ZKV-00933 at token i: what a statement holds there does not belong.
    int notEnded(size_t i)
    {
        vxlError_set(error_, VXL_ERR_NOT_ENDED);
        if (VXLError *self = vxlHandle_as<VXLError>(error_))
            self->errors.offset = static_cast<uint32_t>(i < tokens_.size() ? tokens_[i].start : sql_.size());
        return VXL_ERROR;
    }

    // CREATE OR REPLACE VIEW name AS ...: the view is dropped if it exists
    // and made anew (the engine has no OR REPLACE).
    int replaceView(size_t first, size_t view)
    {
        size_t name = next(view + 1);
        emit("DROP VIEW IF EXISTS " + piece(name, name + 1), tokens_[first].start, false);
        std::string create = "CREATE VIEW" + piece(view + 1, tokens_.size());
        out_.after.push_back({create, false});
        return failed_;
    }

    // The end of a list of items from `first` on: its ')' when it is
    // parenthesized (`first` then moves past the '('), else the end.
    size_t itemsEnd(size_t &first)
    {
        size_t end = tokens_.size();
        if (isSymbol(first, '(')) {
            first++;
            int depth = 0;
            for (end = first; end < tokens_.size(); end++) {
                if (isSymbol(end, '('))
                    depth++;
                else if (isSymbol(end, ')') && depth-- == 0)
                    break;
            }
        }
        return end;
    }

    // The end of the item from `item` on: a ',' at its own depth, or `end`.
    size_t itemStop(size_t item, size_t end)
    {
        size_t stop = item;
        for (int depth = 0; stop < end; stop++) {
            if (isSymbol(stop, '('))
                depth++;
            else if (isSymbol(stop, ')'))
                depth--;
            else if (isSymbol(stop, ',') && depth == 0)
                break;
        }
        return stop;
    }

    // ALTER TABLE name MODIFY (column ..., ...) or MODIFY column ...: the
    // engine text of each item (a type as CREATE TABLE gives it, DEFAULT,
    // NULL, NOT NULL), which the statement merges into the table's
    // definition to make the table anew (vxlAlterModify.h).
    int modifyColumns(size_t name, size_t modify)
    {
        table_ = tableName(name, modify);
        size_t first = next(modify + 1);
        size_t end = itemsEnd(first);
        for (size_t item = first; item < end;) {
            size_t stop = itemStop(item, end);
            size_t before = out_.engineSql.size(), spans = out_.spans.size();
            if (column(item, stop) != VXL_SUCCESS)
                return VXL_ERROR;
            out_.modified.push_back(out_.engineSql.substr(before));
            out_.engineSql.resize(before);
            out_.spans.resize(spans);
            item = stop + 1;
        }
        if (out_.modified.empty()) {
            vxlError_set(error_, VXL_ERR_SQL_SYNTAX, "MODIFY");
            blame(modify);
            return VXL_ERROR;
        }
        emit("SELECT 1", tokens_[modify].start, false); // the statement does the work
        return failed_;
    }

    // ALTER TABLE name ...; ADD [COLUMN] column and ADD (column, ...) give
    // the columns their Varenta types, one engine statement for each.
    int alterTable(size_t name)
    {
        out_.storeTable = lastName(name);
        size_t rename = findWord(name, "RENAME");
        if (isWord(next(rename + 1), "TO")) // the store triggers go with the old name
            out_.renamedTo = lastName(next(next(rename + 1) + 1));
        size_t modify = findWord(name, "MODIFY");
        if (modify < tokens_.size())
            return modifyColumns(name, modify);
        size_t add = name;
        while (add < tokens_.size() && !isWord(add, "ADD"))
            add++;
        size_t first = next(add + 1);
        if (add >= tokens_.size() || isWord(first, "CONSTRAINT") || isWord(first, "PRIMARY") ||
            isWord(first, "UNIQUE") || isWord(first, "CHECK") || isWord(first, "FOREIGN")) {
            copy(0, tokens_.size());
            return failed_;
        }
        table_ = tableName(name, add);
        std::string head = "ALTER TABLE " + vxlTranslate_quoted(out_.storeTable) + " ADD COLUMN ";
        emit(head, 0, false);
        if (isWord(first, "COLUMN"))
            first = next(first + 1);
        size_t end = itemsEnd(first);
        // Each column: up to a ',' at its own depth, or the end.
        for (size_t item = first; item < end;) {
            size_t stop = itemStop(item, end);
            size_t before = out_.engineSql.size(), spans = out_.spans.size();
            if (column(item, stop) != VXL_SUCCESS)
                return VXL_ERROR;
            if (item != first) { // a later column: a statement of its own
                out_.after.push_back({head + out_.engineSql.substr(before), false});
                out_.engineSql.resize(before);
                out_.spans.resize(spans);
            }
            item = stop + 1;
        }
        return failed_;
    }

    // GENERATED ALWAYS AS IDENTITY on the key column `column`: the engine
    // gives -1 for a row id not given before an insert, so any other value
    // was given by the user, and an update may not change it.
    // `notGiven` tells the value the engine shows before an insert that
    // gave none; an update may not change a value once there.
    void alwaysIdentity(const std::string &column, const char *notGiven)
    {
        std::string table = vxlTranslate_quoted(out_.storeTable), name = vxlTranslate_quoted(column);
        std::string trigger = "VXL$ALWAYS$" + out_.storeTable + "$" + column;
        std::string refuse = " BEGIN SELECT raise(ABORT, 'ZKV-32795: cannot insert into a generated "
                             "always identity column'); END";
        out_.after.push_back({"CREATE TRIGGER " + vxlTranslate_quoted(trigger + "$I") + " BEFORE INSERT ON " +
                                  table + " WHEN NEW." + name + " " + notGiven + refuse,
                              false});
        out_.after.push_back({"CREATE TRIGGER " + vxlTranslate_quoted(trigger + "$U") +
                                  " BEFORE UPDATE OF " + name + " ON " + table + " WHEN OLD." + name +
                                  " IS NOT NULL AND NEW." + name + " IS NOT OLD." + name + refuse,
                              false});
    }

    // An identity column that is not the key: the sequence "T$COL" (START
    // WITH and INCREMENT BY of its options) gives a row that has no value
    // its value after the insert, and records the next one in the same
    // transaction.
    void columnIdentity(const std::string &column, size_t from, size_t to, bool always)
    {
        std::string start = "1", increment = "1";
        for (size_t i = from; i < to; i++) {
            bool isStart = isWord(i, "START") && isWord(next(i + 1), "WITH");
            bool isIncrement = isWord(i, "INCREMENT") && isWord(next(i + 1), "BY");
            size_t value = next(next(i + 1) + 1);
            if ((isStart || isIncrement) && value < to && tokens_[value].kind == Kind::number)
                (isStart ? start : increment) = std::string(text(value));
        }
        std::string table = vxlTranslate_quoted(out_.storeTable), name = vxlTranslate_quoted(column);
        std::string sequence = quotedText(out_.storeTable + "$" + column);
        out_.after.push_back({SEQUENCE_TABLE, false});
        out_.after.push_back({"INSERT OR REPLACE INTO \"VXL$SEQUENCE\" VALUES (" + sequence + ", " + start +
                                  ", " + increment + ", 1, 9223372036854775807, 0, 20)",
                              false});
        out_.after.push_back(
            {"CREATE TRIGGER " + vxlTranslate_quoted("VXL$IDENTITY$" + out_.storeTable + "$" + column) +
                 " AFTER INSERT ON " + table + " WHEN NEW." + name + " IS NULL BEGIN UPDATE " + table +
                 " SET " + name + " = vxl_nextval(" + sequence + ") WHERE rowid = NEW.rowid; " +
                 "UPDATE \"VXL$SEQUENCE\" SET NEXT_VALUE = vxl_currval(" + sequence +
                 ") + INCREMENT_BY WHERE NAME = " + sequence + "; END",
             false});
        if (always)
            alwaysIdentity(column, "IS NOT NULL");
    }

    // The column list of CREATE TABLE from just after its '('.
    int columns(size_t from)
    {
        tableKeyColumns(from);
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
            // An object or collection type, SCHEMA.NAME or NAME.
            size_t dot = next(typeEnd), objectEnd = typeEnd;
            if (typeEnd == typeFrom + 1 && isSymbol(dot, '.') && next(dot + 1) < to &&
                (tokens_[next(dot + 1)].kind == Kind::word || tokens_[next(dot + 1)].kind == Kind::name))
                objectEnd = next(dot + 1) + 1;
            std::string_view objectText = sql_.substr(
                tokens_[typeFrom].start, tokens_[objectEnd - 1].end - tokens_[typeFrom].start);
            std::string objectType;
            if (scope_ && scope_->objectColumnType && scope_->objectColumnType(objectText, objectType)) {
                copy(from, typeFrom);
                emit("'" + objectType + "'", tokens_[typeFrom].start, false);
                copy(objectEnd, to);
                return VXL_SUCCESS;
            }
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
        // A key column is the engine's row id; any other number column
        // takes its values from a sequence of its own; other identities go
        // to the engine as written, which refuses them.
        bool always = identityFrom < to && isWord(next(identityFrom + 1), "ALWAYS");
        std::string columnText(text(name));
        std::string column = tokens_[name].kind == Kind::name ? unquoted(columnText) : upper(columnText);
        if (type.form != VxlStoredForm::number) {
            identityFrom = identityEnd = to;
        } else if (identityFrom < to && !primaryKey) {
            columnIdentity(column, identityFrom, identityEnd, always);
            copy(from, typeFrom);
            emit("'" + vxlSqlType_engineDeclared(type) + "'", tokens_[typeFrom].start, false);
            copy(typeEnd, identityFrom);
            copy(identityEnd, to);
            return VXL_SUCCESS;
        }
        copy(from, typeFrom);
        if (identityFrom < to && always)
            alwaysIdentity(column, "IS NOT -1");
        std::string quotedName = upper(table_) + "." + upper(columnText);
        quotedName.erase(std::remove(quotedName.begin(), quotedName.end(), '"'), quotedName.end());
        std::string literal = quotedText(quotedName);
        std::string engine;
        if (identityFrom < to) {
            // The engine's row id alias: its declared type must be INTEGER.
            engine = "INTEGER";
        } else {
            engine = "'" + vxlSqlType_engineDeclared(type) + "'";
            // A key column holds no nulls (the engine would let them in).
            std::string key = tokens_[name].kind == Kind::name ? unquoted(columnText) : upper(columnText);
            if (primaryKey || std::find(keyColumns_.begin(), keyColumns_.end(), key) != keyColumns_.end())
                engine += " NOT NULL";
            if (type.form == VxlStoredForm::number) {
                int precision = type.scale == -127 || type.numberStar ? 0 : type.precision;
                engine += " COLLATE vxl_number CHECK (vxl_number(" + columnText + ", " +
                          std::to_string(precision) + ", " + std::to_string(type.scale) + ", " +
                          literal + "))";
            } else if (std::string rules = vxlTranslateTime_columnRules(type.form, columnText);
                       !rules.empty()) {
                engine += rules;
            } else if (type.length > 0) {
                // CHAR values are stored blank-padded (vxlStoreTriggers.h)
                // and compare so, whatever blanks the other side ends with.
                if (type.dbType == 2003 || type.dbType == 2004)
                    engine += " COLLATE RTRIM";
                engine += " CHECK (vxl_size(" + columnText + ", " + std::to_string(type.length) +
                          ", " + (type.charSemantics ? "1" : type.dbType == 2006 ? "2" : "0") + ", " + literal + "))";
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
    std::vector<std::string> keyColumns_;
    size_t topSelect_ = std::string::npos; // the SELECT of a query's select list
    bool dml_ = false; // INSERT, UPDATE or DELETE
    int failed_ = VXL_SUCCESS; // a literal failed inside copy()
    // Arithmetic on times: text before a token, operators that become a
    // comma, closing parentheses after a token, and the first token of each
    // rewritten sum by its last.
    std::map<size_t, std::string> timeOpens_;
    std::set<size_t> timeOperators_;
    std::map<size_t, size_t> timeCloses_;
    std::map<size_t, size_t> timeSums_;
    std::map<size_t, size_t> termEnds_, termStarts_; // products and quotients
    std::set<size_t> decimals_; // number literals written as decimal text
    std::vector<size_t> timeClosed_; // the sums closed, in order
    std::map<size_t, std::string> lobRenamed_; // LENGTH of a LOB column (vxlTranslateLob.h)
    // The column types of the tables the statement names, when known, and
    // whether an operand was looked up in them.
    std::set<size_t> wholeOpens_, wholeCloses_; // values of whole-number columns
    std::set<size_t> setQualifiers_;            // qualifiers (and dots) of columns an UPDATE sets
    const VxlColumnReader *reader_;
    const VxlNameScope *scope_; // of a statement whose names were resolved
    VxlStatementColumns columns_;
    mutable bool columnsRead_ = false;
};

} // namespace

std::string vxlTranslate_quoted(const std::string &name)
{
    return quotedWith(name, '"');
}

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

namespace {

int translateText(VXLError *error, std::string_view sql, VxlTranslation &out,
                  const VxlNameScope *scope, const VxlColumnReader *columns);

} // namespace

size_t VxlTranslation::userOffset(size_t engineOffset) const
{
    size_t offset = vxlTranslate_mapOffset(spans, engineOffset);
    offset = nameSpans.empty() ? offset : vxlTranslate_mapOffset(nameSpans, offset);
    return cursorSpans.empty() ? offset : vxlTranslate_mapOffset(cursorSpans, offset);
}

int vxlTranslate_statement(VXLError *error, std::string_view sql, VxlTranslation &out,
                           const VxlNameScope *scope, const VxlColumnReader *columns)
{
    out.cursors.clear();
    out.hiddenColumns = 0;
    out.cursorSpans.clear();
    std::string rewritten;
    std::vector<VxlTranslation::Span> cursorSpans;
    bool failed = false;
    if (!vxlTranslateCursor_rewrite(error, sql, out, scope, columns, rewritten, cursorSpans, failed))
        return translateText(error, sql, out, scope, columns);
    if (failed)
        return VXL_ERROR;
    int result = translateText(error, rewritten, out, scope, columns);
    out.cursorSpans = std::move(cursorSpans);
    if (result != VXL_SUCCESS)
        if (VXLError *self = vxlHandle_as<VXLError>(error))
            self->errors.offset =
                static_cast<uint32_t>(vxlTranslate_mapOffset(out.cursorSpans, self->errors.offset));
    return result;
}

namespace {

int translateText(VXLError *error, std::string_view sql, VxlTranslation &out,
                  const VxlNameScope *scope, const VxlColumnReader *columns)
{
    out.nameSpans.clear();
    if (!scope)
        return Translator(error, sql, out, columns).run();
    std::string named;
    std::vector<VxlTranslation::Span> nameSpans;
    if (vxlTranslate_names(error, *scope, sql, named, nameSpans) != VXL_SUCCESS)
        return VXL_ERROR;
    int result = Translator(error, named, out, columns, scope).run();
    out.nameSpans = std::move(nameSpans);
    if (result != VXL_SUCCESS)
        if (VXLError *self = vxlHandle_as<VXLError>(error))
            self->errors.offset =
                static_cast<uint32_t>(vxlTranslate_mapOffset(out.nameSpans, self->errors.offset));
    return result;
}

} // namespace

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
