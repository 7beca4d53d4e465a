// zelConvertUtf16.cpp - single-byte texts the driver builds itself (number
// texts, rowids, time-zone offsets) for environments that speak UTF-16.
#include <cstring>

#include "zelConvert.h"

void zelConvert_widenToUtf16(const char *text, size_t length, char *wide)
{
    for (size_t i = 0; i < length; i++) {
        uint16_t unit = (uint8_t) text[i];
        memcpy(wide + 2 * i, &unit, sizeof(unit));
    }
}
