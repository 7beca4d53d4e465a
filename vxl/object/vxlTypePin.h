// vxlTypePin.h - pinned type descriptors: one counted record per type and
// environment, for the calls that hand types out.
#ifndef VXL_TYPE_PIN_H
#define VXL_TYPE_PIN_H

#include "vxlObjectRecords.h"

// Pins a definition in an environment: the record it has for the type
// (counted once more), or a new one. ZKV-21500 when out of memory.
int vxlTypePin_pin(VXLEnv *env, VXLError *error, const std::shared_ptr<const VxlTypeDef> &def,
                   VXLType *&type);
// ZKV-22313 unless the environment was created for object types.
int vxlTypePin_checkMode(const VXLEnv *env, VXLError *error);

#endif // VXL_TYPE_PIN_H
