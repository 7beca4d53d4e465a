// vxlSqlNumberFunctions.cpp - the database's number functions where the
// engine's differ: ROUND, TRUNC, CEIL and FLOOR in decimal (exact for the
// 40 digits a NUMBER holds, negative places too), MOD, GREATEST and LEAST
// by value, TO_NUMBER, and TO_CHAR of numbers with format models.
#include "vxlSqlTextFunctions.h"

#include "vxlDbErrors.h"
#include "vxlSessionFormats.h"
#include "vxlSqlDateFunctions.h"
#include "vxlStored.h"

#define VXL_ERR_ARGUMENT_OUT_OF_RANGE 1428, "argument is out of range"
#define VXL_ERR_CAST_PRECISION 1438, "value larger than specified precision allowed for this column"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

namespace {

std::string_view textOf(sqlite3_value *value)
{
    const unsigned char *text = sqlite3_value_text(value);
    return {reinterpret_cast<const char *>(text),
            text ? static_cast<size_t>(sqlite3_value_bytes(value)) : 0};
}

void invalidNumber(sqlite3_context *context)
{
    VxlErrorRecord record;
    vxlError_record(record, VXL_ERR_INVALID_NUMBER);
    sqlite3_result_error(context, record.message, static_cast<int>(record.length));
}

// The number a value holds: integers and reals as they are, text parsed.
bool decimalOf(sqlite3_value *value, VxlDecimal &out)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        vxlDecimal_fromInt64(sqlite3_value_int64(value), &out);
        return true;
    case SQLITE_FLOAT:
        return vxlDecimal_fromDouble(sqlite3_value_double(value), &out) == VxlNumberStatus::ok;
    case SQLITE_TEXT: {
        std::string_view text = textOf(value);
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        return vxlDecimal_parse(text.data(), text.size(), &out) == VxlNumberStatus::ok;
    }
    default:
        return false;
    }
}

bool whole(const VxlDecimal &value)
{
    return value.count <= value.pointIndex || value.count == 0;
}

// A real as the result: an engine integer when it is a whole number that
// one holds exactly.
void resultReal(sqlite3_context *context, double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        sqlite3_result_int64(context, static_cast<int64_t>(value));
    else
        sqlite3_result_double(context, value);
}

std::string textOfDecimal(const VxlDecimal &value)
{
    char text[VXL_NUMBER_TEXT_MAX];
    return std::string(text, vxlDecimal_format(&value, text));
}

// A number as the result: an engine integer when it is one, otherwise its
// decimal text (which keeps every digit; the engine reads it as a number
// in arithmetic).
void resultDecimal(sqlite3_context *context, const VxlDecimal &value)
{
    int64_t integer = 0;
    if (whole(value) && vxlDecimal_toInt64(&value, &integer) == VxlNumberStatus::ok) {
        sqlite3_result_int64(context, integer);
        return;
    }
    std::string text = textOfDecimal(value);
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The arguments as numbers; false when done (a null gives null, text that
// is no number ZKV-01722).
bool numbers(sqlite3_context *context, int count, sqlite3_value **args, VxlDecimal *out)
{
    for (int i = 0; i < count; i++) {
        if (sqlite3_value_type(args[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return false;
        }
        if (!decimalOf(args[i], out[i])) {
            invalidNumber(context);
            return false;
        }
    }
    return true;
}

int placesOf(const VxlDecimal &places)
{
    int64_t value = 0;
    vxlDecimal_toInt64(&places, &value);
    return static_cast<int>(std::max<int64_t>(-130, std::min<int64_t>(130, value)));
}

void round(sqlite3_context *context, int count, sqlite3_value **args)
{
    VxlDecimal value[2];
    if (numbers(context, count, args, value))
        resultDecimal(context, vxlSqlNumber_rounded(value[0], count > 1 ? placesOf(value[1]) : 0, false));
}

void trunc(sqlite3_context *context, int count, sqlite3_value **args)
{
    VxlDecimal value[2];
    if (numbers(context, count, args, value))
        resultDecimal(context, vxlSqlNumber_rounded(value[0], count > 1 ? placesOf(value[1]) : 0, true));
}

// CEIL and FLOOR: the integer part, one further up or down when a fraction
// was cut off in that direction.
void toInteger(sqlite3_context *context, sqlite3_value **args, bool up)
{
    VxlDecimal value;
    if (!numbers(context, 1, args, &value))
        return;
    VxlDecimal integral = vxlSqlNumber_rounded(value, 0, true);
    bool cut = integral.count != value.count || integral.pointIndex != value.pointIndex;
    if (!cut || value.negative == up) {
        resultDecimal(context, integral);
        return;
    }
    int64_t integer = 0;
    if (vxlDecimal_toInt64(&integral, &integer) == VxlNumberStatus::ok)
        sqlite3_result_int64(context, integer + (up ? 1 : -1));
    else
        sqlite3_result_double(context, up ? std::ceil(sqlite3_value_double(args[0]))
                                          : std::floor(sqlite3_value_double(args[0])));
}

void ceil(sqlite3_context *context, int, sqlite3_value **args)
{
    toInteger(context, args, true);
}

void floor(sqlite3_context *context, int, sqlite3_value **args)
{
    toInteger(context, args, false);
}

// MOD(a, b): a - b * TRUNC(a / b), with the sign of a; MOD(a, 0) is a.
void mod(sqlite3_context *context, int, sqlite3_value **args)
{
    VxlDecimal value[2];
    if (!numbers(context, 2, args, value))
        return;
    int64_t a = 0, b = 0;
    if (whole(value[0]) && whole(value[1]) && vxlDecimal_toInt64(&value[0], &a) == VxlNumberStatus::ok &&
        vxlDecimal_toInt64(&value[1], &b) == VxlNumberStatus::ok) {
        sqlite3_result_int64(context, b == 0 ? a : b == -1 ? 0 : a % b);
        return;
    }
    double x = 0, y = 0;
    vxlDecimal_toDouble(&value[0], &x);
    vxlDecimal_toDouble(&value[1], &y);
    resultReal(context, y == 0 ? x : std::fmod(x, y));
}

// POWER and SQRT in reals, a whole result as an integer.
void power(sqlite3_context *context, int, sqlite3_value **args)
{
    VxlDecimal value[2];
    if (numbers(context, 2, args, value))
        resultReal(context, std::pow(sqlite3_value_double(args[0]), sqlite3_value_double(args[1])));
}

void sqrt(sqlite3_context *context, int, sqlite3_value **args)
{
    VxlDecimal value;
    if (!numbers(context, 1, args, &value))
        return;
    if (value.negative) {
        VxlErrorRecord record;
        vxlError_record(record, VXL_ERR_ARGUMENT_OUT_OF_RANGE);
        sqlite3_result_error(context, record.message, static_cast<int>(record.length));
        return;
    }
    resultReal(context, std::sqrt(sqlite3_value_double(args[0])));
}

// NULLIF(a, b): null when a equals b, numbers by value.
void nullif(sqlite3_context *context, int, sqlite3_value **args)
{
    VxlDecimal a, b;
    bool equal = false;
    if (sqlite3_value_type(args[0]) != SQLITE_NULL && sqlite3_value_type(args[1]) != SQLITE_NULL) {
        if (decimalOf(args[0], a) && decimalOf(args[1], b))
            equal = vxlStored_compareNumbers(textOf(args[0]), textOf(args[1])) == 0;
        else
            equal = textOf(args[0]) == textOf(args[1]);
    }
    if (equal)
        sqlite3_result_null(context);
    else
        sqlite3_result_value(context, args[0]);
}

// GREATEST and LEAST: null when any argument is; numbers compare by value
// when every argument is one, anything else as text.
void extreme(sqlite3_context *context, int count, sqlite3_value **args, int sign)
{
    bool allNumbers = true;
    for (int i = 0; i < count; i++) {
        if (sqlite3_value_type(args[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
        VxlDecimal ignored;
        allNumbers = allNumbers && decimalOf(args[i], ignored);
    }
    int best = 0;
    for (int i = 1; i < count; i++) {
        int order = allNumbers ? vxlStored_compareNumbers(textOf(args[i]), textOf(args[best]))
                               : textOf(args[i]).compare(textOf(args[best]));
        if (order * sign > 0)
            best = i;
    }
    sqlite3_result_value(context, args[best]);
}

void greatest(sqlite3_context *context, int count, sqlite3_value **args)
{
    extreme(context, count, args, 1);
}

void least(sqlite3_context *context, int count, sqlite3_value **args)
{
    extreme(context, count, args, -1);
}

// TO_NUMBER(text [, format]): the format's group separators, currency and
// blanks are left out of the text; a trailing or leading sign is kept. A
// format with D or G reads the session's decimal and group characters.
void toNumber(sqlite3_context *context, int count, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    std::string text(textOf(args[0]));
    if (count > 1 && sqlite3_value_type(args[1]) != SQLITE_NULL) {
        std::string_view format = textOf(args[1]);
        bool session = format.find_first_of("DdGg") != std::string_view::npos;
        const VxlSessionFormats &formats = vxlSessionFormats_current();
        char group = session ? formats.group : ',', decimal = session ? formats.decimal : '.';
        std::string kept;
        bool negative = false;
        for (char c : text) {
            if (c == '-')
                negative = true;
            else if (c == decimal)
                kept += '.';
            else if (c != group && c != '$' && c != ' ' && c != '+')
                kept += c;
        }
        text = (negative ? "-" : "") + kept;
    }
    VxlDecimal value;
    std::string_view view(text);
    while (!view.empty() && view.front() == ' ')
        view.remove_prefix(1);
    while (!view.empty() && view.back() == ' ')
        view.remove_suffix(1);
    if (vxlDecimal_parse(view.data(), view.size(), &value) != VxlNumberStatus::ok) {
        invalidNumber(context);
        return;
    }
    resultDecimal(context, value);
}

// TO_CHAR(n [, format]) of a number; a value that is no number fails
// with ZKV-01722.
void toChar(sqlite3_context *context, int count, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL ||
        (count > 1 && sqlite3_value_type(args[1]) == SQLITE_NULL)) {
        sqlite3_result_null(context);
        return;
    }
    if (vxlSqlDateFunctions_toChar(context, count, args))
        return;
    VxlDecimal value;
    if (!decimalOf(args[0], value)) {
        invalidNumber(context);
        return;
    }
    std::string text;
    if (!vxlSqlNumber_format(value, count > 1 ? textOf(args[1]) : std::string_view(), text)) {
        invalidNumber(context);
        return;
    }
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// vxl_cast_number(v, p, s): CAST(v AS NUMBER(p,s)), rounded to s places;
// more integer digits than p - s fail with ZKV-01438 (p 0: any).
void castNumber(sqlite3_context *context, int, sqlite3_value **args)
{
    VxlDecimal value;
    if (!numbers(context, 1, args, &value))
        return;
    int precision = sqlite3_value_int(args[1]), scale = sqlite3_value_int(args[2]);
    VxlDecimal result = vxlSqlNumber_rounded(value, scale, false);
    if (precision > 0 && result.count > 0 && result.pointIndex > precision - scale) {
        VxlErrorRecord record;
        vxlError_record(record, VXL_ERR_CAST_PRECISION);
        sqlite3_result_error(context, record.message, static_cast<int>(record.length));
        return;
    }
    resultDecimal(context, result);
}

} // namespace

VxlDecimal vxlSqlNumber_rounded(const VxlDecimal &value, int places, bool truncate)
{
    int kept = value.pointIndex + places;
    if (kept >= value.count)
        return value;
    std::string digits;
    for (int i = 0; i < kept; i++)
        digits += static_cast<char>('0' + value.digits[i]);
    int64_t point = value.pointIndex;
    if (!truncate && kept >= 0 && value.digits[kept] >= 5) {
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            point++;
        } else {
            digits[i - 1]++;
        }
    }
    VxlDecimal result{};
    if (!digits.empty() &&
        vxlDecimal_fromDigits(value.negative, digits.data(), digits.size(), point, &result) !=
            VxlNumberStatus::ok)
        return value;
    return result;
}

bool vxlSqlNumber_format(const VxlDecimal &number, std::string_view format, std::string &out)
{
    out.clear();
    if (format.empty()) { // the database's own text: no zero before the point
        std::string text = textOfDecimal(number);
        size_t zero = number.negative ? 1 : 0;
        if (text.size() > zero + 1 && text.compare(zero, 2, "0.") == 0)
            text.erase(zero, 1);
        out = text;
        return true;
    }
    std::string model;
    for (char c : format)
        model += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool fill = model.compare(0, 2, "FM") == 0;
    if (fill)
        model.erase(0, 2);
    bool signFirst = !model.empty() && model.front() == 'S';
    bool signLast = !signFirst && model.size() > 1 && model.back() == 'S';
    bool minusLast = model.size() > 2 && model.compare(model.size() - 2, 2, "MI") == 0;
    if (signFirst)
        model.erase(0, 1);
    else if (signLast)
        model.pop_back();
    else if (minusLast)
        model.erase(model.size() - 2);
    bool dollar = false;
    size_t point = std::string::npos;
    // D and G write the session's decimal and group characters.
    const VxlSessionFormats &formats = vxlSessionFormats_current();
    char pointChar = '.';
    int integerPlaces = 0, fractionPlaces = 0;
    std::string shape; // 9, 0 and , before the point
    for (size_t i = 0; i < model.size(); i++) {
        char c = model[i];
        if (c == '$') {
            dollar = true;
        } else if ((c == '.' || c == 'D') && point == std::string::npos) {
            point = i;
            pointChar = c == 'D' ? formats.decimal : '.';
        } else if (c == '9' || c == '0') {
            if (point == std::string::npos) {
                integerPlaces++;
                shape += c;
            } else {
                fractionPlaces++;
            }
        } else if ((c == ',' || c == 'G') && point == std::string::npos) {
            shape += c;
        } else {
            return false;
        }
    }
    VxlDecimal value = vxlSqlNumber_rounded(number, fractionPlaces, false);
    std::string digits = textOfDecimal(value);
    if (value.negative)
        digits.erase(0, 1);
    size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot), fraction = dot == std::string::npos ? "" : digits.substr(dot + 1);
    if (whole == "0")
        whole.clear();
    fraction.append(static_cast<size_t>(fractionPlaces) - std::min(fraction.size(), static_cast<size_t>(fractionPlaces)), '0');
    int width = static_cast<int>(model.size()) + 1;
    if (static_cast<int>(whole.size()) > integerPlaces) {
        out.assign(static_cast<size_t>(width), '#');
        return true;
    }
    // The integer part, right to left through the shape: a digit for each
    // place while there are digits or a 0 asks for one, blanks before.
    std::string integer;
    size_t placed = 0;
    bool zeroFrom = false;
    size_t firstZero = shape.find('0');
    for (size_t i = shape.size(); i-- > 0;) {
        bool digitsLeft = placed < whole.size();
        zeroFrom = firstZero != std::string::npos && i >= firstZero;
        if (shape[i] == ',' || shape[i] == 'G') {
            char separator = shape[i] == 'G' ? formats.group : ',';
            integer.insert(integer.begin(), digitsLeft || zeroFrom ? separator : ' ');
            continue;
        }
        if (digitsLeft)
            integer.insert(integer.begin(), whole[whole.size() - 1 - placed++]);
        else
            integer.insert(integer.begin(), zeroFrom ? '0' : ' ');
    }
    if (whole.empty() && fractionPlaces == 0 && !integer.empty() && integer.back() == ' ')
        integer.back() = '0'; // zero shows as 0
    if (fill) {
        while (!integer.empty() && integer.front() == ' ')
            integer.erase(0, 1);
        while (!fraction.empty() && fraction.back() == '0' && model.find('0', point) == std::string::npos)
            fraction.pop_back();
    }
    size_t blanks = 0;
    while (blanks < integer.size() && integer[blanks] == ' ')
        blanks++;
    std::string sign = value.negative ? "-" : (signFirst || signLast ? "+" : "");
    std::string body = dollar ? "$" : "";
    body.append(integer, blanks, std::string::npos);
    if (point != std::string::npos)
        body.append(1, pointChar).append(fraction);
    std::string lead(blanks, ' ');
    if (signFirst)
        out = lead + sign + body;
    else if (signLast)
        out = lead + body + sign;
    else if (minusLast)
        out = lead + body + (value.negative ? "-" : fill ? "" : " ");
    else
        out = lead + (value.negative ? "-" : fill ? "" : " ") + body;
    return true;
}

int vxlSqlNumberFunctions_register(sqlite3 *db)
{
    const VxlSqlFunction functions[] = {
        {"round", 1, round},     {"round", 2, round},        {"trunc", 1, trunc},
        {"trunc", 2, trunc},     {"ceil", 1, ceil},          {"floor", 1, floor},
        {"mod", 2, mod},         {"greatest", -1, greatest}, {"least", -1, least},
        {"to_number", 1, toNumber}, {"to_number", 2, toNumber}, {"to_char", 1, toChar},
        {"to_char", 2, toChar},  {"power", 2, power},        {"sqrt", 1, sqrt},
        {"nullif", 2, nullif},   {"vxl_cast_number", 3, castNumber},
    };
    return vxlSqlFunction_registerPure(db, functions, sizeof functions / sizeof functions[0]);
}
