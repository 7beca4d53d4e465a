// zelConvertNumber.cpp - numbers from and to 64-bit integers and doubles,
// converted by the client library.
#include <cmath>

#include "zelConvert.h"
#include "zelError.h"

// Converts numbers to and from 64-bit integers and doubles by handing the library a pointer, a
// byte size and, for integers, a sign flag. The flag also selects the member of zelDataValue that
// is used, so a caller must access the same one.
int zelConvert_numberToInt(const VXLNumber *number, bool isSigned,
        zelDataValue *value, zelErrorContext *error)
{
    if (isSigned)
        return zelVxl_numberToInt(number, sizeof(value->asInt64),
                VXL_NUMBER_SIGNED, &value->asInt64, error);
    return zelVxl_numberToInt(number, sizeof(value->asUint64),
            VXL_NUMBER_UNSIGNED, &value->asUint64, error);
}

int zelConvert_intToNumber(const zelDataValue *value, bool isSigned,
        VXLNumber *number, zelErrorContext *error)
{
    if (isSigned)
        return zelVxl_numberFromInt(&value->asInt64, sizeof(value->asInt64),
                VXL_NUMBER_SIGNED, number, error);
    return zelVxl_numberFromInt(&value->asUint64, sizeof(value->asUint64),
            VXL_NUMBER_UNSIGNED, number, error);
}

int zelConvert_numberToDouble(const VXLNumber *number, double *value,
        zelErrorContext *error)
{
    // The size tells the library which floating-point width to write.
    return zelVxl_numberToReal(number, sizeof(*value), value, error);
}

int zelConvert_doubleToNumber(double value, VXLNumber *number,
        zelErrorContext *error)
{
    // NaN is refused before the library is called, so it gets an error code of its own.
    if (std::isnan(value))
        return zelError_set(error, "convert double to Varenta number",
                ZEL_ERR_NAN);
    return zelVxl_numberFromReal(&value, sizeof(value), number, error);
}
