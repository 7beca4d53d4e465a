// vxlSqlTextFunctions.cpp - the database's text functions where the
// engine's differ: positions count characters, a position of 0 is 1, a
// negative one counts from the end, and an empty result is null.
#include "vxlSqlTextFunctions.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isNull(sqlite3_value *value)
{
    return sqlite3_value_type(value) == SQLITE_NULL;
}

std::string_view textOf(sqlite3_value *value)
{
    const unsigned char *text = sqlite3_value_text(value);
    return {reinterpret_cast<const char *>(text),
            text ? static_cast<size_t>(sqlite3_value_bytes(value)) : 0};
}

// The byte offset of each character of UTF-8 text, and of its end.
std::vector<size_t> characterStarts(std::string_view text)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); i++)
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80)
            starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

// The text as the result; the empty string is null.
void result(sqlite3_context *context, std::string_view text)
{
    if (text.empty())
        sqlite3_result_null(context);
    else
        sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Null when any argument is null; true when the function is done.
bool nullIn(sqlite3_context *context, int count, sqlite3_value **args)
{
    for (int i = 0; i < count; i++) {
        if (isNull(args[i])) {
            sqlite3_result_null(context);
            return true;
        }
    }
    return false;
}

// SUBSTR(s, position [, length]).
void substr(sqlite3_context *context, int count, sqlite3_value **args)
{
    if (nullIn(context, count, args))
        return;
    std::string_view text = textOf(args[0]);
    std::vector<size_t> starts = characterStarts(text);
    int64_t characters = static_cast<int64_t>(starts.size()) - 1;
    int64_t position = sqlite3_value_int64(args[1]);
    if (position < 0)
        position += characters;
    else if (position > 0)
        position--;
    double wanted = count > 2 ? sqlite3_value_double(args[2]) : static_cast<double>(characters);
    if (position < 0 || position >= characters || wanted < 1) {
        sqlite3_result_null(context);
        return;
    }
    int64_t end = wanted >= static_cast<double>(characters - position)
                      ? characters
                      : position + static_cast<int64_t>(wanted);
    result(context, text.substr(starts[position], starts[end] - starts[position]));
}

// INSTR(s, sought [, position [, occurrence]]): the character position of
// the occurrence, searching backwards from a negative position; 0 if none.
void instr(sqlite3_context *context, int count, sqlite3_value **args)
{
    if (nullIn(context, count, args))
        return;
    std::string_view text = textOf(args[0]), sought = textOf(args[1]);
    int64_t position = count > 2 ? sqlite3_value_int64(args[2]) : 1;
    int64_t occurrence = count > 3 ? sqlite3_value_int64(args[3]) : 1;
    if (position == 0 || occurrence < 1) {
        sqlite3_result_int(context, 0);
        return;
    }
    std::vector<size_t> starts = characterStarts(text);
    int64_t characters = static_cast<int64_t>(starts.size()) - 1;
    int64_t found = 0;
    bool backwards = position < 0;
    for (int64_t at = backwards ? characters + position : position - 1;
         at >= 0 && at < characters; at += backwards ? -1 : 1) {
        if (text.compare(starts[at], sought.size(), sought) == 0 && ++found == occurrence) {
            sqlite3_result_int64(context, at + 1);
            return;
        }
    }
    sqlite3_result_int(context, 0);
}

// LPAD and RPAD(s, length [, pad]): cut or padded to `length` characters.
void pad(sqlite3_context *context, int count, sqlite3_value **args, bool left)
{
    if (nullIn(context, count, args))
        return;
    std::string_view text = textOf(args[0]);
    std::string_view with = count > 2 ? textOf(args[2]) : std::string_view(" ");
    double wanted = sqlite3_value_double(args[1]);
    std::vector<size_t> padStarts = characterStarts(with);
    if (wanted < 1 || padStarts.size() < 2) {
        sqlite3_result_null(context);
        return;
    }
    // No text of the database is longer than 32767 characters.
    size_t length = static_cast<size_t>(std::min(wanted, 32767.0));
    std::vector<size_t> starts = characterStarts(text);
    if (starts.size() - 1 >= length) {
        result(context, text.substr(0, starts[length]));
        return;
    }
    size_t padCharacters = padStarts.size() - 1, missing = length - (starts.size() - 1);
    std::string filler;
    for (size_t i = 0; i < missing; i++) {
        size_t c = i % padCharacters;
        filler.append(with.substr(padStarts[c], padStarts[c + 1] - padStarts[c]));
    }
    result(context, left ? filler + std::string(text) : std::string(text) + filler);
}

void lpad(sqlite3_context *context, int count, sqlite3_value **args)
{
    pad(context, count, args, true);
}

void rpad(sqlite3_context *context, int count, sqlite3_value **args)
{
    pad(context, count, args, false);
}

// LTRIM, RTRIM and TRIM(s [, set]): characters of the set (blank by
// default) taken from the start, the end or both.
void trimmed(sqlite3_context *context, int count, sqlite3_value **args, bool start, bool end)
{
    if (nullIn(context, count, args))
        return;
    std::string_view text = textOf(args[0]);
    std::string_view set = count > 1 ? textOf(args[1]) : std::string_view(" ");
    std::vector<size_t> starts = characterStarts(text);
    auto inSet = [&](size_t c) {
        std::string_view character = text.substr(starts[c], starts[c + 1] - starts[c]);
        return set.find(character) != std::string_view::npos;
    };
    size_t first = 0, last = starts.size() - 1;
    while (start && first < last && inSet(first))
        first++;
    while (end && last > first && inSet(last - 1))
        last--;
    result(context, text.substr(starts[first], starts[last] - starts[first]));
}

void ltrim(sqlite3_context *context, int count, sqlite3_value **args)
{
    trimmed(context, count, args, true, false);
}

void rtrim(sqlite3_context *context, int count, sqlite3_value **args)
{
    trimmed(context, count, args, false, true);
}

void trim(sqlite3_context *context, int count, sqlite3_value **args)
{
    trimmed(context, count, args, true, true);
}

// REPLACE(s, sought [, by]): a null or missing `by` removes what is sought,
// a null `sought` leaves the text as it is.
void replace(sqlite3_context *context, int count, sqlite3_value **args)
{
    if (isNull(args[0])) {
        sqlite3_result_null(context);
        return;
    }
    std::string text(textOf(args[0]));
    std::string_view sought = textOf(args[1]);
    std::string_view by = count > 2 ? textOf(args[2]) : std::string_view();
    if (!sought.empty()) {
        std::string replaced;
        size_t at = 0;
        for (size_t hit; (hit = text.find(sought, at)) != std::string::npos; at = hit + sought.size())
            replaced.append(text, at, hit - at).append(by);
        text = replaced.append(text, at, std::string::npos);
    }
    result(context, text);
}

// INITCAP(s): the first letter of each word upper case, the others lower
// (letters and digits make words).
void initcap(sqlite3_context *context, int count, sqlite3_value **args)
{
    if (nullIn(context, count, args))
        return;
    std::string text(textOf(args[0]));
    bool inWord = false;
    for (char &c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        bool letter = std::isalnum(u) || u >= 0x80;
        if (u < 0x80)
            c = static_cast<char>(inWord ? std::tolower(u) : std::toupper(u));
        inWord = letter;
    }
    result(context, text);
}

// vxl_cast_text(v, n, chars, pad): CAST(v AS VARCHAR2(n)) or, with pad,
// CHAR(n): longer than n characters (chars) or bytes fails with
// ZKV-25137 "data value out of range"; CHAR is padded with blanks.
void castText(sqlite3_context *context, int, sqlite3_value **args)
{
    if (isNull(args[0])) {
        sqlite3_result_null(context);
        return;
    }
    std::string text(textOf(args[0]));
    size_t length = static_cast<size_t>(sqlite3_value_int(args[1]));
    size_t have = sqlite3_value_int(args[2]) ? characterStarts(text).size() - 1 : text.size();
    if (have > length) {
        static const char message[] = "ZKV-25137: data value out of range";
        sqlite3_result_error(context, message, sizeof message - 1);
        return;
    }
    if (sqlite3_value_int(args[3]))
        text.append(length - have, ' ');
    result(context, text);
}

} // namespace

int vxlSqlFunction_registerPure(sqlite3 *db, const VxlSqlFunction *functions, size_t count)
{
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int status = SQLITE_OK;
    for (size_t i = 0; i < count && status == SQLITE_OK; i++)
        status = sqlite3_create_function(db, functions[i].name, functions[i].arguments, pure,
                                         nullptr, functions[i].function, nullptr, nullptr);
    return status;
}

int vxlSqlTextFunctions_register(sqlite3 *db)
{
    const VxlSqlFunction functions[] = {
        {"substr", 2, substr}, {"substr", 3, substr}, {"instr", 2, instr},   {"instr", 3, instr},
        {"instr", 4, instr},   {"lpad", 2, lpad},     {"lpad", 3, lpad},     {"rpad", 2, rpad},
        {"rpad", 3, rpad},     {"ltrim", 1, ltrim},   {"ltrim", 2, ltrim},   {"rtrim", 1, rtrim},
        {"rtrim", 2, rtrim},   {"trim", 1, trim},     {"trim", 2, trim},     {"replace", 2, replace},
        {"replace", 3, replace}, {"initcap", 1, initcap}, {"vxl_cast_text", 4, castText},
    };
    return vxlSqlFunction_registerPure(db, functions, sizeof functions / sizeof functions[0]);
}
