// vxlTypePin.cpp - the pin table, VXLObjectPin, VXLObjectUnpin and
// VXLTypeByName.
#include "vxlTypePin.h"

#include "vxlCall.h"
#include "vxlDbErrors.h"
#include "vxlSessionHandles.h"
#include "vxlCatalog.h"
#include "vxlObjectErrors.h"
#include "vxlTypeCatalog.h"

#include <map>
#include <mutex>
#include <tuple>

namespace {

// Gives every VXLType record its kind; both attribute functions are null, so a type descriptor has
// no attributes to read or set through it.
const VxlKind typeKind = vxlKindOf<VXLType>(false, "type descriptor", nullptr, nullptr);

// Every pinned record, by environment, database and type; a record leaves
// it when it is torn down (unpinned for the last time, or with its
// environment).
using PinKey = std::tuple<const VXLEnv *, const void *, std::string>;
// Guards the pin table and the pins counter of the records. It is not recursive, so a VXLType must
// not be destroyed while it is held: the destructor locks it too.
std::mutex pinLock;
std::map<PinKey, VXLType *> &pinTable()
{
    static auto *table = new std::map<PinKey, VXLType *>; // outlives every environment
    return *table;
}

// The declaration is not part of the key, so a type has one slot per environment and database even
// when its definition changes.
PinKey keyOf(const VXLEnv *env, const VxlTypeDef &def)
{
    return {env, def.database, def.fullName()};
}

} // namespace

// The slot may by now belong to a newer record of the same type, so it is erased only if it still
// points to this one. The key is computed from def, which must therefore be set before a record
// can be destroyed.
VXLType::~VXLType()
{
    std::lock_guard guard(pinLock);
    auto found = pinTable().find(keyOf(env, *def));
    if (found != pinTable().end() && found->second == this)
        pinTable().erase(found);
}

int vxlTypePin_checkMode(const VXLEnv *env, VXLError *error)
{
    return env->mode & VXL_MODE_OBJECT ? VXL_SUCCESS : vxlError_set(error, VXL_ERR_TYPE_MODE);
}

// Returns the record already in the table if its declaration is unchanged, otherwise a new one.
// Each success adds one pin, to be given back by one VXLObjectUnpin.
int vxlTypePin_pin(VXLEnv *env, VXLError *error, const std::shared_ptr<const VxlTypeDef> &def,
                   VXLType *&type)
{
    return vxlGuard(error, [&] {
        // Built before the lock is taken, so other threads do not wait for the text to be put
        // together.
        std::string source = vxlTypeDef_source(*def);
        std::lock_guard guard(pinLock);
        PinKey key = keyOf(env, *def);
        auto found = pinTable().find(key);
        // A type replaced since it was pinned gets a record of its own; the
        // old one lives on for those who hold it.
        if (found != pinTable().end() && found->second->source == source) {
            found->second->pins++;
            type = found->second;
            return VXL_SUCCESS;
        }
        VxlHandle *record = nullptr;
        if (vxlHandle_create(env, typeKind, 0, nullptr, &record) != VXL_SUCCESS)
            return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
        record->libraryOwned = true;
        auto *made = static_cast<VXLType *>(record);
        made->def = def;
        made->source = std::move(source);
        made->pins = 1;
        // Overwrites the slot of a replaced type. Say the old record has 2 pins: it keeps them,
        // this one starts at 1, and the old record's last unpin finds another pointer in the slot
        // and leaves it.
        pinTable()[key] = made;
        type = made;
        return VXL_SUCCESS;
    });
}

int VXLObjectPin(VXLEnv *env, VXLError *error, VXLTypeRef *ref, void *corhdl, uint32_t pinOption,
                 uint16_t duration, uint32_t lockOption, VXLType **type)
{
    (void)corhdl;
    (void)pinOption;
    (void)lockOption;
    VXLEnv *environment = vxlHandle_as<VXLEnv>(env);
    if (!environment || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    const VXLTypeRef *reference = vxlHandle_as<VXLTypeRef>(ref);
    if (!reference)
        return VXL_INVALID_HANDLE;
    if (!type)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "type");
    if (duration != VXL_DURATION_SESSION_PIN)
        return vxlError_set(error, VXL_ERR_INVALID_DURATION, duration);
    if (vxlTypePin_checkMode(environment, error) != VXL_SUCCESS)
        return VXL_ERROR;
    // The definition comes from the reference, so no database call is made and the type is pinned
    // as it was when the reference was created.
    return vxlTypePin_pin(environment, error, reference->def, *type);
}

int VXLObjectUnpin(VXLEnv *env, VXLError *error, VXLType *type)
{
    if (!vxlHandle_as<VXLEnv>(env) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    VXLType *record = vxlHandle_as<VXLType>(type);
    // A record is accepted just with the environment it was pinned in, which is also part of its
    // table key.
    if (!record || record->env != env)
        return VXL_INVALID_HANDLE;
    // Decided under the lock and acted on after it, so of several threads unpinning at once
    // exactly one sees the count reach 0.
    bool last = false;
    {
        std::lock_guard guard(pinLock);
        // Out of the table before it goes, so that no pin finds it meanwhile.
        if ((last = --record->pins == 0)) {
            auto found = pinTable().find(keyOf(record->env, *record->def));
            if (found != pinTable().end() && found->second == record)
                pinTable().erase(found);
        }
    }
    // Must stay outside the locked block, because the destructor takes pinLock again and would
    // deadlock.
    if (last)
        vxlHandle_destroy(record);
    return VXL_SUCCESS;
}

// Looks a type up by name and pins what it finds, so the result is released with VXLObjectUnpin
// like one from VXLObjectPin.
int VXLTypeByName(VXLEnv *env, VXLError *error, VXLSvcCtx *svc, const char *schema,
                  uint32_t schemaLength, const char *name, uint32_t nameLength,
                  const char *versionName, uint32_t versionNameLength, uint16_t pinDuration,
                  uint32_t getOption, VXLType **type)
{
    (void)versionName;
    (void)getOption;
    VXLEnv *environment = vxlHandle_as<VXLEnv>(env);
    if (!environment || !vxlHandle_as<VXLError>(error) || !vxlHandle_as<VXLSvcCtx>(svc))
        return VXL_INVALID_HANDLE;
    if (!type || !name || nameLength == 0)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, !type ? "type" : "name");
    // A null schema is fine with length 0, which means no schema was given; a length without a
    // pointer is refused before it is read.
    if (schemaLength && !schema)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "schema");
    // Version names are not supported: a nonzero length is an error, while the pointer itself is
    // ignored.
    if (versionNameLength)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "versionName");
    if (pinDuration != VXL_DURATION_SESSION_PIN)
        return vxlError_set(error, VXL_ERR_INVALID_DURATION, pinDuration);
    if (vxlTypePin_checkMode(environment, error) != VXL_SUCCESS)
        return VXL_ERROR;
    return vxlGuard(error, [&] {
        VxlCall call(VxlFunction::typeByName, error);
        if (call.enter(svc) != VXL_SUCCESS)
            return VXL_ERROR;
        std::shared_ptr<const VxlTypeDef> def;
        // An empty schema name tells the catalog lookup that none was written. Both names go
        // through the same conversion before the search.
        std::string schemaName = schemaLength ? vxlCatalog_userName(std::string(schema, schemaLength)) : "";
        if (vxlTypeCatalog_find(call, schemaName, vxlCatalog_userName(std::string(name, nameLength)),
                                def) != VXL_SUCCESS)
            return VXL_ERROR;
        return vxlTypePin_pin(environment, error, def, *type);
    });
}
