// vxlJsonBind.h - JSON descriptors bound and defined in statements, and
// the values of JSON columns: a bound descriptor's document goes to the
// column in the stored form; a defined one receives the column's document,
// whichever form the value is in (the stored form, JSON text, a number).
#ifndef VXL_JSON_BIND_H
#define VXL_JSON_BIND_H

#include "vxlStmt.h"

#include <string>

struct sqlite3_context;
struct sqlite3_value;

int vxlJsonBind_bind(VxlStatement &engine, int slot, const VxlBuffers &buffers, uint32_t index,
                     VXLError *error);

// The row is the engine statement's or a copy of one (VxlRowCopy).
template <class Row>
int vxlJsonBind_define(const Row &row, int column, const VxlBuffers &buffers, uint32_t index,
                       VXLError *error);

// The JSON text of a JSON column's stored value, for a text define; false
// for bytes that are not the stored form.
bool vxlJsonBind_text(const void *data, size_t size, std::string &text);

// vxl_store_json(v): what a JSON column keeps of a value given to it: JSON
// text and numbers become the stored form; malformed text fails with
// ZKV-40441, so nothing is stored. Other values pass unchanged.
void vxlJsonBind_store(sqlite3_context *context, int, sqlite3_value **args);

#endif // VXL_JSON_BIND_H
