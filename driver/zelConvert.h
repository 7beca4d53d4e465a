// zelConvert.h - values: the type catalogue (zelConvertCatalogue.cpp),
// numbers as decimal text (zelConvertDecimal.cpp), numbers, date-times and
// intervals through the client library (zelConvertNumber.cpp,
// zelConvertDateTime.cpp, zelConvertInterval.cpp, with their VXL calls in
// zelConvertVxl.cpp).
#ifndef ZEL_CONVERT_H
#define ZEL_CONVERT_H

#include "zelVxl.h"

struct zelEnv;

#define ZEL_CHARSET_FORM_IMPLICIT 1
#define ZEL_CHARSET_FORM_NCHAR 2

// the longest decimal text a number is scanned from or written as, in
// characters (single bytes, or 16-bit units in UTF-16 environments)
#define ZEL_NUMBER_AS_TEXT_CHARS 172

// Writes single-byte text as UTF-16 units in the machine's byte order into
// wide, which has room for 2 * length bytes (zelConvertUtf16.cpp).
void zelConvert_widenToUtf16(const char *text, size_t length, char *wide);

// one row of the type catalogue: the fixed properties of a database type
struct zelDbType {
    uint32_t num;
    uint32_t defaultNativeType;
    uint16_t vxlTypeCode;       // passed to VXL when binding or defining
    uint8_t charsetForm;
    uint32_t sizeInBytes;       // per buffer element; 0: the caller gives it
    uint32_t isCharacterData;   // sizes are also measured in characters
    uint32_t canBeInArray;
    uint32_t holdsHandles;      // elements are handles renewed before every
                                // further fetch
};

// The catalogue row of a database type; ZEL-1021 when there is none.
int zelDbType_getByNum(uint32_t num, const zelDbType **dbType,
        zelErrorContext *error);

// Numbers from and to decimal text in the environment's character set.
// The text of numberToText goes into text->ptr, whose room text->length
// gives; on success text->length is the text's length in bytes.
int zelConvert_textToNumber(const zelBytes *text, const zelEnv *env,
        VXLNumber *number, zelErrorContext *error);
int zelConvert_numberToText(const VXLNumber *number, const zelEnv *env,
        zelBytes *text, zelErrorContext *error);

// Numbers from and to 64-bit integers (value->asInt64 when signed,
// value->asUint64 otherwise) and doubles.
int zelConvert_numberToInt(const VXLNumber *number, bool isSigned,
        zelDataValue *value, zelErrorContext *error);
int zelConvert_intToNumber(const zelDataValue *value, bool isSigned,
        VXLNumber *number, zelErrorContext *error);
int zelConvert_numberToDouble(const VXLNumber *number, double *value,
        zelErrorContext *error);
int zelConvert_doubleToNumber(double value, VXLNumber *number,
        zelErrorContext *error);

// Date-time values as milliseconds since 1970-01-01 00:00:00 UTC, through
// the environment's base dates. dbTypeNum names the descriptor's kind
// (TIMESTAMP, TIMESTAMP WITH TIME ZONE or WITH LOCAL TIME ZONE).
int zelConvert_timestampToMs(const VXLDateTime *descriptor,
        uint32_t dbTypeNum, zelEnv *env, double *ms, zelErrorContext *error);
int zelConvert_msToTimestamp(double ms, uint32_t dbTypeNum, zelEnv *env,
        VXLDateTime *descriptor, zelErrorContext *error);
int zelConvert_dateToMs(const VXLDate *date, zelEnv *env, double *ms,
        zelErrorContext *error);
int zelConvert_msToDate(double ms, zelEnv *env, VXLDate *date,
        zelErrorContext *error);

// Date-time values as zelTimestamp records; withTimeZone for the two kinds
// that carry a time zone.
int zelConvert_timestampFromVxl(const VXLDateTime *descriptor,
        bool withTimeZone, const zelEnv *env, zelTimestamp *timestamp,
        zelErrorContext *error);
int zelConvert_timestampToVxl(const zelTimestamp *timestamp,
        bool withTimeZone, const zelEnv *env, VXLDateTime *descriptor,
        zelErrorContext *error);
void zelConvert_dateToTimestamp(const VXLDate *date, zelTimestamp *timestamp);
void zelConvert_timestampToDate(const zelTimestamp *timestamp, VXLDate *date);

// Intervals between their records and VXL's interval descriptors.
int zelConvert_intervalDSFromVxl(const VXLInterval *descriptor,
        zelIntervalDS *interval, zelErrorContext *error);
int zelConvert_intervalDSToVxl(const zelIntervalDS *interval,
        VXLInterval *descriptor, zelErrorContext *error);
int zelConvert_intervalYMFromVxl(const VXLInterval *descriptor,
        zelIntervalYM *interval, zelErrorContext *error);
int zelConvert_intervalYMToVxl(const zelIntervalYM *interval,
        VXLInterval *descriptor, zelErrorContext *error);

// VXL's value functions (zelConvertVxl.cpp); handle arguments of type VXLEnv
// are the environment the value belongs to.
int zelVxl_numberFromInt(const void *value, uint32_t valueLength,
        uint32_t signFlag, VXLNumber *number, zelErrorContext *error);
int zelVxl_numberToInt(const VXLNumber *number, uint32_t resultLength,
        uint32_t signFlag, void *result, zelErrorContext *error);
int zelVxl_numberFromReal(const void *value, uint32_t valueLength,
        VXLNumber *number, zelErrorContext *error);
int zelVxl_numberToReal(const VXLNumber *number, uint32_t resultLength,
        void *result, zelErrorContext *error);
int zelVxl_dateTimeGetDate(VXLEnv *env, const VXLDateTime *datetime,
        int16_t *year, uint8_t *month, uint8_t *day, zelErrorContext *error);
int zelVxl_dateTimeGetTime(VXLEnv *env, const VXLDateTime *datetime,
        uint8_t *hour, uint8_t *minute, uint8_t *second, uint32_t *fsecond,
        zelErrorContext *error);
int zelVxl_dateTimeGetTimeZoneOffset(VXLEnv *env,
        const VXLDateTime *datetime, int8_t *hour, int8_t *minute,
        zelErrorContext *error);
int zelVxl_dateTimeSubtract(VXLEnv *env, const VXLDateTime *minuend,
        const VXLDateTime *subtrahend, VXLInterval *result,
        zelErrorContext *error);
int zelVxl_dateTimeIntervalAdd(VXLEnv *env, const VXLDateTime *datetime,
        const VXLInterval *interval, VXLDateTime *result,
        zelErrorContext *error);
int zelVxl_intervalGetDaySecond(const VXLInterval *interval, int32_t *days,
        int32_t *hours, int32_t *minutes, int32_t *seconds, int32_t *fseconds,
        zelErrorContext *error);
int zelVxl_intervalSetDaySecond(VXLInterval *interval, int32_t days,
        int32_t hours, int32_t minutes, int32_t seconds, int32_t fseconds,
        zelErrorContext *error);
int zelVxl_intervalGetYearMonth(const VXLInterval *interval, int32_t *years,
        int32_t *months, zelErrorContext *error);
int zelVxl_intervalSetYearMonth(VXLInterval *interval, int32_t years,
        int32_t months, zelErrorContext *error);
// the length of a rowid's text, or 0 when VXL cannot tell; records nothing
uint16_t zelVxl_rowidTextLength(const VXLRowid *rowid,
        zelErrorContext *error);
int zelVxl_rowidToChar(const VXLRowid *rowid, char *buffer,
        uint16_t *bufferLength, zelErrorContext *error);

#endif // ZEL_CONVERT_H
