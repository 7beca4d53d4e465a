// vxlObjectBind.h - object and collection values bound and defined in
// statements: a bound instance binds its stored form (vxlObjectStore.h),
// a defined one receives the row's.
#ifndef VXL_OBJECT_BIND_H
#define VXL_OBJECT_BIND_H

#include "vxlStmt.h"

int vxlObjectBind_bind(VxlStatement &engine, int slot, const VxlBuffers &buffers, uint32_t index,
                       VXLError *error);
// The column's value (null, or the bytes it keeps) into element `index`.
int vxlObjectBind_define(bool null, const void *data, size_t size, const VxlBuffers &buffers,
                         uint32_t index, VXLEnv *env, VXLError *error);
// An object a callback hands out (dynamic binds, RETURNING) is the instance
// itself, or a slot that holds one: the slot the element's buffers read.
// `held` keeps a handed-out instance for as long as the slot is used.
void **vxlObjectBind_handedOutSlot(void *handedOut, void *&held);

#endif // VXL_OBJECT_BIND_H
