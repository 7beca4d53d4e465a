// vxlStmtTimeValues.cpp - dates, timestamps and intervals between caller
// buffers and the engine: the DATE value (VXL_TYPE_DATE_VALUE, and the
// 7-byte VXL_TYPE_DATE), timestamp descriptors of the three kinds and
// interval descriptors of both kinds, bound into and defined from columns of
// any of these types, and date and timestamp columns written as text in the
// session's formats.
#include "vxlStmtValues.h"

#include "vxlDateFormat.h"
#include "vxlSessionFormats.h"
#include "vxlInterval.h"
#include "vxlStmtErrors.h"
#include "vxlStored.h"

#include <sqlite3.h>

#include <cstring>

namespace {

#define VXL_ERR_NOT_DESCRIPTOR   21840, "element %u of %s holds no %s descriptor"

constexpr size_t DATE_BYTES = 7; // the 7-byte DATE: century, year, month, day, hour, minute, second

// How the text of a column of a form reads: its own kind, and for anything
// else (an expression, a text column) as a wall clock.
VxlStoredTime kindOf(VxlStoredForm form)
{
    switch (form) {
    case VxlStoredForm::date: return VxlStoredTime::date;
    case VxlStoredForm::timestampTz: return VxlStoredTime::timestampTz;
    case VxlStoredForm::timestampLtz: return VxlStoredTime::timestampLtz;
    default: return VxlStoredTime::timestamp;
    }
}

bool isDateTimeType(uint16_t type)
{
    return type == VXL_TYPE_DATE_VALUE || type == VXL_TYPE_DATE || type == VXL_TYPE_TIMESTAMP ||
           type == VXL_TYPE_TIMESTAMP_TZ || type == VXL_TYPE_TIMESTAMP_LTZ;
}

bool isIntervalType(uint16_t type)
{
    return type == VXL_TYPE_INTERVAL_YM || type == VXL_TYPE_INTERVAL_DS;
}

// The descriptor an element points at.
template <class T>
T *descriptorAt(const void *element)
{
    void *pointer = nullptr;
    std::memcpy(&pointer, element, sizeof pointer);
    return static_cast<T *>(pointer);
}

// An element holds a pointer to its descriptor; a value a callback hands
// out (dynamic binds and defines, RETURNING) is the descriptor itself.
VXLDateTime *timestampAt(const void *element, uint32_t index, const char *what, VXLError *error)
{
    VXLDateTime *value = vxlDateTime_find(element);
    if (!value)
        value = vxlDateTime_find(descriptorAt<void>(element));
    if (!value)
        vxlError_set(error, VXL_ERR_NOT_DESCRIPTOR, index, what, "timestamp");
    return value;
}

VXLInterval *intervalAt(const void *element, uint16_t type, uint32_t index, const char *what,
                        VXLError *error)
{
    uint32_t kind = type == VXL_TYPE_INTERVAL_YM ? VXL_DTYPE_INTERVAL_YM : VXL_DTYPE_INTERVAL_DS;
    auto *value = static_cast<VXLInterval *>(vxlHandle_check(element, kind));
    if (!value)
        value = static_cast<VXLInterval *>(vxlHandle_check(descriptorAt<void>(element), kind));
    if (!value)
        vxlError_set(error, VXL_ERR_NOT_DESCRIPTOR, index, what,
                     type == VXL_TYPE_INTERVAL_YM ? "interval year to month"
                                                  : "interval day to second");
    return value;
}

VxlDateTimeFields fieldsOfDate(const void *element, uint16_t type)
{
    if (type == VXL_TYPE_DATE) {
        const auto *b = static_cast<const uint8_t *>(element);
        return {(b[0] - 100) * 100 + (b[1] - 100), b[2], b[3], b[4] - 1, b[5] - 1, b[6] - 1, 0};
    }
    VXLDate date;
    std::memcpy(&date, element, sizeof date);
    return {date.year, date.month, date.day, date.hour, date.minute, date.second, 0};
}

void writeDate(void *element, uint16_t type, const VxlDateTimeFields &f)
{
    if (type == VXL_TYPE_DATE) {
        // Years before 1 count their century down: -1 is century -1, year 99.
        int century = f.year >= 0 ? f.year / 100 : -((-f.year + 99) / 100);
        int yearOfCentury = f.year - century * 100;
        const uint8_t bytes[DATE_BYTES] = {
            static_cast<uint8_t>(century + 100), static_cast<uint8_t>(yearOfCentury + 100),
            static_cast<uint8_t>(f.month),       static_cast<uint8_t>(f.day),
            static_cast<uint8_t>(f.hour + 1),    static_cast<uint8_t>(f.minute + 1),
            static_cast<uint8_t>(f.second + 1)};
        std::memcpy(element, bytes, DATE_BYTES);
        return;
    }
    const VXLDate date{static_cast<int16_t>(f.year), static_cast<uint8_t>(f.month),
                       static_cast<uint8_t>(f.day),  static_cast<uint8_t>(f.hour),
                       static_cast<uint8_t>(f.minute), static_cast<uint8_t>(f.second)};
    std::memcpy(element, &date, sizeof date);
}

// A column's value as a time: its stored form or any other text of the
// kinds, else text in the session's format of the kind the caller wants.
int readColumnTime(std::string_view text, uint32_t wanted, VxlZonedFields &value, VXLError *error)
{
    if (vxlStored_readTime(text, value))
        return VXL_SUCCESS;
    const VxlSessionFormats &formats = vxlSessionFormats_current();
    std::string_view picture = wanted == VXL_DTYPE_TIMESTAMP_TZ ? formats.timestampTz
                               : wanted == VXL_DTYPE_TIMESTAMP  ? formats.timestamp
                                                                : formats.date;
    VxlErrorRecord ignored;
    if (vxlDateFormat_read(ignored, text, picture, value) == VXL_SUCCESS)
        return VXL_SUCCESS;
    return vxlError_set(error, VXL_ERR_STORED_DATE_FORMAT);
}

} // namespace

bool vxlStmtTimeValues_handles(uint16_t dataType)
{
    return isDateTimeType(dataType) || isIntervalType(dataType);
}

bool vxlStmtTimeValues_supported(uint16_t dataType, int64_t valueSize)
{
    switch (dataType) {
    case VXL_TYPE_DATE_VALUE: return valueSize >= static_cast<int64_t>(sizeof(VXLDate));
    case VXL_TYPE_DATE: return valueSize >= static_cast<int64_t>(DATE_BYTES);
    default: return valueSize >= static_cast<int64_t>(sizeof(void *));
    }
}

int vxlStmtTimeValues_bind(VxlStatement &engine, int slot, const VxlBuffers &b, uint32_t index,
                           VXLError *error)
{
    const void *element = b.element(index);
    std::string stored;
    switch (b.dataType) {
    case VXL_TYPE_DATE_VALUE:
    case VXL_TYPE_DATE: {
        VxlDateTimeFields fields = fieldsOfDate(element, b.dataType);
        VxlErrorRecord failure;
        if (vxlDateFormat_checkFields(failure, fields) != VXL_SUCCESS) {
            if (VXLError *self = vxlHandle_as<VXLError>(error))
                self->errors = failure;
            return VXL_ERROR;
        }
        vxlStored_fieldsToText(fields, false, stored);
        break;
    }
    case VXL_TYPE_INTERVAL_YM:
    case VXL_TYPE_INTERVAL_DS: {
        const VXLInterval *value = intervalAt(element, b.dataType, index, "a bind", error);
        if (!value)
            return VXL_ERROR;
        if (b.dataType == VXL_TYPE_INTERVAL_YM)
            vxlStored_yearMonthToText(value->months, stored);
        else
            vxlStored_daySecondToText(value->seconds, value->nanoseconds, stored);
        break;
    }
    default: {
        const VXLDateTime *value = timestampAt(element, index, "a bind", error);
        if (!value)
            return VXL_ERROR;
        // An instant goes in with its offset (a local one for local time
        // zone), so that a DATE or TIMESTAMP column reads the wall clock
        // it shows and a zone column the instant.
        switch (value->kind->type) {
        case VXL_DTYPE_TIMESTAMP:
            vxlStored_timestampToText(*value, VxlStoredTime::timestamp, stored);
            break;
        case VXL_DTYPE_TIMESTAMP_TZ:
            vxlStored_timestampToText(*value, VxlStoredTime::timestampTz, stored);
            break;
        default: {
            VXLDateTime shown;
            shown.seconds = value->seconds;
            shown.nanoseconds = value->nanoseconds;
            shown.offsetMinutes = static_cast<int16_t>(vxlTimeZone_localOffset(value->seconds));
            vxlStored_timestampToText(shown, VxlStoredTime::timestampTz, stored);
            break;
        }
        }
    }
    }
    engine.bind(slot, std::string_view(stored));
    return engine.status();
}

int vxlStmtTimeValues_define(int valueType, std::string_view text, VxlStoredForm form,
                             const VxlBuffers &b, uint32_t index, VXLError *error)
{
    void *element = b.element(index);
    if (valueType != SQLITE_TEXT)
        return isIntervalType(b.dataType) ? vxlError_set(error, VXL_ERR_STORED_INTERVAL)
                                          : vxlError_set(error, VXL_ERR_STORED_DATE_FORMAT);
    if (isIntervalType(b.dataType)) {
        VXLInterval *value = intervalAt(element, b.dataType, index, "a define", error);
        if (!value)
            return VXL_ERROR;
        bool read = b.dataType == VXL_TYPE_INTERVAL_YM
                        ? vxlStored_yearMonthFromText(text, value->months)
                        : vxlStored_daySecondFromText(text, value->seconds, value->nanoseconds);
        return read ? VXL_SUCCESS : vxlError_set(error, VXL_ERR_STORED_INTERVAL);
    }
    VxlStoredTime kind = kindOf(form);
    VxlZonedFields time;
    // A DATE column keeps whole seconds of what was bound into it.
    auto readFrom = [&](uint32_t wanted) {
        if (readColumnTime(text, wanted, time, error) != VXL_SUCCESS)
            return VXL_ERROR;
        if (form == VxlStoredForm::date)
            time.fields.fsecond = 0;
        return VXL_SUCCESS;
    };
    if (b.dataType == VXL_TYPE_DATE_VALUE || b.dataType == VXL_TYPE_DATE) {
        if (readFrom(0) != VXL_SUCCESS)
            return VXL_ERROR;
        writeDate(element, b.dataType, vxlStored_wallOf(time, kind));
        return VXL_SUCCESS;
    }
    VXLDateTime *value = timestampAt(element, index, "a define", error);
    if (!value)
        return VXL_ERROR;
    uint32_t wanted = value->kind->type;
    if (readFrom(wanted) != VXL_SUCCESS)
        return VXL_ERROR;
    value->nanoseconds = time.fields.fsecond;
    value->offsetMinutes = 0;
    switch (wanted) {
    case VXL_DTYPE_TIMESTAMP:
        value->seconds = vxlCivil_secondsFromFields(vxlStored_wallOf(time, kind));
        break;
    case VXL_DTYPE_TIMESTAMP_TZ:
        value->seconds = vxlStored_instantOf(time);
        value->offsetMinutes = static_cast<int16_t>(vxlStored_offsetOf(time));
        break;
    default:
        value->seconds = vxlStored_instantOf(time);
        break;
    }
    return VXL_SUCCESS;
}

bool vxlStmtTimeValues_text(std::string_view stored, VxlStoredForm form, std::string &text)
{
    std::string_view picture;
    const VxlSessionFormats &formats = vxlSessionFormats_current();
    switch (form) {
    case VxlStoredForm::date: picture = formats.date; break;
    case VxlStoredForm::timestamp:
    case VxlStoredForm::timestampLtz: picture = formats.timestamp; break;
    case VxlStoredForm::timestampTz: picture = formats.timestampTz; break;
    default: return false;
    }
    VxlZonedFields time;
    if (!vxlStored_readTime(stored, time))
        return false; // text the column's check let through is shown as it is
    VxlStoredTime kind = kindOf(form);
    VxlZonedFields shown;
    shown.fields = vxlStored_wallOf(time, kind);
    shown.offsetMinutes = vxlStored_offsetOf(time);
    shown.hasOffset = true;
    VxlErrorRecord ignored;
    return vxlDateFormat_write(ignored, shown, picture, text) == VXL_SUCCESS;
}

const char *vxlStmtTimeValues_typeOfText(std::string_view text)
{
    constexpr size_t DATE_LENGTH = 19, TIMESTAMP_LENGTH = 29, ZONE_LENGTH = 36;
    VxlZonedFields time;
    int64_t months = 0, seconds = 0;
    int32_t nanoseconds = 0;
    size_t at = !text.empty() && text[0] == '-' ? 1 : 0; // a year before 1
    size_t length = text.size() - at;
    if (vxlStored_readTime(text, time)) {
        if (length == DATE_LENGTH && !time.hasOffset)
            return "DATE";
        bool fraction = length >= TIMESTAMP_LENGTH && text[at + DATE_LENGTH] == '.';
        if (fraction && length == TIMESTAMP_LENGTH)
            return "TIMESTAMP(9)";
        if (fraction && length == ZONE_LENGTH && time.hasOffset)
            return "TIMESTAMP(9) WITH TIME ZONE";
        return nullptr;
    }
    if (vxlStored_yearMonthFromText(text, months))
        return "INTERVAL YEAR(9) TO MONTH";
    if (vxlStored_daySecondFromText(text, seconds, nanoseconds) && text.size() > 10 &&
        text[text.size() - 10] == '.')
        return "INTERVAL DAY(9) TO SECOND(9)";
    return nullptr;
}
