// vxlQueuePayload.cpp - raw, JSON and object payloads: what a queue's
// definition names, the type descriptor a call gives, and the bytes a
// message keeps.
#include "vxlQueuePayload.h"

#include "vxlCall.h"
#include "vxlEngine.h"
#include "vxlJson.h"
#include "vxlObjectErrors.h"
#include "vxlObjectRecords.h"
#include "vxlObjectStore.h"
#include "vxlQueueDescriptors.h"
#include "vxlQueueErrors.h"
#include "vxlTypeCatalog.h"
#include "vxlWork.h"

namespace {

// Turns payloads into the bytes a message row keeps and back again, branching on the payload text
// of the queue's definition. That text is RAW, JSON or an object type's full name, settled once by
// the resolve function. A call's type descriptor is first checked against it; the conversions for
// object payloads rely on that check and use the descriptor's definition without testing it. Null
// is carried beside the bytes as a flag, and an indicator of -1 stands for it at the interface.
bool isRaw(const std::string &payload) { return payload == "RAW"; }
bool isJson(const std::string &payload) { return payload == "JSON"; }

const int16_t *objectIndicator(void **indicator)
{
    // The indicator is a pointer to the caller's structure pointer, and either may be null. Only
    // the first element, the null flag of the whole value, is read through it here.
    return indicator ? static_cast<const int16_t *>(*indicator) : nullptr;
}

} // namespace

int vxlQueuePayload_resolve(VxlCall &call, const std::string &schema, const std::string &name,
                            std::string &payload)
{
    // Only the bare words mean the built-in kinds. With a schema in front, the name is looked up
    // in the catalog like any other type.
    if (schema.empty() && (isRaw(name) || isJson(name))) {
        payload = name;
        return VXL_SUCCESS;
    }
    std::shared_ptr<const VxlTypeDef> def;
    if (vxlTypeCatalog_find(call, schema, name, def) != VXL_SUCCESS)
        return VXL_ERROR;
    // A raw type found through the catalog is stored under the same short text as the bare word,
    // because isRaw() compares just that.
    if (def->kind == VxlTypeKind::builtinRaw) {
        payload = "RAW";
        return VXL_SUCCESS;
    }
    if (def->kind != VxlTypeKind::object)
        return vxlError_set(call.error(), VXL_ERR_NOT_AN_OBJECT, def->fullName().c_str());
    // Kept in exactly the form that the type check later compares with the descriptor's full name.
    payload = def->fullName();
    return VXL_SUCCESS;
}

int vxlQueuePayload_checkType(VXLError *error, const std::string &payload,
                              const std::string &queueName, const VXLType *type)
{
    const VXLType *pinned = type ? vxlHandle_as<VXLType>(type) : nullptr;
    bool fits;
    // A raw queue accepts a missing descriptor, but one that is given has to be the raw type. An
    // object queue has no such default, so a null descriptor fails there.
    if (isRaw(payload))
        fits = !type || (pinned && pinned->def && pinned->def->kind == VxlTypeKind::builtinRaw);
    else if (isJson(payload))
        fits = !type;
    else
        fits = pinned && pinned->def && pinned->def->kind == VxlTypeKind::object &&
               pinned->def->fullName() == payload;
    return fits ? VXL_SUCCESS : vxlError_set(error, VXL_ERR_PAYLOAD_MISMATCH, queueName.c_str());
}

// Yields the bytes and null flag that enqueueOne binds. When null is set, bytes stays empty and
// success is returned.
int vxlQueuePayload_bytes(VXLError *error, VXLEnv *env, const std::string &queueName,
                          const std::string &payload, const VXLType *type, void **value,
                          void **indicator, std::vector<uint8_t> &bytes, bool &null)
{
    bytes.clear();
    if (isRaw(payload)) {
        const int16_t *flag = objectIndicator(indicator);
        // The flag is tested before the payload pointer, so a raw message marked null may come
        // without any payload.
        if ((null = flag && *flag == -1))
            return VXL_SUCCESS;
        if (!value)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "payload");
        // Another kind of payload handed to a raw queue would be stored
        // as an empty message.
        const VXLRaw *raw = *value ? vxlHandle_as<VXLRaw>(*value) : nullptr;
        if (*value && !raw)
            return vxlError_set(error, VXL_ERR_PAYLOAD_MISMATCH, queueName.c_str());
        bytes = vxlQueue_rawBytes(env, raw);
        return VXL_SUCCESS;
    }
    // Unlike a raw payload, these need a descriptor or instance even when the value is null.
    if (!value || !*value)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "payload");
    std::string stored;
    if (isJson(payload)) {
        const VXLJson *json = vxlHandle_as<VXLJson>(*value);
        if (!json)
            return vxlError_set(error, VXL_ERR_JSON_NODE, "the payload is no JSON descriptor");
        const int16_t *flag = objectIndicator(indicator);
        // A descriptor without a document counts as null, just like an indicator of -1.
        if ((null = !json->doc.root || (flag && *flag == -1)))
            return VXL_SUCCESS;
        // A document nested deeper than stored values are read back would
        // be a message no one can dequeue.
        if (!vxlJson_withinDepth(*json->doc.root))
            return vxlError_set(error, VXL_ERR_JSON_NESTING, VXL_JSON_MAX_DEPTH);
        stored = vxlJsonBinary_encode(*json->doc.root);
    } else {
        const VxlInstance *instance = vxlHandle_as<VxlInstance>(*value);
        if (!instance)
            return vxlError_set(error, VXL_ERR_UNKNOWN_INSTANCE);
        const VXLType *pinned = vxlHandle_as<VXLType>(type);
        // Compared by definition rather than by pointer, as the instance may hold another copy of
        // the same type.
        if (!vxlTypeDef_same(*pinned->def, *instance->def))
            return vxlError_set(error, VXL_ERR_OTHER_INSTANCE_TYPE,
                                instance->def->fullName().c_str(), pinned->def->fullName().c_str());
        const int16_t *flag = objectIndicator(indicator);
        // Either source can make the object null: the indicator passed with the call or the one
        // inside the instance.
        if ((null = (flag && flag[0] == -1) || instance->indicator[0] == -1))
            return VXL_SUCCESS;
        if (vxlObjectStore_write(error, *instance, stored) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    bytes.assign(stored.begin(), stored.end());
    return VXL_SUCCESS;
}

int vxlQueuePayload_deliver(VXLError *error, VXLEnv *env, const std::string &payload,
                            const VXLType *type, const std::vector<uint8_t> &bytes, bool null,
                            void **value, void **indicator)
{
    if (isRaw(payload)) {
        // Bytes are stored for a null message too; the caller tells it from an empty one by the
        // indicator alone.
        if (vxlQueue_storeRaw(env, error, bytes, reinterpret_cast<VXLRaw **>(value)) !=
            VXL_SUCCESS)
            return VXL_ERROR;
        if (indicator && *indicator)
            *static_cast<int16_t *>(*indicator) = null ? -1 : 0;
        return VXL_SUCCESS;
    }
    if (isJson(payload)) {
        VXLJson *json = *value ? vxlHandle_as<VXLJson>(*value) : nullptr;
        if (!json)
            return vxlError_set(error, VXL_ERR_JSON_NODE,
                                "a JSON payload is dequeued into a JSON descriptor");
        // Decoding goes into a local tree that is moved over on success, so a damaged value leaves
        // the caller's document as it was. A null message leaves the tree empty, which matches how
        // an enqueue recognises null.
        VxlJsonTree root;
        if (!null) {
            VxlErrorRecord record;
            if (vxlJsonBinary_decode(record, bytes.data(), bytes.size(), root) != VXL_SUCCESS)
                return vxlJson_report(error, record);
        }
        json->doc.root = std::move(root);
        if (indicator && *indicator)
            *static_cast<int16_t *>(*indicator) = null ? -1 : 0;
        return VXL_SUCCESS;
    }
    const VXLType *pinned = vxlHandle_as<VXLType>(type);
    VxlInstance *instance = nullptr;
    if (*value) {
        if (!(instance = vxlHandle_as<VxlInstance>(*value)))
            return vxlError_set(error, VXL_ERR_UNKNOWN_INSTANCE);
        if (!vxlTypeDef_same(*instance->def, *pinned->def))
            return vxlError_set(error, VXL_ERR_OTHER_INSTANCE_TYPE,
                                instance->def->fullName().c_str(), pinned->def->fullName().c_str());
    } else {
        if (vxlInstance_create(env, error, pinned->def, nullptr, instance) != VXL_SUCCESS)
            return VXL_ERROR;
        *value = instance;
        // The caller gets the new instance's own indicator array, not a copy, so it lasts no
        // longer than the instance. Both pointers are set before the payload is read, so the
        // caller holds the instance even if that read fails.
        if (indicator)
            *indicator = instance->indicator.data();
    }
    // A null object only has its top flag set; the attributes of a reused instance keep their
    // earlier contents.
    if (null) {
        instance->indicator[0] = -1;
    } else if (vxlObjectStore_read(error,
                                   std::string_view(reinterpret_cast<const char *>(bytes.data()),
                                                    bytes.size()),
                                   *instance) != VXL_SUCCESS) {
        return VXL_ERROR;
    }
    int16_t *flag = indicator ? static_cast<int16_t *>(*indicator) : nullptr;
    // Skipped when the caller's indicator already is the instance's array. Otherwise just the flag
    // of the whole object is copied, not those of its attributes.
    if (flag && flag != instance->indicator.data())
        flag[0] = instance->indicator[0];
    return VXL_SUCCESS;
}

int vxlQueuePayload_typeUser(VxlCall &call, VxlWork &work, const std::string &fullName,
                             std::string &queue)
{
    queue.clear();
    {
        // Preparing a query on a missing table is an error in SQLite, so the table is looked for
        // first. A database without it has no queues, which returns success with an empty name.
        VxlStatement table(call, work,
                           "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'VXL$QUEUE'");
        bool there = table.row();
        if (table.status() != VXL_SUCCESS || !there)
            return table.status();
    }
    // One match is enough to show that the type is in use; without an ordering it may be any of
    // them.
    VxlStatement users(call, work, "SELECT NAME FROM main.\"VXL$QUEUE\" WHERE PAYLOAD = ?1 LIMIT 1");
    users.bind(1, fullName);
    if (users.row())
        queue = users.text(0);
    return users.status();
}
