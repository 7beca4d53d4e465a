// vxlQueueRawBytes.cpp - raw values and the raw payload type for queues
// until the object library provides them: weak definitions of the
// raw-value calls and of VXLTypeByName (for "SYS"."RAW" only), which the
// object library's own (strong) definitions replace when it is linked in.
#include "vxlInternal.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps raw values as heap-allocated byte vectors behind the opaque VXLRaw pointer, and the two
// helpers below cast between the views. Assigning or resizing through a null holder allocates the
// vector, later calls reuse it, and resizing to zero frees it. Pointer and size calls only read
// it.
struct Bytes {
    std::vector<uint8_t> bytes;
};

// Returns a reference, so that a new or cleared pointer is written straight into the caller's
// holder.
Bytes *&held(VXLRaw **holder)
{
    return *reinterpret_cast<Bytes **>(holder);
}

const Bytes *of(const VXLRaw *holder)
{
    return reinterpret_cast<const Bytes *>(holder);
}

} // namespace

__attribute__((weak)) int VXLRawAssignBytes(VXLEnv *, VXLError *error, const uint8_t *bytes,
                                            uint32_t length, VXLRaw **holder)
{
    // A null source is accepted with length 0, which stores an empty value.
    if (!holder || (!bytes && length))
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, holder ? "bytes" : "holder");
    return vxlGuard(error, [&] {
        if (!held(holder))
            held(holder) = new Bytes;
        held(holder)->bytes.assign(bytes, bytes + length);
        return VXL_SUCCESS;
    });
}

__attribute__((weak)) uint8_t *VXLRawPtr(VXLEnv *, const VXLRaw *holder)
{
    // The address holds until the value is next assigned, resized or freed, since the vector may
    // move its storage.
    return holder ? const_cast<uint8_t *>(of(holder)->bytes.data()) : nullptr;
}

__attribute__((weak)) uint32_t VXLRawSize(VXLEnv *, const VXLRaw *holder)
{
    return holder ? static_cast<uint32_t>(of(holder)->bytes.size()) : 0;
}

__attribute__((weak)) int VXLRawResize(VXLEnv *, VXLError *error, uint32_t newSize,
                                       VXLRaw **holder)
{
    if (!holder)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "holder");
    if (newSize == 0) {
        delete held(holder);
        held(holder) = nullptr;
        return VXL_SUCCESS;
    }
    return vxlGuard(error, [&] {
        if (!held(holder))
            held(holder) = new Bytes;
        // Growing keeps the existing bytes and fills with zeros: from 2 to 4 bytes, the last two
        // are 0.
        held(holder)->bytes.resize(newSize);
        return VXL_SUCCESS;
    });
}

__attribute__((weak)) int VXLTypeByName(VXLEnv *, VXLError *error, VXLSvcCtx *,
                                        const char *schema, uint32_t schemaLength,
                                        const char *name, uint32_t nameLength, const char *,
                                        uint32_t, uint16_t, uint32_t, VXLType **type)
{
    static int rawType;
    if (!type)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "type");
    // Lengths are given, so the names need no terminator, and a null name counts as empty whatever
    // its length. The comparison below is case-sensitive.
    std::string full = std::string(schema ? schema : "", schema ? schemaLength : 0) + "." +
                       std::string(name ? name : "", name ? nameLength : 0);
    if (full != "SYS.RAW")
        return vxlError_set(error, 4043, "object %s does not exist", full.c_str());
    *type = reinterpret_cast<VXLType *>(&rawType);
    return VXL_SUCCESS;
}
