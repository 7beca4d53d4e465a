// vxlReturningReread.h - the rows RETURNING of an INSERT or UPDATE gives,
// read again by rowid once the statement and the store triggers ran, so
// that they are the rows as stored (rounded, padded, numbered).
#ifndef VXL_RETURNING_REREAD_H
#define VXL_RETURNING_REREAD_H

#include <functional>

class VxlStatement;
struct VXLError;

// Steps `engine`, whose last column is each returned row's rowid, to its
// end, then reads each row again through `reread` (the translation's
// returningReread, its other values bound), the rowid bound at `slot`,
// handing `row` the reread statement on each row.
int vxlReturningReread_rows(VxlStatement &engine, VxlStatement &reread, int slot, VXLError *error,
                            const std::function<void(VxlStatement &)> &row);

#endif // VXL_RETURNING_REREAD_H
