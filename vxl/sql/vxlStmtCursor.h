// vxlStmtCursor.h - cursor columns of a query (CURSOR(subquery) items,
// vxlTranslateCursor.h): each fetched row opens the item's subquery, the
// row's hidden outer values bound, into the statement handle of the
// define's element. That query is fetched as any other and ends when its
// handle is freed or opened into again, as a cursor a block opens does.
#ifndef VXL_STMT_CURSOR_H
#define VXL_STMT_CURSOR_H

#include "vxlStmt.h"

#include <functional>

// The columns a query shows its caller (its hidden columns left out).
uint32_t vxlStmtCursor_visible(const VxlStmtEntry &entry, const VxlStatement &engine);

// The cursor item that column `column` (0 based) of a query is; null for
// any other column.
const VxlTranslation::NestedCursor *vxlStmtCursor_at(const VxlStmtEntry &entry, size_t column);

// Opens a query for a caller into the statement handle `target`, as a
// query of the session of `from`: a new entry of the session's cache for
// the translated text, its engine statement kept on `work` with the
// values `bind` gives and its first row read. A query opened into the
// handle before ends.
int vxlStmtCursor_open(VxlCall &call, VxlWork &work, VXLStmt &target, const VXLStmt &from,
                       const VxlTranslation &translation,
                       const std::function<void(VxlStatement &)> &bind);

// Prepares the subqueries of a query's cursor items (theirs too) once on
// `work`, so that one the engine cannot run fails the query's execute.
int vxlStmtCursor_check(VxlCall &call, VxlWork &work, const VxlTranslation &translation);

// Opens the subquery of `cursor` for the current row of `engine` into
// element `index` of a define of VXL_TYPE_CURSOR. ZKV-01001 for a define
// without elements of a pointer's size, an element that is no statement
// handle or one holding a prepared statement; the subquery's own
// failures otherwise.
int vxlStmtCursor_define(VxlCall &call, VXLStmt &stmt, const VxlStatement &engine,
                         const VxlTranslation::NestedCursor &cursor, const VxlBuffers &buffers,
                         uint32_t index);

#endif // VXL_STMT_CURSOR_H
