// vxlObjectConstructor.h - constructors of object and collection types in
// SQL: `point_t(1, 2)` makes the stored form of a point_t, `nums_t(1, 2,
// 3)` of a collection of those elements. Each type name is an SQL function
// of the session connections, which finds the type for the session when it
// runs (unqualified, in the current schema).
#ifndef VXL_OBJECT_CONSTRUCTOR_H
#define VXL_OBJECT_CONSTRUCTOR_H

#include "vxlInternal.h"

class VxlCall;
struct VxlInstance;
struct VxlSlot;
struct VxlValueType;
struct VxlWork;
typedef struct sqlite3_value sqlite3_value;

// Makes every type's name a function of the work's connection, unless it
// has those of every type this process made or dropped since.
int vxlObjectConstructor_ensure(VxlCall &call, VxlWork &work);
// Counts a type made or dropped, so that connections take it up.
void vxlObjectConstructor_typesChanged();
// An engine value into a slot of `owner` of the value type, converted as
// the arguments of constructors are; `null` tells a null value.
int vxlObjectConstructor_value(VXLError *error, VxlInstance &owner, VxlSlot &slot,
                               const VxlValueType &type, sqlite3_value *value, bool &null);

#endif // VXL_OBJECT_CONSTRUCTOR_H
