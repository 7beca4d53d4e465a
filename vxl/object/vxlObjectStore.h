// vxlObjectStore.h - the stored form of an object or collection value: the
// bytes a column of such a type keeps, which binds write and fetches read.
//
//   "VXO" 0x01                      magic and format version
//   u16 n, n bytes                  the type: SCHEMA.NAME
//   u64                             a hash of the type's declaration (with
//                                   those of the types it names), so that a
//                                   value is never read by another type
//   value of the type               (below)
//
// An object is u8 null (1: atomically null) and then each attribute's
// value; a collection is u8 null, u32 count and per element i32 index and
// value. A value is u8 present (0: null) followed, when present, by its
// bytes: text and raw u32 length and bytes; numbers their 22 bytes;
// BINARY_FLOAT 4, BINARY_DOUBLE 8, BINARY_INTEGER, PLS_INTEGER and
// BOOLEAN 4 bytes; DATE i16 year and five u8 fields; timestamps i64
// seconds, u32 nanoseconds, i16 offset minutes; CLOB, NCLOB and BLOB u32
// length and the whole text or bytes, a BFILE so its stored form (its
// directory and file name); object and collection values their own form
// without the header. Numbers are little-endian.
#ifndef VXL_OBJECT_STORE_H
#define VXL_OBJECT_STORE_H

#include "vxlObjectRecords.h"

#include <string>
#include <string_view>

// The stored form of an instance.
int vxlObjectStore_write(VXLError *error, const VxlInstance &instance, std::string &out);
// Reads a stored form into an instance of its type (what it held before
// goes); ZKV-22320 for bytes of another type or no stored form.
int vxlObjectStore_read(VXLError *error, std::string_view stored, VxlInstance &instance);
// The type named in a stored form; false for bytes that are none.
bool vxlObjectStore_typeOf(std::string_view stored, std::string &schema, std::string &name);
// The hash a stored form of the type carries.
uint64_t vxlObjectStore_typeHash(const VxlTypeDef &def);

#endif // VXL_OBJECT_STORE_H
