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

// Dates, timestamps and intervals (vxlStmtTimeValues.cpp): the external
// types they are bound and defined with, their sizes, and the moves.
bool vxlStmtTimeValues_handles(uint16_t dataType);
bool vxlStmtTimeValues_supported(uint16_t dataType, int64_t valueSize);
int vxlStmtTimeValues_bind(VxlStatement &engine, int slot, const VxlBuffers &buffers,
                           uint32_t index, VXLError *error);
// A column's value of engine type `valueType` (its text when it is text)
// into element `index` of a define's buffers.
int vxlStmtTimeValues_define(int valueType, std::string_view text, VxlStoredForm form,
                             const VxlBuffers &buffers, uint32_t index, VXLError *error);
// The text of a date or timestamp column's value in the session's format;
// false for columns of other forms (and values the column's check let
// through in another form), which are fetched as they are.
bool vxlStmtTimeValues_text(std::string_view stored, VxlStoredForm form, std::string &text);
// The Varenta type an expression's text value describes as when it is
// exactly a stored form of a date, timestamp (with time zone) or interval,
// as SYSDATE, SYSTIMESTAMP, TO_DATE and time arithmetic give them; none for
// other text.
const char *vxlStmtTimeValues_typeOfText(std::string_view text);

#endif // VXL_STMT_VALUES_H
