// The public number functions: numbers to and from binary integers and reals.
#include "vxlInternal.h"
#include "vxlNumber.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Records the error of a failed conversion; `target` names what the value
// did not fit into.
int fail(VXLError *error, VxlNumberStatus status, const char *target)
{
    // Only the overflow message takes the target; for the other statuses it is ignored. Callers
    // come here only with a failure, as ok would return success.
    switch (status) {
    case VxlNumberStatus::malformed:
        return vxlError_set(error, VXL_ERR_NUMBER_MALFORMED);
    case VxlNumberStatus::overflow:
        return vxlError_set(error, VXL_ERR_NUMBER_OVERFLOW, target);
    case VxlNumberStatus::notANumber:
        return vxlError_set(error, VXL_ERR_NUMBER_NAN);
    case VxlNumberStatus::badText:
        return vxlError_set(error, VXL_ERR_NUMBER_TEXT);
    case VxlNumberStatus::ok:
        break;
    }
    return VXL_SUCCESS;
}

// Exactly the sizes the load and store branches know. Their last branch assumes 8 bytes, so any
// other size must be refused before them.
bool isIntegerSize(uint32_t length)
{
    return length == 1 || length == 2 || length == 4 || length == 8;
}

// Copies bytes because the caller's pointer is untyped and may not be aligned for T.
template <class T>
T load(const void *value)
{
    T result;
    std::memcpy(&result, value, sizeof result);
    return result;
}

// Writes sizeof(T) bytes, and T comes from the argument, so the casts at the calls decide how much
// of the caller's buffer is written.
template <class T>
void store(T value, void *result)
{
    std::memcpy(result, &value, sizeof value);
}

// Checks the arguments every call shares; VXL_SUCCESS when all are usable.
int checkArguments(VXLError *error, const void *number, const void *value, const char *valueName)
{
    // Comes first because every later failure is recorded in this handle. Without a valid one
    // there is nowhere to put a message, and only the return code tells the caller.
    if (!vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    if (!number)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "number");
    if (!value)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, valueName);
    return VXL_SUCCESS;
}

// The checks of the integer calls: shared ones, the sign flag, the size.
int checkIntegerArguments(VXLError *error, const void *number, const void *value, const char *valueName,
                          uint32_t length, uint32_t signFlag)
{
    // The shared checks run first, as the errors below need a valid handle. When several arguments
    // are wrong, the first check that fails is the one reported.
    if (int status = checkArguments(error, number, value, valueName); status != VXL_SUCCESS)
        return status;
    if (signFlag != VXL_NUMBER_SIGNED && signFlag != VXL_NUMBER_UNSIGNED)
        return vxlError_set(error, VXL_ERR_NUMBER_SIGN_FLAG, signFlag);
    if (!isIntegerSize(length))
        return vxlError_set(error, VXL_ERR_NUMBER_SIZE, length, "an integer");
    return VXL_SUCCESS;
}

} // namespace

// Widens the integer to 64 bits, turns it into a decimal and encodes that. The number is written
// only at the end, so a refused call leaves it unchanged.
int VXLNumberFromInt(VXLError *error, const void *value, uint32_t valueLength, uint32_t signFlag,
                     VXLNumber *number)
{
    if (int status = checkIntegerArguments(error, number, value, "value", valueLength, signFlag);
        status != VXL_SUCCESS)
        return status;

    VxlDecimal decimal;
    // The flag decides how the bytes are widened: a single byte 0xFF is -1 when signed and 255
    // when unsigned.
    if (signFlag == VXL_NUMBER_SIGNED) {
        int64_t integer = valueLength == 1   ? load<int8_t>(value)
                          : valueLength == 2 ? load<int16_t>(value)
                          : valueLength == 4 ? load<int32_t>(value)
                                             : load<int64_t>(value);
        vxlDecimal_fromInt64(integer, &decimal);
    } else {
        uint64_t integer = valueLength == 1   ? load<uint8_t>(value)
                           : valueLength == 2 ? load<uint16_t>(value)
                           : valueLength == 4 ? load<uint32_t>(value)
                                              : load<uint64_t>(value);
        vxlDecimal_fromUint64(integer, &decimal);
    }
    // No status to check, since every 64-bit integer converts exactly.
    vxlDecimal_encode(&decimal, number->bytes);
    return VXL_SUCCESS;
}

// Converts through the widest integer of the requested signedness, then narrows. A fraction is cut
// off toward zero, so 2.9 gives 2. The result is written only after every check has passed.
int VXLNumberToInt(VXLError *error, const VXLNumber *number, uint32_t resultLength, uint32_t signFlag,
                   void *result)
{
    if (int status = checkIntegerArguments(error, number, result, "result", resultLength, signFlag);
        status != VXL_SUCCESS)
        return status;
    VxlDecimal decimal;
    // The bytes come from the caller and may hold anything, so they are validated before use.
    // Decoding fails only as malformed, whose message does not use the target text.
    if (VxlNumberStatus status = vxlDecimal_decode(number->bytes, &decimal); status != VxlNumberStatus::ok)
        return fail(error, status, "the result");

    const bool isSigned = signFlag == VXL_NUMBER_SIGNED;
    // What the value did not fit into, written only for the error: this
    // call converts every fetched integer.
    auto failFor = [&](VxlNumberStatus status) {
        // Room for the longest text, "an unsigned 8-byte integer", which is 26 characters and the
        // terminator.
        char target[40];
        std::snprintf(target, sizeof target, "%s %u-byte integer",
                      isSigned ? "a signed" : "an unsigned", resultLength);
        return fail(error, status, target);
    };
    const unsigned bits = resultLength * 8;
    if (isSigned) {
        int64_t integer = 0;
        // Catches what does not fit into 64 bits; the limit below then catches what does not fit
        // into the smaller sizes.
        if (VxlNumberStatus status = vxlDecimal_toInt64(&decimal, &integer); status != VxlNumberStatus::ok)
            return failFor(status);
        // For one byte the limit is 2^7 - 1 = 127 and the lower bound -127 - 1 = -128. The full
        // width takes its limit from the library, because computing 2^63 - 1 this way would
        // overflow int64_t.
        const int64_t limit = bits == 64 ? std::numeric_limits<int64_t>::max() : (int64_t{1} << (bits - 1)) - 1;
        if (integer > limit || integer < -limit - 1)
            return failFor(VxlNumberStatus::overflow);
        // The range check above makes these narrowing casts lossless. Each one selects the width
        // that store writes.
        switch (resultLength) {
        case 1: store(static_cast<int8_t>(integer), result); break;
        case 2: store(static_cast<int16_t>(integer), result); break;
        case 4: store(static_cast<int32_t>(integer), result); break;
        default: store(integer, result); break;
        }
    } else {
        uint64_t integer = 0;
        // A negative value is overflow here, except one above -1, which truncates to 0.
        if (VxlNumberStatus status = vxlDecimal_toUint64(&decimal, &integer); status != VxlNumberStatus::ok)
            return failFor(status);
        // Shifting a 64-bit value by 64 is undefined, so the full width is a case of its own. For
        // two bytes the limit is 2^16 - 1 = 65535.
        const uint64_t limit = bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bits) - 1;
        if (integer > limit)
            return failFor(VxlNumberStatus::overflow);
        switch (resultLength) {
        case 1: store(static_cast<uint8_t>(integer), result); break;
        case 2: store(static_cast<uint16_t>(integer), result); break;
        case 4: store(static_cast<uint32_t>(integer), result); break;
        default: store(integer, result); break;
        }
    }
    return VXL_SUCCESS;
}

// The size alone tells a float from a double, so any other length is refused before the value is
// loaded.
int VXLNumberFromReal(VXLError *error, const void *value, uint32_t valueLength, VXLNumber *number)
{
    if (int status = checkArguments(error, number, value, "value"); status != VXL_SUCCESS)
        return status;
    if (valueLength != sizeof(float) && valueLength != sizeof(double))
        return vxlError_set(error, VXL_ERR_NUMBER_SIZE, valueLength, "a real");
    VxlDecimal decimal;
    // A float goes through its own conversion to keep its short digits: 0.1 stored in 4 bytes
    // becomes the number 0.1.
    const VxlNumberStatus status = valueLength == sizeof(float)
                                       ? vxlDecimal_fromFloat(load<float>(value), &decimal)
                                       : vxlDecimal_fromDouble(load<double>(value), &decimal);
    // NaN has a message of its own; infinities and magnitudes from 1e126 are reported as not
    // fitting into a number. In either case the caller's number stays as it was.
    if (status != VxlNumberStatus::ok)
        return fail(error, status, "a number");
    vxlDecimal_encode(&decimal, number->bytes);
    return VXL_SUCCESS;
}

// Decodes first and then rounds to the nearest real of the requested size. The result is written
// only on success.
int VXLNumberToReal(VXLError *error, const VXLNumber *number, uint32_t resultLength, void *result)
{
    if (int status = checkArguments(error, number, result, "result"); status != VXL_SUCCESS)
        return status;
    if (resultLength != sizeof(float) && resultLength != sizeof(double))
        return vxlError_set(error, VXL_ERR_NUMBER_SIZE, resultLength, "a real");
    VxlDecimal decimal;
    if (VxlNumberStatus status = vxlDecimal_decode(number->bytes, &decimal); status != VxlNumberStatus::ok)
        return fail(error, status, "the result");
    // Converted straight to the target type so that it is rounded once. As a float, 1e39 is an
    // overflow error, but 1e-50 succeeds and gives 0.
    if (resultLength == sizeof(float)) {
        float real = 0;
        if (VxlNumberStatus status = vxlDecimal_toFloat(&decimal, &real); status != VxlNumberStatus::ok)
            return fail(error, status, "a 4-byte real");
        store(real, result);
    } else {
        // Every number that decodes lies between 1e-130 and 1e126 in magnitude or is zero, well
        // inside the range of a double, so only precision can be lost: up to 40 digits become
        // about 17.
        double real = 0;
        if (VxlNumberStatus status = vxlDecimal_toDouble(&decimal, &real); status != VxlNumberStatus::ok)
            return fail(error, status, "an 8-byte real");
        store(real, result);
    }
    return VXL_SUCCESS;
}
