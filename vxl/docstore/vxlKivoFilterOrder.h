// vxlKivoFilterOrder.h - $orderby of document filters as an ORDER BY list.
#ifndef VXL_KIVO_FILTER_ORDER_H
#define VXL_KIVO_FILTER_ORDER_H

#include "vxlJson.h"

#include <string>

// Either {"a": 1, "b.c": -1} (1 ascending, -1 descending, the value as it
// compares in the engine) or an array of {"path": "a", "datatype":
// "string" | "number" | "date" | "datetime", "order": "asc" | "desc"}
// (datatype and order optional). Items over `document`, separated by
// ", "; ascending puts documents without the value last, descending first.
// ZKV-40464 for an entry of another form.
int vxlKivoOrder_translate(VXLError *error, const VXLJsonNode &orderby, const std::string &document,
                           std::string &orderBy);

#endif // VXL_KIVO_FILTER_ORDER_H
