// vxlObjectLob.h - LOB attributes and elements: the locator a slot holds.
//
// A slot of a CLOB, NCLOB, BLOB or BFILE value holds a locator of its own,
// owned by the instance (freed with it, never by the caller). Setting one
// copies the value in: a temporary LOB's value becomes a temporary LOB of
// the instance (of the same session, so it ends with it), a fetched value
// is copied as it stands, a BFILE keeps its directory and file name. A
// locator of a table row is refused: the instance would otherwise hold a
// reference into the row rather than a value of its own.
//
// The stored form keeps the value itself (the text or bytes; of a BFILE
// its directory and file name), so that a value read back out of a column
// comes as a fetched value: it reads as it was stored and cannot be
// written through its locator.
#ifndef VXL_OBJECT_LOB_H
#define VXL_OBJECT_LOB_H

#include "vxlLob.h"
#include "vxlObjectErrors.h"
#include "vxlObjectRecords.h"

#include <string>

// Whether a type code is one of a LOB.
bool vxlObjectLob_is(uint16_t typeCode);
// Copies the value of `source` into the slot's own locator.
int vxlSlot_setLob(VXLError *error, VxlInstance &owner, VxlSlot &slot, const VxlValueType &type,
                   const VXLLobLocator *source);
// Gives the slot's locator a fetched value: text or bytes, or of a BFILE
// its stored form (vxlLobFile.h).
int vxlSlot_setLobValue(VXLError *error, VxlInstance &owner, VxlSlot &slot,
                        const VxlValueType &type, std::string value);
// What a stored form keeps of the slot's locator (as vxlSlot_setLobValue
// takes it); ZKV-22275 when it holds no value, as after its session ended.
int vxlSlot_lobStored(VXLError *error, const VxlSlot &slot, std::string &value);

#endif // VXL_OBJECT_LOB_H
