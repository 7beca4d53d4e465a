// vxlCollFunction.h - vxl_coll(method, collection [, index [, value]]): the
// methods of a collection value in SQL, which procedural blocks write for a
// collection bound to them (`:c(i)`, `:c.COUNT`, `:c.DELETE(i)` ...).
//
// An index is the block's: positions from 1 for VARRAY and TABLE types,
// the key itself for a table INDEX BY. Methods that read give their value
// ('COUNT', 'FIRST', 'LAST', 'NEXT', 'PRIOR', 'EXISTS', 'LIMIT', and
// 'ELEMENT', which is ZKV-01403 for an element that is not there); those
// that change the collection give its new stored form ('SET', 'DELETE',
// 'EXTEND', 'TRIM'). On a null collection EXISTS is false and every other
// method fails with ZKV-06531.
#ifndef VXL_COLL_FUNCTION_H
#define VXL_COLL_FUNCTION_H

#include "vxlInternal.h"

struct VxlWork;

// Registers vxl_coll on a session connection (`work` its function's data).
int vxlCollFunction_register(VXLError *error, VxlWork &work);

#endif // VXL_COLL_FUNCTION_H
