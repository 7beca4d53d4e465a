// vxlObjectAttrFunction.h - vxl_attr(value, 'ATTRIBUTE'): an attribute of
// an object value in SQL, which the translator writes for `t.col.attr`
// (vxlTranslateNames.cpp). Numbers come as their decimal text, dates and
// timestamps as their stored text, RAW as bytes, object and collection
// attributes as their stored form; a null value or attribute gives null.
#ifndef VXL_OBJECT_ATTR_FUNCTION_H
#define VXL_OBJECT_ATTR_FUNCTION_H

#include "vxlInternal.h"

struct VxlWork;

// Registers vxl_attr on a session connection (`work` its function's data).
int vxlObjectAttrFunction_register(VXLError *error, VxlWork &work);

#endif // VXL_OBJECT_ATTR_FUNCTION_H
