// vxlObjectAttrFunction.h - vxl_attr(value, 'ATTRIBUTE'): an attribute of
// an object value in SQL, which the translator writes for `t.col.attr`
// (vxlTranslateNames.cpp). Numbers come as their decimal text, dates and
// timestamps as their stored text, RAW as bytes, object and collection
// attributes as their stored form; a null value or attribute gives null.
#ifndef VXL_OBJECT_ATTR_FUNCTION_H
#define VXL_OBJECT_ATTR_FUNCTION_H

#include "vxlInternal.h"

class VxlCall;
struct VxlInstance;
struct VxlSlot;
struct VxlValueType;
struct VxlWork;
typedef struct sqlite3_context sqlite3_context;
typedef struct sqlite3_value sqlite3_value;

// Registers vxl_attr, vxl_set_attr and vxl_coll (vxlCollFunction.h) on a
// session connection (`work` their function's data).
int vxlObjectAttrFunction_register(VXLError *error, VxlWork &work);

// The instance a stored value (not null) holds: a new one the caller frees.
int vxlObjectAttrFunction_load(VxlCall &call, VxlWork &work, sqlite3_value *value,
                               VxlInstance *&instance);
// A value of an attribute or element (not null) as the function's result.
int vxlObjectAttrFunction_result(VXLError *error, sqlite3_context *context, VxlSlot &slot,
                                 const VxlValueType &type);

#endif // VXL_OBJECT_ATTR_FUNCTION_H
