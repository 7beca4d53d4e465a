// vxlQueueCondition.cpp - dequeue conditions: a small tokenizer that lets
// through only what a condition over a message's properties needs.
#include "vxlQueueCondition.h"

#include "vxlQueueErrors.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// The properties a condition names, and their columns.
struct Property {
    const char *name;
    const char *column;
};
// Several names may share a column: CORRID and CORRELATION both read CORRELATION, and RETRY_COUNT
// reads ATTEMPTS. A property added here becomes usable in conditions at once.
constexpr Property PROPERTIES[] = {
    {"PRIORITY", "PRIORITY"},   {"CORRID", "CORRELATION"},  {"CORRELATION", "CORRELATION"},
    {"DELAY", "DELAY"},         {"EXPIRATION", "EXPIRATION"}, {"ATTEMPTS", "ATTEMPTS"},
    {"RETRY_COUNT", "ATTEMPTS"}, {"STATE", "STATE"},         {"DELIVERY_MODE", "DELIVERY_MODE"},
    {"ENQ_TIME", "ENQ_TIME"},
};
constexpr const char *KEYWORDS[] = {"AND", "OR", "NOT", "LIKE", "IN", "IS", "NULL", "BETWEEN",
                                     "ESCAPE"};

bool isWordChar(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '$' || c == '#';
}

int refuse(VXLError *error, const std::string &text, size_t at)
{
    // Quotes up to 30 bytes from the refused token on. The position may equal the text's size,
    // which gives an empty quote, but must not exceed it.
    return vxlError_set(error, VXL_ERR_DEQ_CONDITION, text.substr(at, 30).c_str());
}

} // namespace

int vxlQueueCondition_translate(VXLError *error, const std::string &text, std::string &engine)
{
    // The output is built token by token, so after a refusal it holds a partial expression and
    // must not be used.
    engine.clear();
    int depth = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            i++;
            continue;
        }
        size_t from = i;
        if (std::isalpha(static_cast<unsigned char>(c))) {
            while (i < text.size() && isWordChar(text[i]))
                i++;
            std::string word = text.substr(from, i - from);
            const char *out = nullptr;
            // Matching ignores case, and what is written out is the table's spelling, not the
            // user's: "corrid" becomes CORRELATION. No name stands in both tables, so the order of
            // the two loops does not matter.
            for (const Property &p : PROPERTIES)
                if (strcasecmp(word.c_str(), p.name) == 0)
                    out = p.column;
            for (const char *k : KEYWORDS)
                if (strcasecmp(word.c_str(), k) == 0)
                    out = k;
            if (!out)
                return refuse(error, text, from);
            engine += out;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) ||
                                       text[i] == '.'))
                i++;
            // A number running into a word is refused whole, which rules out 12abc and also
            // exponents such as 1e5.
            if (i < text.size() && isWordChar(text[i]))
                return refuse(error, text, from);
            engine += text.substr(from, i - from);
        } else if (c == '\'') {
            for (i++;; i++) {
                if (i >= text.size())
                    return refuse(error, text, from);
                if (text[i] == '\'') {
                    // A doubled quote is part of the string. In 'it''s' the quote at 3 is followed
                    // by one at 4, so both are skipped and the one at 6 ends it; all 7 bytes are
                    // copied with their quotes.
                    if (i + 1 < text.size() && text[i + 1] == '\'') {
                        i++;
                        continue;
                    }
                    break;
                }
            }
            i++;
            engine += text.substr(from, i - from);
        } else {
            // Operators; two-character ones first.
            static const char *const twos[] = {"<>", "!=", "<=", ">=", "||"};
            bool two = false;
            for (const char *op : twos)
                if (text.compare(i, 2, op) == 0)
                    two = true;
            if (two) {
                i += 2;
            } else if (std::strchr("=<>+-*/(),", c)) {
                if (c == '(')
                    depth++;
                // Checked at each closing parenthesis, because ")(" would otherwise end with a
                // depth of 0 and look balanced.
                if (c == ')' && --depth < 0)
                    return refuse(error, text, from);
                // "--" and "/*" would start comments.
                if ((c == '-' || c == '/') && i + 1 < text.size() &&
                    (text[i + 1] == '-' || text[i + 1] == '*'))
                    return refuse(error, text, from);
                i++;
            } else {
                return refuse(error, text, from);
            }
            engine += text.substr(from, i - from);
        }
        // The space keeps tokens apart in the output: "- -1" stays two minus signs and does not
        // join into "--", which starts a comment in SQL.
        engine += ' ';
    }
    // Refuses an unclosed parenthesis or a blank condition. Only tokens and nesting are checked
    // here, not the grammar.
    if (depth != 0 || engine.empty())
        return refuse(error, text, text.size());
    return VXL_SUCCESS;
}

std::string vxlQueueCondition_correlationGlob(const std::string &pattern)
{
    std::string glob;
    // GLOB's own special characters go into a bracket class so that they match themselves: "a*_%"
    // becomes "a[*]?*".
    for (char c : pattern) {
        if (c == '%')
            glob += '*';
        else if (c == '_')
            glob += '?';
        else if (c == '*' || c == '?' || c == '[')
            glob += std::string("[") + c + "]";
        else
            glob += c;
    }
    return glob;
}
