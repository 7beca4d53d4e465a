// zelConvertVxl.cpp - the client library's value functions: numbers,
// date-times, intervals and rowid texts, each called through the one
// call-and-check path with the action text of its step.
#include "zelConvert.h"
#include "zelError.h"
#include "zelLibrary.h"
#include "zelVxl.h"

// Wraps the library's value functions so that callers get one calling style and one way of
// reporting errors. Each wrapper gives zelVxl_call an entry of zelVxlSymbols, an action text, the
// error context and a lambda; the lambda receives the typed function and an error handle and puts
// the arguments in the order the library expects. The result of zelVxl_call is returned unchanged.
// The rowid length query stands apart: it binds and calls its function itself and returns a
// length, not a status.
int zelVxl_numberFromInt(const void *value, uint32_t valueLength,
        uint32_t signFlag, VXLNumber *number, zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLNumberFromInt, "number from integer",
            error, [&](auto fn, VXLError *errorHandle) {
                return fn(errorHandle, value, valueLength, signFlag, number);
            });
}

// The result is untyped, so it must point to at least resultLength bytes, and signFlag must agree
// with the signedness of the variable behind it.
int zelVxl_numberToInt(const VXLNumber *number, uint32_t resultLength,
        uint32_t signFlag, void *result, zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLNumberToInt, "number to integer",
            error, [&](auto fn, VXLError *errorHandle) {
                return fn(errorHandle, number, resultLength, signFlag, result);
            });
}

// The length names the floating-point type behind the untyped pointer; the driver's double
// conversion passes sizeof(double).
int zelVxl_numberFromReal(const void *value, uint32_t valueLength,
        VXLNumber *number, zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLNumberFromReal, "number from real",
            error, [&](auto fn, VXLError *errorHandle) {
                return fn(errorHandle, value, valueLength, number);
            });
}

int zelVxl_numberToReal(const VXLNumber *number, uint32_t resultLength,
        void *result, zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLNumberToReal, "number to real",
            error, [&](auto fn, VXLError *errorHandle) {
                return fn(errorHandle, number, resultLength, result);
            });
}

int zelVxl_dateTimeGetDate(VXLEnv *env, const VXLDateTime *datetime,
        int16_t *year, uint8_t *month, uint8_t *day, zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLDateTimeGetDate, "get date portion",
            error, [&](auto fn, VXLError *errorHandle) {
                // Date-time functions take the environment ahead of the error handle, unlike the
                // number and interval functions, which take no environment.
                return fn(env, errorHandle, datetime, year, month, day);
            });
}

int zelVxl_dateTimeGetTime(VXLEnv *env, const VXLDateTime *datetime,
        uint8_t *hour, uint8_t *minute, uint8_t *second, uint32_t *fsecond,
        zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLDateTimeGetTime, "get time portion",
            error, [&](auto fn, VXLError *errorHandle) {
                return fn(env, errorHandle, datetime, hour, minute, second,
                        fsecond);
            });
}

int zelVxl_dateTimeGetTimeZoneOffset(VXLEnv *env,
        const VXLDateTime *datetime, int8_t *hour, int8_t *minute,
        zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLDateTimeGetTimeZoneOffset,
            "get time zone portion", error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(env, errorHandle, datetime, hour, minute);
            });
}

// The result is minuend minus subtrahend, so with a base date as subtrahend, later dates give
// positive intervals. The result descriptor must be allocated by the caller beforehand.
int zelVxl_dateTimeSubtract(VXLEnv *env, const VXLDateTime *minuend,
        const VXLDateTime *subtrahend, VXLInterval *result,
        zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLDateTimeSubtract, "subtract date",
            error, [&](auto fn, VXLError *errorHandle) {
                return fn(env, errorHandle, minuend, subtrahend, result);
            });
}

// The sum goes into a separate descriptor that the caller has allocated; both operands are passed
// as const.
int zelVxl_dateTimeIntervalAdd(VXLEnv *env, const VXLDateTime *datetime,
        const VXLInterval *interval, VXLDateTime *result,
        zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLDateTimeIntervalAdd,
            "add interval to date", error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(env, errorHandle, datetime, interval, result);
            });
}

// The millisecond conversion reads fseconds as nanoseconds, so a change of unit here would break
// it.
int zelVxl_intervalGetDaySecond(const VXLInterval *interval, int32_t *days,
        int32_t *hours, int32_t *minutes, int32_t *seconds, int32_t *fseconds,
        zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLIntervalGetDaySecond,
            "get interval components", error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(errorHandle, interval, days, hours, minutes,
                        seconds, fseconds);
            });
}

// Components may be negative: the millisecond conversion passes all of them with the sign of its
// value.
int zelVxl_intervalSetDaySecond(VXLInterval *interval, int32_t days,
        int32_t hours, int32_t minutes, int32_t seconds, int32_t fseconds,
        zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLIntervalSetDaySecond,
            "set interval components", error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(errorHandle, interval, days, hours, minutes,
                        seconds, fseconds);
            });
}

// The action text is the same as for day-second intervals, so an error's action alone does not
// tell the two apart.
int zelVxl_intervalGetYearMonth(const VXLInterval *interval, int32_t *years,
        int32_t *months, zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLIntervalGetYearMonth,
            "get interval components", error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(errorHandle, interval, years, months);
            });
}

int zelVxl_intervalSetYearMonth(VXLInterval *interval, int32_t years,
        int32_t months, zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLIntervalSetYearMonth,
            "set interval components", error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(errorHandle, interval, years, months);
            });
}

//-----------------------------------------------------------------------------
// zelVxl_rowidTextLength()
//   Only a hint for sizing the buffer: whatever keeps VXL from answering
// also makes the call that fills the buffer fail, and that call reports it.
//-----------------------------------------------------------------------------
uint16_t zelVxl_rowidTextLength(const VXLRowid *rowid,
        zelErrorContext *error)
{
    // A failed bind is recorded in this local record and discarded, which keeps it out of the
    // caller's error.
    zelErrorRecord scratch = {};
    zelErrorContext bindError = { &scratch, nullptr, nullptr };
    decltype(&VXLRowidToChar) fn;
    uint16_t length = 0;

    // The order matters: the function must be bound before it is called, and the handle must exist
    // before error->handle is passed. The null buffer asks for the length only. A failed call is
    // seen just by its status, and its details are not fetched.
    if (zelLibrary_bind(zelVxlSymbols.VXLRowidToChar, &fn, &bindError) < 0 ||
            zelErrorContext_ensureHandle(error) < 0 ||
            fn(rowid, nullptr, &length, error->handle) != VXL_SUCCESS)
        return 0;
    return length;
}

int zelVxl_rowidToChar(const VXLRowid *rowid, char *buffer,
        uint16_t *bufferLength, zelErrorContext *error)
{
    return zelVxl_call(zelVxlSymbols.VXLRowidToChar, "get rowid as string",
            error, [&](auto fn, VXLError *errorHandle) {
                // The rowid function takes the error handle last, not near the front as the other
                // functions do.
                return fn(rowid, buffer, bufferLength, errorHandle);
            });
}
