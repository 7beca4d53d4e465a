// vxlTypeDescribe.h - describing types: the describe handle and the
// parameter descriptors of a type, its attributes and its element.
#ifndef VXL_TYPE_DESCRIBE_H
#define VXL_TYPE_DESCRIBE_H

#include "vxlObjectRecords.h"

// Entry `position` (from 1) of the attribute list of a type's parameter,
// for VXLParamGet; VXL_INVALID_HANDLE when `list` is no such list.
int vxlTypeDescribe_listEntry(const VxlHandle *list, VXLError *error, void **param,
                              uint32_t position);

#endif // VXL_TYPE_DESCRIBE_H
