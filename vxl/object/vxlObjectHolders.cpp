// vxlObjectHolders.cpp - the text and byte holders of instances.
#include "vxlObjectRecords.h"

namespace {

// Puts `length` bytes (none: zeros) into *holder, making one when there is
// none; a size of 0 frees it.
template <class Holder>
int assign(VXLEnv *env, VXLError *error, const VxlKind &kind, const void *bytes, uint32_t length,
           Holder **holder, bool resize)
{
    // Without a live error handle there is nowhere to put a message, so a bad handle is told by
    // the return code alone.
    if (!vxlHandle_as<VXLEnv>(env) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    // Null bytes pass when the length is 0, which stores an empty value, and on a resize, which
    // brings no bytes.
    if (!holder || (!bytes && length && !resize))
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, !holder ? "holder" : "bytes");
    // A null *holder asks for a new one; a pointer that is no live holder of this kind is refused
    // instead of being replaced.
    Holder *found = *holder ? vxlHandle_as<Holder>(*holder) : nullptr;
    if (*holder && !found)
        return VXL_INVALID_HANDLE;
    // Only a resize to 0 gives the holder up. Assigning 0 bytes keeps it, or makes one, with an
    // empty value.
    if (resize && length == 0) {
        if (found)
            vxlHandle_destroy(found);
        *holder = nullptr;
        return VXL_SUCCESS;
    }
    return vxlGuard(error, [&] {
        if (!found) {
            VxlHandle *record = nullptr;
            if (vxlHandle_create(env, kind, 0, nullptr, &record) != VXL_SUCCESS)
                return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
            record->libraryOwned = true;
            found = static_cast<Holder *>(record);
        }
        // A resize keeps the leading bytes: "abc" resized to 5 becomes "abc" and two zero bytes,
        // resized to 2 it becomes "ab".
        if (resize)
            found->bytes.resize(length);
        else
            found->bytes.assign(static_cast<const char *>(bytes), length);
        *holder = found;
        return VXL_SUCCESS;
    });
}

} // namespace

int VXLStringAssignText(VXLEnv *env, VXLError *error, const char *text, uint32_t textLength,
                        VXLString **holder)
{
    return assign(env, error, vxlStringKind, text, textLength, holder, false);
}

char *VXLStringPtr(VXLEnv *env, const VXLString *holder)
{
    (void)env;
    VXLString *found = vxlHandle_as<VXLString>(holder);
    // The pointer leads into the holder's own string, so a later assign or resize can move the
    // bytes and the address must be fetched again.
    return found ? found->bytes.data() : nullptr;
}

uint32_t VXLStringSize(VXLEnv *env, const VXLString *holder)
{
    (void)env;
    const VXLString *found = vxlHandle_as<VXLString>(holder);
    // The closing zero byte is not counted: "abc" gives 3. An unknown holder gives 0 like an empty
    // one; VXLStringPtr tells the two apart by returning null.
    return found ? static_cast<uint32_t>(found->bytes.size()) : 0;
}

int VXLStringResize(VXLEnv *env, VXLError *error, uint32_t newSize, VXLString **holder)
{
    return assign(env, error, vxlStringKind, nullptr, newSize, holder, true);
}

int VXLRawAssignBytes(VXLEnv *env, VXLError *error, const uint8_t *bytes, uint32_t length,
                      VXLRaw **holder)
{
    return assign(env, error, vxlRawKind, bytes, length, holder, false);
}

uint8_t *VXLRawPtr(VXLEnv *env, const VXLRaw *holder)
{
    (void)env;
    VXLRaw *found = vxlHandle_as<VXLRaw>(holder);
    return found ? reinterpret_cast<uint8_t *>(found->bytes.data()) : nullptr;
}

uint32_t VXLRawSize(VXLEnv *env, const VXLRaw *holder)
{
    (void)env;
    const VXLRaw *found = vxlHandle_as<VXLRaw>(holder);
    return found ? static_cast<uint32_t>(found->bytes.size()) : 0;
}

int VXLRawResize(VXLEnv *env, VXLError *error, uint32_t newSize, VXLRaw **holder)
{
    return assign(env, error, vxlRawKind, nullptr, newSize, holder, true);
}
