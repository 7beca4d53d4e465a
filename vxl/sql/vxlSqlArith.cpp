// vxlSqlArith.cpp - vxl_div(a, b), the database's division, which the
// translator writes for `a / b`: a decimal quotient of numbers (engine
// integers and decimal text), the doubles' quotient where an operand is an
// engine real (BINARY_FLOAT and BINARY_DOUBLE values), and ZKV-01476 for a
// number divided by zero. vxl_add(a, b) and vxl_sub(a, b), which it writes
// for sums with a number literal of a fraction or an exponent, add
// numbers as decimals by the same rules.
#include "vxlSqlArith.h"

#include "vxlDbErrors.h"
#include "vxlNumber.h"
#include "vxlSqlFunctionValues.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <string>

#define VXL_ERR_ZERO_DIVISOR 1476, "divisor is equal to zero"

namespace {

using vxlSqlValues::raise;

// The number an integer or text operand holds; false for text that is none.
bool decimalOf(sqlite3_value *value, VxlDecimal &out)
{
    if (sqlite3_value_type(value) == SQLITE_INTEGER) {
        vxlDecimal_fromInt64(sqlite3_value_int64(value), &out);
        return true;
    }
    std::string_view text = vxlSqlValues::textOf(value);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return vxlDecimal_parse(text.data(), text.size(), &out) == VxlNumberStatus::ok;
}

// A quotient or sum as the engine holds numbers: an integer when it is one, else
// a real, which compares and sums as a number (exact up to 15 significant
// digits). Of operands beyond 15 digits, which the engine already holds as
// decimal text, a longer quotient is its decimal text too, which NUMBER
// columns and the number functions read exactly.
void resultNumber(sqlite3_context *context, const VxlDecimal &q, bool longOperands)
{
    int64_t integer = 0;
    if ((q.count == 0 || q.count <= q.pointIndex) &&
        vxlDecimal_toInt64(&q, &integer) == VxlNumberStatus::ok) {
        sqlite3_result_int64(context, integer);
        return;
    }
    double real = 0;
    if (q.count <= 15 || !longOperands) {
        vxlDecimal_toDouble(&q, &real);
        sqlite3_result_double(context, real);
        return;
    }
    char text[VXL_NUMBER_TEXT_MAX];
    size_t length = vxlDecimal_format(&q, text);
    sqlite3_result_text(context, text, static_cast<int>(length), SQLITE_TRANSIENT);
}

// The operands of an engine real, as doubles; false (and ZKV-01722
// raised) when one is text that is no number, or bytes.
bool realsOf(sqlite3_context *context, sqlite3_value **args, double &x, double &y)
{
    for (int i = 0; i < 2; i++) {
        int type = sqlite3_value_type(args[i]);
        VxlDecimal unused;
        if ((type == SQLITE_TEXT && !decimalOf(args[i], unused)) || type == SQLITE_BLOB) {
            raise(context, VXL_ERR_INVALID_NUMBER);
            return false;
        }
    }
    x = sqlite3_value_double(args[0]);
    y = sqlite3_value_double(args[1]);
    return true;
}

// The decimals of two operands that are engine integers or text; false
// (and ZKV-01722 raised) otherwise.
bool decimalsOf(sqlite3_context *context, sqlite3_value **args, VxlDecimal &x, VxlDecimal &y)
{
    int ta = sqlite3_value_type(args[0]), tb = sqlite3_value_type(args[1]);
    if ((ta != SQLITE_INTEGER && ta != SQLITE_TEXT) || (tb != SQLITE_INTEGER && tb != SQLITE_TEXT) ||
        !decimalOf(args[0], x) || !decimalOf(args[1], y)) {
        raise(context, VXL_ERR_INVALID_NUMBER);
        return false;
    }
    return true;
}

void divide(sqlite3_context *context, int, sqlite3_value **args)
{
    int ta = sqlite3_value_type(args[0]), tb = sqlite3_value_type(args[1]);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL)
        return sqlite3_result_null(context);
    double dx = 0, dy = 0;
    if (ta == SQLITE_FLOAT || tb == SQLITE_FLOAT)
        return realsOf(context, args, dx, dy) ? sqlite3_result_double(context, dx / dy) : void();
    // The engine's fast path: integers that divide evenly.
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
        int64_t x = sqlite3_value_int64(args[0]), y = sqlite3_value_int64(args[1]);
        if (y == 0)
            return raise(context, VXL_ERR_ZERO_DIVISOR);
        if (!(x == INT64_MIN && y == -1) && x % y == 0)
            return sqlite3_result_int64(context, x / y);
    }
    VxlDecimal x, y, q;
    if (!decimalsOf(context, args, x, y))
        return;
    switch (vxlDecimal_divide(&x, &y, &q)) {
    case VxlNumberStatus::ok: return resultNumber(context, q, x.count > 15 || y.count > 15);
    case VxlNumberStatus::notANumber: return raise(context, VXL_ERR_ZERO_DIVISOR);
    default: return raise(context, VXL_ERR_NUMERIC_OVERFLOW);
    }
}

// a + b, or a - b where `subtract` is its data.
void sum(sqlite3_context *context, int, sqlite3_value **args)
{
    bool subtract = sqlite3_user_data(context) != nullptr;
    int ta = sqlite3_value_type(args[0]), tb = sqlite3_value_type(args[1]);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL)
        return sqlite3_result_null(context);
    double dx = 0, dy = 0;
    if (ta == SQLITE_FLOAT || tb == SQLITE_FLOAT)
        return realsOf(context, args, dx, dy) ? sqlite3_result_double(context, subtract ? dx - dy : dx + dy)
                                              : void();
    int64_t integer = 0;
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER &&
        !(subtract ? __builtin_sub_overflow(sqlite3_value_int64(args[0]), sqlite3_value_int64(args[1]), &integer)
                   : __builtin_add_overflow(sqlite3_value_int64(args[0]), sqlite3_value_int64(args[1]), &integer)))
        return sqlite3_result_int64(context, integer);
    VxlDecimal x, y, total;
    if (!decimalsOf(context, args, x, y))
        return;
    if (subtract && y.count)
        y.negative = !y.negative;
    if (vxlDecimal_add(&x, &y, &total) != VxlNumberStatus::ok)
        return raise(context, VXL_ERR_NUMERIC_OVERFLOW);
    resultNumber(context, total, x.count > 15 || y.count > 15);
}

} // namespace

int vxlSqlArith_register(sqlite3 *db)
{
    static int subtract = 1;
    int status = sqlite3_create_function(db, "vxl_div", 2, vxlSqlValues::pure, nullptr, divide, nullptr,
                                         nullptr);
    if (status == SQLITE_OK)
        status = sqlite3_create_function(db, "vxl_add", 2, vxlSqlValues::pure, nullptr, sum, nullptr, nullptr);
    if (status == SQLITE_OK)
        status = sqlite3_create_function(db, "vxl_sub", 2, vxlSqlValues::pure, &subtract, sum, nullptr,
                                         nullptr);
    return status;
}
