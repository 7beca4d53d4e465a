// vxlTranslateCursor.h - CURSOR(subquery) items of a query's select list.
//
// Before the rest of the translation, each such item of the outermost
// select list becomes NULL (named as the database names the item), and
// the values of the outer query its subquery refers to (outer.column,
// by a table or alias of the outer FROM that the subquery does not name
// itself, and the statement's placeholders) become hidden columns at the
// end of the select list. The
// subquery is kept, those references turned into placeholders :1, :2 ...
// in order, and translated once with the statement; each fetched row
// opens it with the row's hidden values bound (vxlStmtCursor.h).
#ifndef VXL_TRANSLATE_CURSOR_H
#define VXL_TRANSLATE_CURSOR_H

#include "vxlTranslate.h"

#include <string>
#include <string_view>
#include <vector>

#define VXL_ERR_MISSING_SELECT 928, "missing SELECT keyword"

// Rewrites the cursor items of `sql` into `out` (the text the rest of the
// translation reads), recording them in `translation.cursors` and
// `translation.hiddenColumns`, and the spans of `out` into `sql` in
// `spans`. False when the text has no cursor item (out is then unset).
// Fails (with `failed` set and the error recorded, the parse offset at
// the item) for a cursor item that is no query, that follows a `*`, or
// with a placeholder in the select list after a cursor item that has one
// (which it does not handle), or with its subquery's translation errors.
// The subqueries are translated for `scope` and `columns` as the
// statement is.
bool vxlTranslateCursor_rewrite(VXLError *error, std::string_view sql, VxlTranslation &translation,
                                const VxlNameScope *scope, const VxlColumnReader *columns,
                                std::string &out, std::vector<VxlTranslation::Span> &spans,
                                bool &failed);

#endif // VXL_TRANSLATE_CURSOR_H
