// vxlObjectInstance.cpp - instances and the values inside them: making,
// copying and freeing them, and the records they hold.
#include "vxlObjectRecords.h"

#include "vxlObjectErrors.h"
#include "vxlObjectLob.h"

#include <algorithm>
#include <cstring>

namespace {

const VxlKind instanceKind = vxlKindOf<VxlInstance>(false, "object instance", nullptr, nullptr);
const VxlKind typeRefKind = vxlKindOf<VXLTypeRef>(false, "type reference", nullptr, nullptr);
const VxlKind indicatorKind =
    vxlKindOf<VxlIndicatorBlock>(false, "indicator structure", nullptr, nullptr);

// How far the value of an indicator block lies from its record: the same
// for every block, learnt from the first one made.
std::atomic<uintptr_t> indicatorOffset{0};

// Makes a record of the given kind and returns null when that fails, leaving the message to the
// caller. The cast is unchecked, so T has to be the type the kind was built for.
template <class T>
T *created(VXLEnv *env, const VxlKind &kind)
{
    VxlHandle *record = nullptr;
    if (vxlHandle_create(env, kind, 0, nullptr, &record) != VXL_SUCCESS)
        return nullptr;
    record->libraryOwned = true;
    return static_cast<T *>(record);
}

// The two codes whose value lives in slot.instance.
bool structuredCode(uint16_t typeCode)
{
    return typeCode == VXL_TYPECODE_OBJECT || typeCode == VXL_TYPECODE_NAMEDCOLLECTION;
}

// The descriptor type of a timestamp type code.
uint32_t timestampType(uint16_t typeCode)
{
    // Any other code falls through to the plain timestamp, so callers must have checked that the
    // code is one of a timestamp.
    return typeCode == VXL_TYPECODE_TIMESTAMP_TZ    ? VXL_DTYPE_TIMESTAMP_TZ
           : typeCode == VXL_TYPECODE_TIMESTAMP_LTZ ? VXL_DTYPE_TIMESTAMP_LTZ
                                                    : VXL_DTYPE_TIMESTAMP;
}

} // namespace

const VxlKind vxlStringKind = vxlKindOf<VXLString>(false, "string", nullptr, nullptr);
const VxlKind vxlRawKind = vxlKindOf<VXLRaw>(false, "raw", nullptr, nullptr);

void vxlObjectRecord_free(VxlHandle *record, uint32_t type)
{
    // The record is looked up before it is touched: when the environment ends, a holder may
    // already be gone by the time the instance pointing to it is destroyed.
    if (record && vxlHandle_check(record, type))
        vxlHandle_destroy(record);
}

VXLTypeRef *vxlTypeRef_create(VXLEnv *env, std::shared_ptr<const VxlTypeDef> def)
{
    VXLTypeRef *ref = created<VXLTypeRef>(env, typeRefKind);
    // The reference shares ownership of the definition, which therefore lives at least as long as
    // the reference does.
    if (ref)
        ref->def = std::move(def);
    return ref;
}

int vxlSlot_setBytes(VXLError *error, VxlInstance &owner, VxlSlot &slot, const VxlValueType &type,
                     std::string bytes)
{
    // A value longer than its attribute or element allows is refused, never cut.
    if (type.maxLength) {
        // A maxLength of 0 means no limit. The check comes before a holder is made or changed, so
        // a refused value leaves the slot as it was.
        size_t length = bytes.size();
        if (type.lengthInChars)
            length = static_cast<size_t>(std::count_if(bytes.begin(), bytes.end(), [](char c) {
                // In UTF-8 the second and later bytes of a character have the form 10xxxxxx, so
                // counting the other bytes counts characters. The bytes 6E C3 A9 ("né") count as
                // 2, and a limit of 2 characters accepts them.
                return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            }));
        if (length > type.maxLength)
            return vxlError_set(error, VXL_ERR_ATTRIBUTE_SIZE, type.declared.c_str(),
                                static_cast<unsigned>(length), type.maxLength);
    }
    bool raw = type.typeCode == VXL_TYPECODE_RAW;
    VxlHandle *holder = raw ? static_cast<VxlHandle *>(slot.raw) : slot.string;
    // An existing holder is kept and only its bytes are replaced, so a holder pointer the caller
    // read from the slot stays valid across the change.
    if (!holder) {
        if (!(holder = raw ? static_cast<VxlHandle *>(created<VXLRaw>(owner.env, vxlRawKind))
                           : created<VXLString>(owner.env, vxlStringKind)))
            return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
        if (raw)
            slot.raw = static_cast<VXLRaw *>(holder);
        else
            slot.string = static_cast<VXLString *>(holder);
    }
    (raw ? slot.raw->bytes : slot.string->bytes) = std::move(bytes);
    return VXL_SUCCESS;
}

int vxlSlot_setTimestamp(VXLError *error, VxlInstance &owner, VxlSlot &slot, uint16_t typeCode,
                         int64_t seconds, uint32_t nanoseconds, int16_t offsetMinutes)
{
    // The type code matters only when the descriptor is first made; later calls overwrite its
    // three fields and keep the same descriptor.
    if (!slot.timestamp) {
        VxlHandle *record = nullptr;
        if (vxlHandle_create(owner.env, *vxlDateTime_kindOf(timestampType(typeCode)), 0, nullptr,
                             &record) != VXL_SUCCESS)
            return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
        record->libraryOwned = true;
        slot.timestamp = static_cast<VXLDateTime *>(record);
    }
    slot.timestamp->seconds = seconds;
    slot.timestamp->nanoseconds = nanoseconds;
    slot.timestamp->offsetMinutes = offsetMinutes;
    return VXL_SUCCESS;
}

void vxlSlot_clear(VxlSlot &slot)
{
    // Destroying the nested instance runs its destructor, which clears its own slots in turn, so a
    // whole tree is freed from its root.
    vxlObjectRecord_free(slot.string, VXL_INTERNAL_STRING);
    vxlObjectRecord_free(slot.raw, VXL_INTERNAL_RAW);
    // A timestamp has one of three descriptor types, so it is looked up with vxlDateTime_find
    // instead of a check against a single type.
    if (slot.timestamp && vxlDateTime_find(slot.timestamp))
        vxlHandle_destroy(slot.timestamp);
    vxlObjectRecord_free(slot.instance, VXL_INTERNAL_INSTANCE);
    vxlObjectRecord_free(slot.lob, VXL_DTYPE_LOB);
    // The reset drops the freed pointers, which makes a second clear harmless, and sets null back
    // to -1.
    slot = VxlSlot{};
}

VxlInstance::~VxlInstance()
{
    for (VxlSlot &slot : attributes)
        vxlSlot_clear(slot);
    for (auto &[index, slot] : elements)
        vxlSlot_clear(slot);
}

int vxlInstance_create(VXLEnv *env, VXLError *error, const std::shared_ptr<const VxlTypeDef> &def,
                       VxlInstance *parent, VxlInstance *&out)
{
    return vxlGuard(error, [&] {
        VxlInstance *instance = created<VxlInstance>(env, instanceKind);
        if (!instance)
            return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
        try {
            instance->def = def;
            instance->parent = parent;
            // An object with two attributes starts as {0, -1, -1}: itself present, both attributes
            // null. A collection has no attributes and gets the single entry 0.
            instance->indicator.assign(1 + def->attributes.size(), -1);
            instance->indicator[0] = 0;
            instance->attributes.resize(def->attributes.size());
        } catch (...) {
            // The record already belongs to the environment, so when a vector cannot be allocated
            // it has to be destroyed here before the exception goes on to vxlGuard. `out` is set
            // only once the instance is complete.
            vxlHandle_destroy(instance);
            throw;
        }
        out = instance;
        return VXL_SUCCESS;
    });
}

void *vxlSlot_address(VxlSlot &slot, uint16_t typeCode)
{
    // For strings, raws, timestamps, LOBs and collections the result is the address of the slot's
    // pointer; for numbers, dates and integers it is the address of the value itself.
    // vxlSlot_assign reads its `value` argument by the same convention, so the two switches must
    // change together.
    switch (typeCode) {
    case VXL_TYPECODE_VARCHAR2:
    case VXL_TYPECODE_CHAR: return &slot.string;
    case VXL_TYPECODE_RAW: return &slot.raw;
    case VXL_TYPECODE_NUMBER:
    case VXL_TYPECODE_INTEGER:
    case VXL_TYPECODE_FLOAT: return &slot.number;
    case VXL_TYPECODE_BFLOAT: return &slot.real4;
    case VXL_TYPECODE_BDOUBLE: return &slot.real8;
    case VXL_TYPECODE_DATE: return &slot.date;
    case VXL_TYPECODE_TIMESTAMP:
    case VXL_TYPECODE_TIMESTAMP_TZ:
    case VXL_TYPECODE_TIMESTAMP_LTZ: return &slot.timestamp;
    // An embedded object is handed out as the instance itself, without the extra level of pointer
    // a collection has. The result is null while the slot holds no instance.
    case VXL_TYPECODE_OBJECT: return slot.instance;
    case VXL_TYPECODE_NAMEDCOLLECTION: return &slot.instance;
    case VXL_TYPECODE_CLOB:
    case VXL_TYPECODE_BLOB:
    case VXL_TYPECODE_BFILE: return &slot.lob;
    default: return &slot.integer; // BINARY_INTEGER, PLS_INTEGER, BOOLEAN
    }
}

bool vxlTypeDef_same(const VxlTypeDef &a, const VxlTypeDef &b)
{
    // Definitions loaded separately are different objects in memory, so beyond the quick pointer
    // test the database, schema and name decide.
    return &a == &b || (a.database == b.database && a.schema == b.schema && a.name == b.name);
}

int vxlSlot_assign(VXLError *error, VxlInstance &owner, VxlSlot &slot, const VxlValueType &type,
                   const void *value)
{
    switch (type.typeCode) {
    case VXL_TYPECODE_VARCHAR2:
    case VXL_TYPECODE_CHAR: {
        const VXLString *source = vxlHandle_as<VXLString>(*static_cast<VXLString *const *>(value));
        if (!source)
            return vxlError_set(error, VXL_ERR_VALUE_NONE, "string");
        // Assigning a holder to the slot it came from has nothing to do. Otherwise the bytes are
        // copied, and the source stays with its owner.
        return source == slot.string ? VXL_SUCCESS
                                     : vxlSlot_setBytes(error, owner, slot, type, source->bytes);
    }
    case VXL_TYPECODE_RAW: {
        const VXLRaw *source = vxlHandle_as<VXLRaw>(*static_cast<VXLRaw *const *>(value));
        if (!source)
            return vxlError_set(error, VXL_ERR_VALUE_NONE, "raw");
        return source == slot.raw ? VXL_SUCCESS
                                  : vxlSlot_setBytes(error, owner, slot, type, source->bytes);
    }
    case VXL_TYPECODE_NUMBER:
    case VXL_TYPECODE_INTEGER:
    // Copying bytewise asks no particular alignment of the caller's address.
    case VXL_TYPECODE_FLOAT: std::memcpy(&slot.number, value, sizeof slot.number); break;
    case VXL_TYPECODE_BFLOAT: std::memcpy(&slot.real4, value, sizeof slot.real4); break;
    case VXL_TYPECODE_BDOUBLE: std::memcpy(&slot.real8, value, sizeof slot.real8); break;
    case VXL_TYPECODE_DATE: std::memcpy(&slot.date, value, sizeof slot.date); break;
    case VXL_TYPECODE_TIMESTAMP:
    case VXL_TYPECODE_TIMESTAMP_TZ:
    case VXL_TYPECODE_TIMESTAMP_LTZ: {
        const VXLDateTime *source = vxlDateTime_find(*static_cast<VXLDateTime *const *>(value));
        if (!source)
            return vxlError_set(error, VXL_ERR_VALUE_NONE, "timestamp");
        return vxlSlot_setTimestamp(error, owner, slot, type.typeCode, source->seconds,
                                    source->nanoseconds, source->offsetMinutes);
    }
    case VXL_TYPECODE_OBJECT:
    case VXL_TYPECODE_NAMEDCOLLECTION: {
        // An object's `value` is the instance, a collection's is the address of a pointer to it,
        // just as vxlSlot_address hands them out.
        const void *address = type.typeCode == VXL_TYPECODE_OBJECT
                                  ? value
                                  : *static_cast<void *const *>(value);
        const VxlInstance *source = vxlHandle_as<VxlInstance>(address);
        if (!source)
            return vxlError_set(error, VXL_ERR_UNKNOWN_INSTANCE);
        // vxlInstance_copy walks both sides by the source's definition, so the types have to be
        // compared before it is called.
        if (!vxlTypeDef_same(*source->def, *type.type))
            return vxlError_set(error, VXL_ERR_OTHER_INSTANCE_TYPE,
                                source->def->fullName().c_str(), type.type->fullName().c_str());
        // A caller that changed the nested instance in place and now sets it again gives the
        // slot's own instance; the value is already there.
        if (source == slot.instance)
            break;
        // The new instance gets `owner` as its parent. vxlInstance_copy follows these links upward
        // to notice a copy into a part of the source.
        if (!slot.instance &&
            vxlInstance_create(owner.env, error, type.type, &owner, slot.instance) != VXL_SUCCESS)
            return VXL_ERROR;
        return vxlInstance_copy(error, *slot.instance, *source);
    }
    case VXL_TYPECODE_CLOB:
    case VXL_TYPECODE_BLOB:
    case VXL_TYPECODE_BFILE:
        // An unknown locator arrives as null, which vxlSlot_setLob reports.
        return vxlSlot_setLob(error, owner, slot, type,
                              vxlHandle_as<VXLLobLocator>(*static_cast<VXLLobLocator *const *>(value)));
    default: std::memcpy(&slot.integer, value, sizeof slot.integer); break;
    }
    return VXL_SUCCESS;
}

int vxlInstance_copy(VXLError *error, VxlInstance &target, const VxlInstance &source)
{
    if (&target == &source)
        return VXL_SUCCESS;
    // Copying an instance into one it holds would free the source midway.
    for (const VxlInstance *up = target.parent; up; up = up->parent)
        if (up == &source)
            return vxlError_set(error, VXL_ERR_OTHER_INSTANCE_TYPE, source.def->fullName().c_str(),
                                "a part of it");
    return vxlGuard(error, [&] {
        // From here on the target's former value is gone. If a later step fails, the target keeps
        // whatever was copied up to then.
        for (VxlSlot &slot : target.attributes)
            vxlSlot_clear(slot);
        for (auto &[index, slot] : target.elements)
            vxlSlot_clear(slot);
        target.elements.clear();
        // The entries are overwritten in place because assigning the vector could move the array,
        // and the indicator's address has to stay the same for the life of the instance. This
        // relies on both having the same number of entries.
        std::copy(source.indicator.begin(), source.indicator.end(), target.indicator.begin());
        const VxlTypeDef &def = *source.def;
        auto copySlot = [&](VxlSlot &to, const VxlSlot &from, const VxlValueType &type) {
            // The null flag is copied even when the slot holds nothing, so a null element stays a
            // null element.
            to.null = from.null;
            // vxlSlot_assign treats a missing string, raw, timestamp, instance or locator as an
            // error, while in a copy it is merely an unset value. Such slots are skipped, and the
            // cleared target slot stays empty. Plain values such as numbers count as held.
            bool holds = type.typeCode == VXL_TYPECODE_VARCHAR2 || type.typeCode == VXL_TYPECODE_CHAR
                             ? from.string != nullptr
                         : type.typeCode == VXL_TYPECODE_RAW ? from.raw != nullptr
                         : structuredCode(type.typeCode)     ? from.instance != nullptr
                         : vxlObjectLob_is(type.typeCode)    ? from.lob != nullptr
                         : type.typeCode == VXL_TYPECODE_TIMESTAMP ||
                                 type.typeCode == VXL_TYPECODE_TIMESTAMP_TZ ||
                                 type.typeCode == VXL_TYPECODE_TIMESTAMP_LTZ
                             ? from.timestamp != nullptr
                             : true;
            if (!holds)
                return VXL_SUCCESS;
            // The const_cast is needed only because vxlSlot_address takes a mutable slot;
            // vxlSlot_assign reads through the address and does not write to it.
            return vxlSlot_assign(error, target, to, type,
                                  vxlSlot_address(const_cast<VxlSlot &>(from), type.typeCode));
        };
        for (size_t i = 0; i < def.attributes.size(); i++)
            if (copySlot(target.attributes[i], source.attributes[i], def.attributes[i].type) !=
                VXL_SUCCESS)
                return VXL_ERROR;
        for (const auto &[index, slot] : source.elements)
            if (copySlot(target.elements[index], slot, def.element) != VXL_SUCCESS)
                return VXL_ERROR;
        return VXL_SUCCESS;
    });
}

int16_t *vxlIndicatorBlock_create(VXLEnv *env, int16_t value)
{
    VxlHandle *record = nullptr;
    void *extra = nullptr;
    // The int16_t is allocated as extra space with the record, and its address is what the caller
    // gets.
    if (vxlHandle_create(env, indicatorKind, sizeof(int16_t), &extra, &record) != VXL_SUCCESS)
        return nullptr;
    // With a record at 1000 and its value at 1064 the offset is 64, and
    // vxlIndicatorBlock_find(1064) goes back to 1000. Relaxed order is enough because each store
    // writes the same number and no other data is published through it.
    indicatorOffset.store(reinterpret_cast<uintptr_t>(extra) - reinterpret_cast<uintptr_t>(record),
                          std::memory_order_relaxed);
    auto *indicator = static_cast<int16_t *>(extra);
    *indicator = value;
    return indicator;
}

VxlIndicatorBlock *vxlIndicatorBlock_find(const void *address)
{
    uintptr_t offset = indicatorOffset.load(std::memory_order_relaxed);
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    // An offset of 0 means no block was made yet, and an address below the offset would wrap
    // around when subtracted. What remains is only a candidate, which vxlHandle_as has to
    // recognise as a live block.
    if (!offset || at < offset)
        return nullptr;
    return vxlHandle_as<VxlIndicatorBlock>(reinterpret_cast<const void *>(at - offset));
}
