// vxlRecord.h - building and tearing down the records behind handles,
// descriptors and thread keys, for the files that manage their own records
// (environments, thread keys). Everything else uses vxlHandle_create.
#ifndef VXL_RECORD_H
#define VXL_RECORD_H

#include "vxlInternal.h"

// Type numbers of records no public type number names; far above them.
inline constexpr uint32_t VXL_INTERNAL_THREAD_KEY = 0x10001;
inline constexpr uint32_t VXL_INTERNAL_DESCRIPTOR_BLOCK = 0x10002;

// Allocates a record of `kind` with `extraSize` bytes of caller memory after
// it, builds it and registers it as live. None when out of memory.
VxlHandle *vxlRecord_create(const VxlAllocator &allocator, const VxlKind &kind,
                            size_t extraSize);

// Tears down a record that has been claimed (vxlRegistry_remove): clears
// its check value, releases what it owns and frees its memory. The
// allocator is taken by value because it may live inside the record.
void vxlRecord_destroy(VxlHandle *record, VxlAllocator allocator);

// Frees an environment with every record allocated under it.
void vxlEnv_destroy(VXLEnv *env);

#endif // VXL_RECORD_H
