// vxlBlockValue.h - a value of a block's variable: what the engine holds
// (null, integer, real, text, bytes) and the stored form it is kept in, so
// that a DATE or a NUMBER reaches a bind or a column as what it is.
#ifndef VXL_BLOCK_VALUE_H
#define VXL_BLOCK_VALUE_H

#include "vxlSqlType.h"

#include <cstdint>
#include <string>

class VxlStatement;
struct VXLError;

struct VxlBlockValue {
    enum class Kind : uint8_t { null, integer, real, text, bytes };
    Kind kind = Kind::null;
    int64_t integer = 0;
    double real = 0;
    std::string text; // text or bytes
    VxlStoredForm form = VxlStoredForm::text;

    bool isNull() const { return kind == Kind::null; }
    static VxlBlockValue ofInteger(int64_t v);
    static VxlBlockValue ofText(std::string v); // the empty text is null
};

// Column `column` of the engine's current row.
VxlBlockValue vxlBlockValue_fromColumn(const VxlStatement &engine, int column);

// Binds a value to engine parameter `slot`.
void vxlBlockValue_bind(VxlStatement &engine, int slot, const VxlBlockValue &value);

// The value as a variable of `type` keeps it: numbers of text, text of
// numbers; ZKV-06502 for text that is no number or too long for the type.
int vxlBlockValue_convert(VXLError *error, const VxlColumnType &type, VxlBlockValue &value);

// The truth of a condition's value: null is not true.
bool vxlBlockValue_true(const VxlBlockValue &value);

// A number as an integer; false for null or a value that is no integer.
bool vxlBlockValue_integer(const VxlBlockValue &value, int64_t &out);

// The value as text (numbers in their decimal form).
std::string vxlBlockValue_text(const VxlBlockValue &value);

#endif // VXL_BLOCK_VALUE_H
