// vxlStmtRowid.h - the ROWID pseudo-column of a query: the engine's row id
// of a table's row, given to defines as the database's rowid (the table's
// object id and the row's number, vxlRowid.h), as its 18-character text or
// into a rowid descriptor, and described as ROWID. A rowid bound as a
// descriptor, or as its text where the statement compares ROWID with a
// placeholder or literal (`ROWID = vxl_rowid_row(...)`, made by the
// translation), finds its row again.
#ifndef VXL_STMT_ROWID_H
#define VXL_STMT_ROWID_H

#include "vxlStmt.h"

#include <cstdint>
#include <vector>

struct sqlite3_context;
struct sqlite3_value;

// The object id of the table whose rowid column `column` of the query is,
// 0 when it is another column.
uint32_t vxlStmtRowid_objectOf(const VxlStatement &engine, int column);

// The object ids of the query's columns (vxlStmtRowid_objectOf); empty
// when none is a rowid.
std::vector<uint32_t> vxlStmtRowid_columns(const VxlStatement &engine);

// Puts the rowid of the current row's column into element `index` of a
// text define (cut with 1406 as other text is) or a rowid descriptor
// define; false when the define is of another type (the caller's defines
// then take the engine's number).
bool vxlStmtRowid_define(const VxlStatement &engine, int column, uint32_t objectId,
                         const VxlBuffers &b, uint32_t index, int32_t *warning);

// Binds a rowid descriptor as the row number it addresses (ZKV-01840 when
// it addresses none).
int vxlStmtRowid_bind(VxlStatement &engine, int slot, const void *element, VXLError *error);

// vxl_rowid_row(v): the row number the text form of a rowid gives, other
// values unchanged.
void vxlStmtRowid_rowOf(sqlite3_context *context, int, sqlite3_value **args);

#endif // VXL_STMT_ROWID_H
