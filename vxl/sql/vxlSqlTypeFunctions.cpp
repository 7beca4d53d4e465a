// vxlSqlTypeFunctions.cpp - the collation and SQL functions of the
// database's types.
#include "vxlSqlTypeFunctions.h"

#include "vxlDbErrors.h"
#include "vxlJsonFunctions.h"
#include "vxlKivoFilterRegexp.h"
#include "vxlKivoFunctions.h"
#include "vxlSequence.h"
#include "vxlSqlArith.h"
#include "vxlSqlDateFunctions.h"
#include "vxlSqlFunctionValues.h"
#include "vxlSqlTextFunctions.h"
#include "vxlStoreTriggers.h"
#include "vxlStored.h"
#include "vxlStmtErrors.h"
#include "vxlStmtValueText.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

using vxlSqlValues::raise;
using vxlSqlValues::resultText;
using vxlSqlValues::textOf;

// Each macro expands to two arguments, the error number and its message, and so is passed bare to
// raise. The placeholders of the size message fix the order of what follows it: column name,
// actual size, maximum.
#define VXL_ERR_PRECISION   1438, "value larger than specified precision allowed for this column"
#define VXL_ERR_VALUE_SIZE  12899, "value too large for column %s (actual: %u, maximum: %u)"

// The engine hands over both texts with explicit lengths and no terminating zero, so the views
// must be built from pointer and length.
int compareNumbers(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    return vxlStored_compareNumbers(
        std::string_view(static_cast<const char *>(a), static_cast<size_t>(lengthA)),
        std::string_view(static_cast<const char *>(b), static_cast<size_t>(lengthB)));
}

// Integer digits of a value rounded half away from zero to `scale` places.
int roundedIntegerDigits(const VxlDecimal &value, int scale)
{
    // The digits that survive rounding are those before the point plus `scale` more. For 99.996 at
    // scale 2 the digits are 9 9 9 9 6 with the point after 2, so kept is 4 and the last digit
    // decides the rounding.
    int kept = value.pointIndex + scale;
    int point = value.pointIndex;
    // The value is less than half a unit of the last kept place and rounds to zero. This reads
    // digits[0], so the caller must pass a value with at least one digit.
    if (kept < 0 || (kept == 0 && value.digits[0] < 5))
        return 0;
    if (kept < value.count && value.digits[kept] >= 5) {
        bool allNines = true;
        // Rounding up adds an integer digit only when every kept digit is a nine: 99.996 becomes
        // 100.00 and the point moves from 2 to 3. With kept 0 the loop does not run and the carry
        // still counts, as when 60 at scale -2 becomes 100.
        for (int i = 0; i < kept; i++)
            allNines = allNines && value.digits[i] == 9;
        if (allNines)
            point++;
    }
    return point > 0 ? point : 0;
}

// Yields null for null and 1 for a good value, both of which satisfy a CHECK constraint; a refusal
// is an error rather than a 0. The value itself is not rounded or changed here.
void checkNumber(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    VxlDecimal value;
    std::string_view text = textOf(args[0]);
    // A blob is refused even if its bytes would spell a number.
    if (sqlite3_value_type(args[0]) == SQLITE_BLOB ||
        vxlDecimal_parse(text.data(), text.size(), &value) != VxlNumberStatus::ok) {
        raise(context, VXL_ERR_INVALID_NUMBER);
        return;
    }
    int precision = sqlite3_value_int(args[1]);
    int scale = sqlite3_value_int(args[2]);
    // A precision of 0 leaves only the test that the value is a number. Surplus fraction digits
    // never fail by themselves, since only integer digits are counted after rounding: for
    // NUMBER(4,2), 12.345 passes, while 99.996 has three integer digits against 4 - 2 = 2 and is
    // refused.
    if (precision > 0 && value.count > 0 &&
        roundedIntegerDigits(value, scale) > precision - scale) {
        raise(context, VXL_ERR_PRECISION);
        return;
    }
    sqlite3_result_int(context, 1);
}

// Characters of UTF-8 text: bytes that do not continue a character.
uint32_t characters(std::string_view text)
{
    uint32_t count = 0;
    // The comparison adds 1 for each byte that is not of the form 10xxxxxx. The two bytes c3 a9
    // count as one character, since a9 & c0 is 80.
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return count;
}

// The third argument picks the unit: 0 counts bytes, 2 counts the bytes that hexadecimal text
// stands for, any other value counts characters. A blob is measured in bytes whatever the unit.
void checkSize(sqlite3_context *context, int, sqlite3_value **args)
{
    int type = sqlite3_value_type(args[0]);
    if (type == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    uint32_t maximum = static_cast<uint32_t>(sqlite3_value_int(args[1]));
    uint32_t actual = 0;
    if (type == SQLITE_BLOB)
        actual = static_cast<uint32_t>(sqlite3_value_bytes(args[0]));
    else if (sqlite3_value_int(args[2]) == 2) { // RAW given as text: the bytes its digits make
        std::string bytes;
        if (!vxlValueText_bytes(textOf(args[0]), bytes)) {
            raise(context, VXL_ERR_INVALID_HEX);
            return;
        }
        actual = static_cast<uint32_t>(bytes.size());
    } else if (sqlite3_value_int(args[2]))
        actual = characters(textOf(args[0]));
    else // the length alone: no terminated copy of a text read in place
        actual = static_cast<uint32_t>(sqlite3_value_bytes(args[0]));
    // A value of exactly the maximum size passes.
    if (actual > maximum) {
        // The message formats the name with %s, which needs a terminated string, and a view does
        // not promise one.
        std::string column(textOf(args[3]));
        raise(context, VXL_ERR_VALUE_SIZE, column.c_str(), actual, maximum);
        return;
    }
    sqlite3_result_int(context, 1);
}

// The chosen argument is passed on with its own type. Both arguments have been evaluated before
// this runs, so an error in the second one surfaces even when the first is not null.
void nvl(sqlite3_context *context, int, sqlite3_value **args)
{
    sqlite3_result_value(context, sqlite3_value_type(args[0]) != SQLITE_NULL ? args[0] : args[1]);
}

void nvl2(sqlite3_context *context, int, sqlite3_value **args)
{
    sqlite3_result_value(context, sqlite3_value_type(args[0]) != SQLITE_NULL ? args[1] : args[2]);
}

// DECODE's equality: nulls match each other; a number matches a text of
// the same value (a NUMBER column holds text); other values by their bytes.
bool decodeMatches(sqlite3_value *a, sqlite3_value *b)
{
    int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
    // At least one side is null here, so equal types mean that both are.
    if (ta == SQLITE_NULL || tb == SQLITE_NULL)
        return ta == tb;
    bool numberA = ta == SQLITE_INTEGER || ta == SQLITE_FLOAT;
    bool numberB = tb == SQLITE_INTEGER || tb == SQLITE_FLOAT;
    if (numberA || numberB) {
        if (ta == SQLITE_BLOB || tb == SQLITE_BLOB)
            return false;
        // Text that does not parse as a number is a mismatch, not an error. The integer 10 matches
        // the text 10.0 because the comparison is by value.
        std::string_view x = textOf(a), y = textOf(b);
        VxlDecimal dx, dy;
        return vxlDecimal_parse(x.data(), x.size(), &dx) == VxlNumberStatus::ok &&
               vxlDecimal_parse(y.data(), y.size(), &dy) == VxlNumberStatus::ok &&
               vxlStored_compareNumbers(x, y) == 0;
    }
    // Only text and blobs get this far, and a text never matches a blob, even one with the same
    // bytes.
    if (ta != tb)
        return false;
    const void *x = ta == SQLITE_BLOB ? sqlite3_value_blob(a) : sqlite3_value_text(a);
    const void *y = tb == SQLITE_BLOB ? sqlite3_value_blob(b) : sqlite3_value_text(b);
    // The length is read after the text or blob pointer, because fetching the text may convert the
    // value and change its byte count. The empty case skips memcmp, as the engine gives a null
    // pointer for an empty blob.
    int length = sqlite3_value_bytes(a);
    return length == sqlite3_value_bytes(b) && (length == 0 || std::memcmp(x, y, length) == 0);
}

// Registered for any number of arguments, so the minimum of a value and one search/result pair is
// checked here.
void decode(sqlite3_context *context, int count, sqlite3_value **args)
{
    if (count < 3) {
        sqlite3_result_error(context, "wrong number of arguments to function decode()", -1);
        return;
    }
    int at = 1;
    // Needs a search value and its result, so a lone last argument is left over as the default.
    // With 6 arguments the pairs start at 1 and 3 and args[5] is the default; with 5 there is none
    // and the result is null.
    for (; at + 1 < count; at += 2) {
        if (decodeMatches(args[0], args[at])) {
            sqlite3_result_value(context, args[at + 1]);
            return;
        }
    }
    if (at < count)
        sqlite3_result_value(context, args[at]);
    else
        sqlite3_result_null(context);
}

// The time now: UTC seconds and nanoseconds.
timespec now()
{
    timespec time{};
    clock_gettime(CLOCK_REALTIME, &time);
    return time;
}

void sysdate(sqlite3_context *context, int, sqlite3_value **)
{
    timespec time = now();
    // The stored DATE form has no offset, so the seconds are shifted to local time before they are
    // split into fields. An offset of 120 minutes adds 7200 seconds.
    int64_t local = time.tv_sec + vxlTimeZone_localOffset(time.tv_sec) * 60;
    std::string text;
    vxlStored_fieldsToText(vxlCivil_fieldsFromSeconds(local, 0), false, text);
    resultText(context, text);
}

void systimestamp(sqlite3_context *context, int, sqlite3_value **)
{
    timespec time = now();
    VXLDateTime value;
    // Unlike sysdate, the seconds stay in UTC and the offset travels beside them, since this
    // stored form writes the offset out.
    value.seconds = time.tv_sec;
    value.nanoseconds = static_cast<uint32_t>(time.tv_nsec);
    value.offsetMinutes = static_cast<int16_t>(vxlTimeZone_localOffset(time.tv_sec));
    std::string text;
    vxlStored_timestampToText(value, VxlStoredTime::timestampTz, text);
    resultText(context, text);
}

} // namespace

// Collations and functions belong to one connection, so this has to run on each one before its SQL
// uses them. The first failure skips the remaining steps and its status is returned; what was
// registered by then stays.
int vxlSqlTypeFunctions_register(sqlite3 *db)
{
    using vxlSqlValues::clock;
    using vxlSqlValues::pure;
    const vxlSqlValues::Function functions[] = {
        {"vxl_number", 4, pure, checkNumber},   {"vxl_size", 4, pure, checkSize},
        {"nvl", 2, pure, nvl},                  {"nvl2", 3, pure, nvl2},
        {"decode", -1, pure, decode},           {"vxl_sysdate", 0, clock, sysdate},
        {"vxl_systimestamp", 0, clock, systimestamp},
    };
    int status = sqlite3_create_collation(db, "vxl_number", SQLITE_UTF8, nullptr, compareNumbers);
    if (status == SQLITE_OK)
        status = vxlSqlValues::registerAll(db, functions);
    if (status == SQLITE_OK)
        status = vxlStoreFunctions_register(db);
    if (status == SQLITE_OK)
        status = vxlSqlTextFunctions_register(db);
    if (status == SQLITE_OK)
        status = vxlJsonFunctions_register(db);
    if (status == SQLITE_OK)
        status = vxlKivoRegexp_register(db);
    if (status == SQLITE_OK)
        status = vxlKivoFunctions_register(db);
    if (status == SQLITE_OK)
        status = vxlSqlNumberFunctions_register(db);
    if (status == SQLITE_OK)
        status = vxlSqlArith_register(db);
    if (status == SQLITE_OK)
        status = vxlSequence_registerOn(db, nullptr);
    return status == SQLITE_OK ? vxlSqlDateFunctions_register(db) : status;
}
