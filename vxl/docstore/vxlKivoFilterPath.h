// vxlKivoFilterPath.h - field paths of document filters ("a.b[1]",
// "tags[*]") and the SQL that reaches the values they lead to.
#ifndef VXL_KIVO_FILTER_PATH_H
#define VXL_KIVO_FILTER_PATH_H

#include "vxlInternal.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One step of a field path: a field name, an array position, or every
// element of an array ([*]).
struct VxlKivoPathStep {
    enum class Kind : uint8_t { field, position, every };
    Kind kind = Kind::field;
    std::string name;
    uint32_t position = 0;
};

// Reads a field path: names split by '.', each followed by any number of
// [n] or [*] steps. Names may hold any character but '.', '[', ']', '"' and
// control characters. ZKV-40463 naming the path for anything else.
int vxlKivoPath_parse(VXLError *error, std::string_view field, std::vector<VxlKivoPathStep> &steps);

// The SQL string literal of a JSON path over field and position steps
// ('$."a"[1]'), for the engine's json_extract and json_type.
std::string vxlKivoPath_literal(const std::vector<VxlKivoPathStep> &steps, size_t from = 0,
                                size_t to = SIZE_MAX);

#endif // VXL_KIVO_FILTER_PATH_H
