// vxlRegistry.h - the set of live records (handles, descriptors, thread
// keys). An address is looked up here before it is read, so a freed or
// foreign pointer handed to a public function is refused without touching it.
#ifndef VXL_REGISTRY_H
#define VXL_REGISTRY_H

// Adds a record; false when out of memory.
bool vxlRegistry_add(const void *record);
// Removes a record; false when it was not there, so of two threads freeing
// one record only the first goes on to tear it down.
bool vxlRegistry_remove(const void *record);
bool vxlRegistry_contains(const void *record);

#endif // VXL_REGISTRY_H
