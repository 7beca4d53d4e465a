// vxlSqlArith.cpp - vxl_div(a, b), the database's division, which the
// translator writes for `a / b`: a decimal quotient of numbers (engine
// integers and decimal text), the doubles' quotient where an operand is an
// engine real (BINARY_FLOAT and BINARY_DOUBLE values), and ZKV-01476 for a
// number divided by zero.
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

// A quotient as the engine holds numbers: an integer when it is one, else
// a real, which compares and sums as a number (exact up to 15 significant
// digits). Of operands beyond 15 digits, which the engine already holds as
// decimal text, a longer quotient is its decimal text too, which NUMBER
// columns and the number functions read exactly.
void resultQuotient(sqlite3_context *context, const VxlDecimal &q, bool longOperands)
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

void divideReals(sqlite3_context *context, sqlite3_value *a, sqlite3_value *b)
{
    double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
    for (sqlite3_value *v : {a, b}) {
        int type = sqlite3_value_type(v);
        VxlDecimal unused;
        if (type == SQLITE_TEXT && !decimalOf(v, unused))
            return raise(context, VXL_ERR_INVALID_NUMBER);
        if (type == SQLITE_BLOB)
            return raise(context, VXL_ERR_INVALID_NUMBER);
    }
    sqlite3_result_double(context, x / y);
}

void divide(sqlite3_context *context, int, sqlite3_value **args)
{
    int ta = sqlite3_value_type(args[0]), tb = sqlite3_value_type(args[1]);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL)
        return sqlite3_result_null(context);
    if (ta == SQLITE_FLOAT || tb == SQLITE_FLOAT)
        return divideReals(context, args[0], args[1]);
    // The engine's fast path: integers that divide evenly.
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
        int64_t x = sqlite3_value_int64(args[0]), y = sqlite3_value_int64(args[1]);
        if (y == 0)
            return raise(context, VXL_ERR_ZERO_DIVISOR);
        if (!(x == INT64_MIN && y == -1) && x % y == 0)
            return sqlite3_result_int64(context, x / y);
    }
    VxlDecimal x, y, q;
    if ((ta != SQLITE_INTEGER && ta != SQLITE_TEXT) || (tb != SQLITE_INTEGER && tb != SQLITE_TEXT) ||
        !decimalOf(args[0], x) || !decimalOf(args[1], y))
        return raise(context, VXL_ERR_INVALID_NUMBER);
    switch (vxlDecimal_divide(&x, &y, &q)) {
    case VxlNumberStatus::ok: return resultQuotient(context, q, x.count > 15 || y.count > 15);
    case VxlNumberStatus::notANumber: return raise(context, VXL_ERR_ZERO_DIVISOR);
    default: return raise(context, VXL_ERR_NUMERIC_OVERFLOW);
    }
}

} // namespace

int vxlSqlArith_register(sqlite3 *db)
{
    return sqlite3_create_function(db, "vxl_div", 2, vxlSqlValues::pure, nullptr, divide, nullptr,
                                   nullptr);
}
