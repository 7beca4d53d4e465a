// vxlStmtText.cpp - statement types and placeholders of SQL text.
#include "vxlStmtText.h"

#include "vxl.h"
#include "vxlTranslate.h"

#include <cctype>
#include <cstring>

namespace {

// Reads a statement's text without parsing its grammar. One pass steps over quoted parts and
// comments, gathers the remaining words in upper case and takes the type from the first of them if
// nothing but spaces and opening parentheses came before. The placeholders then come from the
// translation's own reader and are numbered here, and the gathered words finally tell whether a
// DML statement returns values.
bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Skips what cannot hold a keyword or placeholder: a quoted text or name,
// or a comment, starting at `at`; returns where scanning goes on.
size_t skipQuotedOrComment(const char *sql, size_t length, size_t at)
{
    char c = sql[at];
    if (c == '\'' || c == '"') {
        for (size_t i = at + 1; i < length; i++) {
            if (sql[i] == c) {
                // A doubled quote stands for one quote inside the text, so 'it''s' is skipped as a
                // whole. A quote that is never closed takes the rest of the statement.
                if (i + 1 < length && sql[i + 1] == c) {
                    i++;
                    continue;
                }
                return i + 1;
            }
        }
        return length;
    }
    if (c == '-' && at + 1 < length && sql[at + 1] == '-') {
        const void *end = std::memchr(sql + at, '\n', length - at);
        return end ? static_cast<size_t>(static_cast<const char *>(end) - sql) + 1 : length;
    }
    if (c == '/' && at + 1 < length && sql[at + 1] == '*') {
        for (size_t i = at + 2; i + 1 < length; i++)
            if (sql[i] == '*' && sql[i + 1] == '/')
                return i + 2;
        return length;
    }
    // An unchanged position tells the caller that nothing was skipped; every other return lies
    // beyond it, which keeps the caller's loop moving.
    return at;
}

struct Keyword {
    const char *word;
    uint16_t type;
};

// The words must be in upper case, since typeOf compares them exactly with words already raised by
// upper.
const Keyword KEYWORDS[] = {
    {"SELECT", VXL_STMT_SELECT},   {"WITH", VXL_STMT_SELECT},     {"UPDATE", VXL_STMT_UPDATE},
    {"DELETE", VXL_STMT_DELETE},   {"INSERT", VXL_STMT_INSERT},   {"CREATE", VXL_STMT_CREATE},
    {"DROP", VXL_STMT_DROP},       {"ALTER", VXL_STMT_ALTER},     {"BEGIN", VXL_STMT_BEGIN},
    {"DECLARE", VXL_STMT_DECLARE}, {"CALL", VXL_STMT_CALL},       {"EXPLAIN", VXL_STMT_EXPLAIN},
    {"MERGE", VXL_STMT_MERGE},     {"ROLLBACK", VXL_STMT_ROLLBACK}, {"COMMIT", VXL_STMT_COMMIT},
};

uint16_t typeOf(const std::string &word)
{
    for (const Keyword &k : KEYWORDS)
        if (word == k.word)
            return k.type;
    return VXL_STMT_UNKNOWN;
}

bool isDml(uint16_t type)
{
    return type == VXL_STMT_INSERT || type == VXL_STMT_UPDATE || type == VXL_STMT_DELETE ||
           type == VXL_STMT_MERGE;
}

} // namespace

std::string vxlStmtText_key(const char *name, size_t length)
{
    if (length && name[0] == ':') {
        name++;
        length--;
    }
    // The length test keeps a lone quote from counting as both opening and closing one. The key of
    // :"Emp" is Emp, that of :emp is EMP.
    if (length >= 2 && name[0] == '"' && name[length - 1] == '"')
        return std::string(name + 1, length - 2);
    return upper(std::string(name, length));
}

VxlStmtText vxlStmtText_read(const char *sql, size_t length)
{
    VxlStmtText result;
    std::vector<std::string> words; // outside quotes and comments, upper case
    bool first = true;
    for (size_t at = 0; at < length;) {
        size_t next = skipQuotedOrComment(sql, length, at);
        if (next != at) {
            at = next;
            continue;
        }
        char c = sql[at];
        // Leaves first set, so any number of leading parentheses may precede the keyword.
        if (c == '(' && first) { // "(select ...)"
            at++;
            continue;
        }
        // A colon without a name or quote after it, as in ":=", is passed over as an ordinary
        // character.
        if (c == ':' && at + 1 < length && (isNameChar(sql[at + 1]) || sql[at + 1] == '"')) {
            size_t start = at + 1, end = start;
            if (sql[start] == '"') {
                const void *close = std::memchr(sql + start + 1, '"', length - start - 1);
                end = close ? static_cast<size_t>(static_cast<const char *>(close) - sql) + 1
                            : length;
            } else {
                while (end < length && isNameChar(sql[end]))
                    end++;
            }
            at = end; // no keyword; placeholders are read below, as the translation reads them
            first = false;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t end = at;
            while (end < length && isNameChar(sql[end]))
                end++;
            words.push_back(upper(std::string(sql + at, end - at)));
            // Later words never change the type: "explain select" stays VXL_STMT_EXPLAIN.
            if (first)
                result.type = typeOf(words.back());
            first = false;
            at = end;
            continue;
        }
        // Any other visible character before the first word also ends the search for a type, which
        // then keeps its initial 0.
        if (!std::isspace(static_cast<unsigned char>(c)))
            first = false;
        at++;
    }
    // The placeholders, numbered as the translation numbers the engine's
    // parameters.
    for (VxlPlaceholderUse &use : vxlTranslate_placeholders(std::string_view(sql, length))) {
        VxlPlaceholder placeholder{std::move(use.name), std::move(use.key), 0, false};
        for (const VxlPlaceholder &seen : result.placeholders)
            if (seen.key == placeholder.key) {
                // A repeated key takes the position of its first appearance and leaves distinct
                // alone: ":a, :b, :a" gets positions 1, 2, 1 with distinct 2, yet three entries
                // are listed.
                placeholder.duplicate = true;
                placeholder.position = seen.position;
                break;
            }
        if (!placeholder.duplicate)
            placeholder.position = ++result.distinct;
        result.placeholders.push_back(std::move(placeholder));
    }
    // RETURNING (or RETURN) ... INTO of a DML statement.
    if (isDml(result.type)) {
        for (size_t i = 0; i < words.size(); i++) {
            if (words[i] != "RETURNING" && words[i] != "RETURN")
                continue;
            // Only an INTO after the RETURNING word counts, so the one in "INSERT INTO" does not
            // set the flag.
            for (size_t j = i + 1; j < words.size(); j++)
                if (words[j] == "INTO")
                    result.returning = true;
        }
    }
    return result;
}
