// vxlAlterModify.h - ALTER TABLE ... MODIFY: a column's type, DEFAULT, NULL
// or NOT NULL changed.
//
// The engine cannot change a column, so the table is made anew in the
// statement's transaction: its definition with each modified column merged
// in (the new type with its checks and collation, keeping what the item
// does not name), its rows copied with their row ids, the old table
// dropped, the new one renamed to its name, its indexes and triggers made
// again. The copy runs the new column's checks on every row (ZKV-12899,
// ZKV-01438, ZKV-01722, ZKV-01400 for a null where NOT NULL is asked), and
// a failure leaves the table as it was.
#ifndef VXL_ALTER_MODIFY_H
#define VXL_ALTER_MODIFY_H

#include "vxlInternal.h"

class VxlCall;
struct VxlTranslation;

int vxlAlterModify_run(VxlCall &call, const VxlTranslation &translation);

#endif // VXL_ALTER_MODIFY_H
