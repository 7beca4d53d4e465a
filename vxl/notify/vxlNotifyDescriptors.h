// vxlNotifyDescriptors.h - the descriptors a callback reads a notification
// from: the change (VXL_DTYPE_CHANGE) with its table, row and query changes,
// or the queue notification (VXL_DTYPE_AQ_NOTIFY), and the collections
// that hold the changes.
//
// They are made by the delivery thread for one callback and freed when it
// returns. They belong to no environment, so freeing the subscription's
// environment meanwhile cannot free them, and the caller cannot free them.
#ifndef VXL_NOTIFY_DESCRIPTORS_H
#define VXL_NOTIFY_DESCRIPTORS_H

#include "vxlRegistration.h"

// The descriptor of a note in the registration's namespace; none when out
// of memory.
VxlHandle *vxlNotifyDescriptor_build(const VxlRegistration &registration, const VxlNote &note);
void vxlNotifyDescriptor_free(VxlHandle *descriptor);

// The collections of a notification, for VXLCollSize and VXLCollGetElem:
// an element is the address of the descriptor pointer, so *element reads
// as the descriptor.
bool vxlNotifyList_is(const void *collection);
int vxlNotifyList_size(VXLError *error, const void *collection, int32_t *size);
int vxlNotifyList_element(VXLError *error, const void *collection, int32_t index, int *exists,
                          void **element, void **elementIndicator);

#endif // VXL_NOTIFY_DESCRIPTORS_H
