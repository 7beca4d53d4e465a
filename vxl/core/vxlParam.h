// vxlParam.h - parameter descriptors: the entries of lists the library
// hands out. A session handle's application context is such a list: one
// block of descriptors, the list first and its entries after it, owned by
// the session handle and never freed by the caller.
#ifndef VXL_PARAM_H
#define VXL_PARAM_H

#include "vxlInternal.h"

#include <vector>

struct VXLSession;

struct VXLParam : VxlHandle {
    static constexpr uint32_t TYPE = VXL_DTYPE_PARAM;

    std::vector<VXLParam *> entries; // of a list
    // An application context entry.
    VxlText ns;
    VxlText name;
    VxlText value;
};

// Replaces the context list of a session handle by one of `count` empty
// entries (none for 0).
int vxlParam_replaceList(VXLSession *session, uint32_t count, VXLParam *&list, VXLError *error);
void vxlParam_freeList(VXLParam *list);
uint32_t vxlParam_count(const VXLParam *list);

#endif // VXL_PARAM_H
