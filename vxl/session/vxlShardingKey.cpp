// vxlShardingKey.cpp - sharding key descriptors and their columns.
#include "vxlShardingKey.h"

#include "vxlDbErrors.h"

#include <cstdio>

namespace {

// Checks typed column values and keeps them in a sharding key descriptor. VXLShardingKeyColumnAdd
// has columnValue check and copy a value by its type code, then appends it, so columns stay in the
// order they were added. Timestamps become text at that point; the other types keep their bytes.
// Sessions receive a copy of the columns, which can also be written out as text.
constexpr uint32_t MAX_COLUMN_BYTES = 4000;
constexpr uint32_t DATE_BYTES = 7;

const VxlKind shardingKeyKind = vxlKindOf<VXLShardingKey>(true, "sharding key", nullptr, nullptr);
const VxlKindRegistration registration(shardingKeyKind);

bool isTimestamp(const void *descriptor)
{
    for (uint32_t type : {VXL_DTYPE_TIMESTAMP, VXL_DTYPE_TIMESTAMP_TZ, VXL_DTYPE_TIMESTAMP_LTZ})
        if (vxlHandle_check(descriptor, type))
            return true;
    return false;
}

// A timestamp column keeps the date and time of its descriptor as text.
int timestampText(VXLError *error, const void *descriptor, std::string &text)
{
    const auto *datetime = static_cast<const VXLDateTime *>(descriptor);
    // No environment is passed in, so the descriptor's own serves the two calls below.
    void *env = static_cast<const VxlHandle *>(descriptor)->env;
    int16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint32_t fsecond = 0;
    if (VXLDateTimeGetDate(env, error, datetime, &year, &month, &day) != VXL_SUCCESS ||
        VXLDateTimeGetTime(env, error, datetime, &hour, &minute, &second, &fsecond) != VXL_SUCCESS)
        return VXL_ERROR;
    char buffer[64];
    // The fraction is padded to nine digits, so 5 March 2024, 07:08:09 with a fraction of 500
    // gives "2024-03-05 07:08:09.000000500". No time zone is kept.
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02u:%02u:%02u.%09u", year, month, day,
                  hour, minute, second, fsecond);
    text = buffer;
    return VXL_SUCCESS;
}

// A `break` means the value does not fit its type and leads to the common error at the end;
// accepted values return from their case.
int columnValue(VXLError *error, const void *value, uint32_t valueLength, uint16_t typeCode,
                std::string &bytes)
{
    const auto *data = static_cast<const char *>(value);
    switch (typeCode) {
    case VXL_TYPE_VARCHAR:
    case VXL_TYPE_CHAR:
    case VXL_TYPE_RAW:
        if (valueLength > MAX_COLUMN_BYTES)
            break;
        bytes.assign(data, valueLength);
        return VXL_SUCCESS;
    case VXL_TYPE_NUMBER: {
        // The length byte counts the bytes after it.
        uint32_t length = valueLength ? 1u + static_cast<uint8_t>(data[0]) : 0;
        // With a first byte of 2 the number takes 3 bytes, and anything after them in a longer
        // buffer is dropped. A first byte of 5 in a 4-byte value needs 6 and is refused.
        if (valueLength == 0 || length > valueLength || length > VXL_NUMBER_SIZE)
            break;
        bytes.assign(data, length);
        return VXL_SUCCESS;
    }
    case VXL_TYPE_DATE:
        if (valueLength != DATE_BYTES)
            break;
        bytes.assign(data, valueLength);
        return VXL_SUCCESS;
    case VXL_TYPE_TIMESTAMP:
        // Here the value is the descriptor itself, so its length plays no part.
        if (!isTimestamp(value))
            return vxlError_set(error, VXL_ERR_INVALID_TYPE, typeCode, "timestamp descriptor");
        return timestampText(error, value, bytes);
    default:
        return vxlError_set(error, VXL_ERR_SHARDING_TYPE, typeCode);
    }
    return vxlError_set(error, VXL_ERR_SHARDING_VALUE, valueLength, typeCode);
}

} // namespace

std::vector<VxlShardingColumn> vxlShardingKey_columns(const VXLShardingKey *key)
{
    const VXLShardingKey *live = vxlHandle_as<VXLShardingKey>(key);
    // Returned by value, so a session's columns do not depend on the descriptor afterwards.
    return live ? live->columns : std::vector<VxlShardingColumn>();
}

std::string vxlShardingKey_describe(const std::vector<VxlShardingColumn> &columns)
{
    std::string text;
    for (const VxlShardingColumn &column : columns) {
        // Works for empty values too, since each column adds at least its code and colon.
        if (!text.empty())
            text += ", ";
        text += std::to_string(column.typeCode) + ":";
        if (column.typeCode == VXL_TYPE_TIMESTAMP) {
            text += column.value;
            continue;
        }
        // Read as unsigned, so that byte 0xC1 prints as "c1" and is not sign-extended first.
        for (unsigned char byte : column.value) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", byte);
            text += hex;
        }
    }
    return text;
}

int VXLShardingKeyColumnAdd(VXLShardingKey *key, VXLError *error, const void *value,
                            uint32_t valueLength, uint16_t typeCode, uint32_t mode)
{
    if (!vxlHandle_as<VXLShardingKey>(key) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (mode != 0)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
        // Null passes only with length 0, and not for a timestamp, whose value is used as a
        // descriptor whatever the length.
        if (!value && (valueLength || typeCode == VXL_TYPE_TIMESTAMP))
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "value");
        std::string bytes;
        if (columnValue(error, value, valueLength, typeCode, bytes) != VXL_SUCCESS)
            return VXL_ERROR;
        // Reached only with an accepted value, so a refused one leaves the key unchanged.
        key->columns.push_back({typeCode, std::move(bytes)});
        return VXL_SUCCESS;
    });
}
