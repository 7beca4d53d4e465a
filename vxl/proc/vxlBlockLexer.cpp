// vxlBlockLexer.cpp - splits a block's text into tokens.
#include "vxlBlockLexer.h"

#include <cctype>

namespace {

// Bytes from 0x80 up count as letters, so a UTF-8 name stays one token. The parameter is unsigned
// char because isalpha on a negative char value is undefined.
bool isWordStart(unsigned char c)
{
    return std::isalpha(c) || c == '_' || c >= 0x80;
}

// Digits, $ and # may continue a word but not start one. Placeholder names are read with this test
// alone, which is how :1 is accepted.
bool isWordPart(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}

std::string upper(std::string_view w)
{
    std::string out(w);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Skips white space and comments; false at a comment left open.
bool skipSpace(std::string_view s, size_t &i)
{
    while (i < s.size()) {
        if (std::isspace(static_cast<unsigned char>(s[i]))) {
            i++;
        } else if (s.compare(i, 2, "--") == 0) {
            // The newline itself is left for the next turn, and a line comment that runs to the
            // end of the text is complete.
            while (i < s.size() && s[i] != '\n')
                i++;
        } else if (s.compare(i, 2, "/*") == 0) {
            size_t close = s.find("*/", i + 2);
            if (close == std::string_view::npos)
                return false;
            i = close + 2;
        } else {
            break;
        }
    }
    return true;
}

// The end of a quoted run starting at `i` (the quote), doubled quotes
// included; npos when it is left open.
size_t quotedEnd(std::string_view s, size_t i, char quote)
{
    // Gives the index just past the closing quote: for 'it''s' from 0, the pair at 3 and 4 is
    // stepped over and the quote at 6 gives 7.
    for (size_t j = i + 1; j < s.size(); j++) {
        if (s[j] != quote)
            continue;
        if (j + 1 < s.size() && s[j + 1] == quote) {
            j++;
            continue;
        }
        return j + 1;
    }
    return std::string_view::npos;
}

} // namespace

bool vxlBlockLexer_read(std::string_view s, std::vector<VxlToken> &tokens, size_t *badAt)
{
    static constexpr std::string_view pairs[] = {":=", "..", "=>", "||", "<=", ">=", "<>", "!="};
    tokens.clear();
    size_t i = 0;
    for (;;) {
        size_t before = i;
        if (!skipSpace(s, i)) {
            *badAt = before;
            return false;
        }
        VxlToken t;
        t.start = i;
        // The end token has an empty range at the end of the text and keeps the default kind; the
        // parser's peek() relies on it being last.
        if (i >= s.size()) {
            t.stop = i;
            tokens.push_back(t);
            return true;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (isWordStart(c)) {
            size_t j = i;
            while (j < s.size() && isWordPart(static_cast<unsigned char>(s[j])))
                j++;
            t.kind = VxlTokenKind::word;
            t.word = upper(s.substr(i, j - i));
            i = j;
        } else if (c == '"') {
            size_t j = quotedEnd(s, i, '"');
            // j == i + 2 is the empty name "", which is refused.
            if (j == std::string_view::npos || j == i + 2) {
                *badAt = i;
                return false;
            }
            t.kind = VxlTokenKind::word;
            t.quoted = true;
            t.word = std::string(s.substr(i + 1, j - i - 2));
            i = j;
        } else if (c == '\'') {
            size_t j = quotedEnd(s, i, '\'');
            if (j == std::string_view::npos) {
                *badAt = i;
                return false;
            }
            t.kind = VxlTokenKind::text;
            // Stops short of the closing quote and keeps one of each doubled quote, so 'it''s'
            // becomes it's.
            for (size_t k = i + 1; k + 1 < j; k++) {
                t.word.push_back(s[k]);
                if (s[k] == '\'')
                    k++;
            }
            i = j;
        } else if (std::isdigit(c) || (c == '.' && i + 1 < s.size() &&
                                       std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            // May take no digits at all, as in ".5", where the fraction below does the work.
            size_t j = i;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                j++;
            // "1..10" is a range, not the number "1."
            if (j < s.size() && s[j] == '.' && s.compare(j, 2, "..") != 0) {
                j++;
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                    j++;
            }
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                // The exponent is taken only when a digit follows, after an optional sign: "1e-3"
                // is one number, while "1end" gives the number 1 and the word END.
                size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                    k++;
                if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    j = k;
                    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                        j++;
                }
            }
            t.kind = VxlTokenKind::number;
            t.word = std::string(s.substr(i, j - i));
            i = j;
        } else if (c == ':' && i + 1 < s.size() && s[i + 1] != '=') {
            // The condition above leaves := to the symbol branch; a colon that ends the text goes
            // there too and is refused.
            size_t j = i + 1;
            if (s[j] == '"') {
                size_t close = quotedEnd(s, j, '"');
                if (close == std::string_view::npos) {
                    *badAt = i;
                    return false;
                }
                t.word = std::string(s.substr(j + 1, close - j - 2));
                t.quoted = true;
                j = close;
            } else {
                while (j < s.size() && isWordPart(static_cast<unsigned char>(s[j])))
                    j++;
                if (j == i + 1) {
                    *badAt = i;
                    return false;
                }
                t.word = std::string(s.substr(i + 1, j - i - 1));
            }
            t.kind = VxlTokenKind::bind;
            i = j;
        } else {
            t.kind = VxlTokenKind::symbol;
            t.word = std::string(1, static_cast<char>(c));
            for (std::string_view pair : pairs)
                if (s.compare(i, 2, pair) == 0)
                    t.word = std::string(pair);
            // A lone character must be in this list. ':' is absent, so it passes only as part of
            // ":=".
            if (std::string_view("()[],;.+-*/=<>|%@!&^~?").find(static_cast<char>(c)) ==
                    std::string_view::npos &&
                t.word.size() == 1) {
                *badAt = i;
                return false;
            }
            i += t.word.size();
        }
        t.stop = i;
        tokens.push_back(std::move(t));
    }
}

bool vxlBlockLexer_ddlHead(std::string_view sql, std::vector<VxlToken> &tokens, bool &create,
                           bool &replace, size_t &next)
{
    size_t badAt = 0;
    // The four tokens include the end token. The largest next is 3, for CREATE OR REPLACE, so that
    // index and tokens[i + 1] below exist.
    if (!vxlBlockLexer_read(sql, tokens, &badAt) || tokens.size() < 4)
        return false;
    size_t i = 0;
    create = tokens[i].is("CREATE");
    if (!create && !tokens[i].is("DROP"))
        return false;
    i++;
    if (create && tokens[i].is("OR") && tokens[i + 1].is("REPLACE")) {
        // replace is written only here, so the caller sets it to false beforehand.
        replace = true;
        i += 2;
    }
    next = i;
    return true;
}
