// vxlObjectRecords.h - the records of object types and instances: pinned
// type descriptors, type references, describe handles and the parameters
// of a type, instances, and the text and byte holders inside them.
//
// Every one is a record of its environment (vxlInternal.h), so that the
// public calls find it in the live set before reading it and the
// environment's end frees whatever its caller left. What an instance holds
// (nested instances, holders, timestamp descriptors) is freed with it.
#ifndef VXL_OBJECT_RECORDS_H
#define VXL_OBJECT_RECORDS_H

#include "vxlDateTime.h"
#include "vxlTypeDef.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

inline constexpr uint32_t VXL_INTERNAL_TYPE = 0x10101;
inline constexpr uint32_t VXL_INTERNAL_TYPE_REF = 0x10102;
inline constexpr uint32_t VXL_INTERNAL_INSTANCE = 0x10103;
inline constexpr uint32_t VXL_INTERNAL_STRING = 0x10104;
inline constexpr uint32_t VXL_INTERNAL_RAW = 0x10105;
inline constexpr uint32_t VXL_INTERNAL_INDICATOR = 0x10106;

// A pinned type descriptor, counted: pinning a type the environment has
// pinned already gives the same record.
struct VXLType : VxlHandle {
    static constexpr uint32_t TYPE = VXL_INTERNAL_TYPE;

    std::shared_ptr<const VxlTypeDef> def;
    std::string source; // its declaration when pinned, which tells a replaced type apart
    uint32_t pins = 0;  // guarded by the pin table's lock (vxlTypeHandles.cpp)

    ~VXLType();
};

// The reference a parameter holds to the type of its column, attribute or
// element (freed with the parameter).
struct VXLTypeRef : VxlHandle {
    static constexpr uint32_t TYPE = VXL_INTERNAL_TYPE_REF;

    std::shared_ptr<const VxlTypeDef> def;
};

// Makes a reference to a type in the environment's memory; none when out
// of memory.
VXLTypeRef *vxlTypeRef_create(VXLEnv *env, std::shared_ptr<const VxlTypeDef> def);
// Frees one, unless its environment already did.
void vxlObjectRecord_free(VxlHandle *record, uint32_t type);

struct VXLString : VxlHandle {
    static constexpr uint32_t TYPE = VXL_INTERNAL_STRING;

    std::string bytes; // followed by the zero byte std::string keeps
};

struct VXLRaw : VxlHandle {
    static constexpr uint32_t TYPE = VXL_INTERNAL_RAW;

    std::string bytes;
};

// The kinds of the holders (vxlObjectInstance.cpp).
extern const VxlKind vxlStringKind;
extern const VxlKind vxlRawKind;

struct VxlInstance;

// One value inside an instance; which member holds it follows the type
// code of its attribute or element (vxl.h lists them).
struct VxlSlot {
    int16_t null = -1;           // of a collection element of a scalar type
    VXLString *string = nullptr;
    VXLRaw *raw = nullptr;
    VXLNumber number{};
    float real4 = 0;
    double real8 = 0;
    int32_t integer = 0;         // BINARY_INTEGER, PLS_INTEGER, BOOLEAN
    VXLDate date{};
    VXLDateTime *timestamp = nullptr;
    VxlInstance *instance = nullptr; // of an object or collection value
    VXLLobLocator *lob = nullptr;    // of a LOB value, the instance's own (vxlObjectLob.h)
};

// An instance of an object or collection type. Its indicator structure is
// entry 0 for itself and, of an object, one entry per attribute; an
// object or collection attribute or element is an instance of its own
// whose `parent` is the instance that holds it.
struct VxlInstance : VxlHandle {
    static constexpr uint32_t TYPE = VXL_INTERNAL_INSTANCE;

    std::shared_ptr<const VxlTypeDef> def;
    VxlInstance *parent = nullptr;
    std::vector<int16_t> indicator;     // never resized once made
    std::vector<VxlSlot> attributes;    // of an object
    std::map<int32_t, VxlSlot> elements; // of a collection, by index

    ~VxlInstance();
};

// An indicator structure delivered apart from its collection (a fetch or
// an out bind that made the instance); the caller frees it with
// VXLObjectFree, which finds the record from the address of `value`.
struct VxlIndicatorBlock : VxlHandle {
    static constexpr uint32_t TYPE = VXL_INTERNAL_INDICATOR;
};

// Makes an instance of a definition in the environment's memory: an
// object with every attribute null and its own indicator 0, or an empty
// collection. ZKV-21500 when out of memory.
int vxlInstance_create(VXLEnv *env, VXLError *error, const std::shared_ptr<const VxlTypeDef> &def,
                       VxlInstance *parent, VxlInstance *&out);
// Replaces what target holds by a deep copy of source (of the same type).
int vxlInstance_copy(VXLError *error, VxlInstance &target, const VxlInstance &source);
// Frees what a slot holds and leaves it empty and null.
void vxlSlot_clear(VxlSlot &slot);
// The address a value is handed out at, for a type code.
void *vxlSlot_address(VxlSlot &slot, uint16_t typeCode);
// Copies the value at `value` (a value of the type code, as vxl.h says)
// into the slot; `owner` is the instance the slot belongs to.
int vxlSlot_assign(VXLError *error, VxlInstance &owner, VxlSlot &slot, const VxlValueType &type,
                   const void *value);
// Puts text or bytes (by the type code; ZKV-12899 beyond the type's
// length) or a timestamp into a slot, making its holder or descriptor
// when it has none.
int vxlSlot_setBytes(VXLError *error, VxlInstance &owner, VxlSlot &slot, const VxlValueType &type,
                     std::string bytes);
int vxlSlot_setTimestamp(VXLError *error, VxlInstance &owner, VxlSlot &slot, uint16_t typeCode,
                         int64_t seconds, uint32_t nanoseconds, int16_t offsetMinutes);
// Whether two definitions are the same type.
bool vxlTypeDef_same(const VxlTypeDef &a, const VxlTypeDef &b);

// An indicator structure apart from its instance, holding `value`; none
// when out of memory. vxlIndicatorBlock_find gives the record of the
// address handed out, or none for an address that is no such structure.
int16_t *vxlIndicatorBlock_create(VXLEnv *env, int16_t value);
VxlIndicatorBlock *vxlIndicatorBlock_find(const void *address);

#endif // VXL_OBJECT_RECORDS_H
