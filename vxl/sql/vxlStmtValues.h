// vxlStmtValues.h - moving values between caller buffers and the engine:
// a bound element into an engine placeholder, a column of the current row
// into a defined element.
#ifndef VXL_STMT_VALUES_H
#define VXL_STMT_VALUES_H

#include "vxlStmt.h"

// True when binds and defines of this external type and size are built.
bool vxlStmtValues_supported(uint16_t dataType, int64_t valueSize);

// Binds element `index` of a bind's buffers to engine placeholder `slot`.
// `lasting`: the buffers are the caller's own, which stay put for the
// call, so that a statement that borrows values may read their text and
// bytes in place (VxlStatement::borrowValues); those of any other buffers
// (a copy made during the call) are copied.
int vxlStmtValues_bind(VxlStatement &engine, int slot, const VxlBuffers &buffers, uint32_t index,
                       VXLEnv *env, VXLError *error, bool lasting = false);

// Writes column `column` (0 based) of the current row, kept in `form`,
// into element `index` of a define's buffers (a NUMBER's text is its
// canonical decimal text, whatever form the engine wrote it in). A value cut to the buffer (1406) or a
// null without indicator (1405) is left in the element's return code and
// reported in *warning; other failures are errors. The row is the engine
// statement's, or a copy of one (VxlRowCopy, the rows of RETURNING).
template <class Row>
int vxlStmtValues_define(const Row &engine, int column, VxlStoredForm form,
                         const VxlBuffers &buffers, uint32_t index, VXLEnv *env, VXLError *error,
                         int32_t *warning);

#endif // VXL_STMT_VALUES_H
