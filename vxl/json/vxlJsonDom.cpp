// vxlJsonDom.cpp - JSON descriptors and the operations of their documents:
// reading a tree node by node and building one.
#include "vxlJson.h"

#include "vxlDateTime.h"
#include "vxlInterval.h"
#include "vxlNumber.h"

#include <cstring>
#include <new>

namespace {

// Implements the operation table through which callers read and build the JSON tree of a
// descriptor, along with the descriptor's attribute and handle kind. VXLJsonDomDocGet hands out
// the document, whose ops member leads to the functions here. New nodes start unattached and
// belong to the caller; setRoot, putField and appendElement move them into a tree, which then owns
// and frees them. The attached flag records that change of ownership, and both checkFree and
// freeNode depend on it. Reading returns pointers into the tree, not copies.
VxlJsonDoc *docOf(VXLJsonDomDoc *doc)
{
    return static_cast<VxlJsonDoc *>(doc);
}

// Gives 0 for a null node, so a caller can pass on a missing root without testing it first.
int nodeKind(VXLJsonDomDoc *, const VXLJsonNode *node)
{
    return node ? node->node : 0;
}

// Null when the document has no tree yet, as in a mutable descriptor before setRoot.
VXLJsonNode *root(VXLJsonDomDoc *doc)
{
    return docOf(doc)->root.get();
}

// Null and nodes of another kind count as having no fields; fields() relies on this to refuse them
// before it touches the vector.
uint32_t fieldCount(VXLJsonDomDoc *, const VXLJsonNode *object)
{
    return object && object->node == VXL_JSON_NODE_OBJECT
               ? static_cast<uint32_t>(object->fields.size()) : 0;
}

uint32_t elementCount(VXLJsonDomDoc *, const VXLJsonNode *array)
{
    return array && array->node == VXL_JSON_NODE_ARRAY
               ? static_cast<uint32_t>(array->elements.size()) : 0;
}

// The number of entries from `start` a batch of at most `count` takes.
uint32_t batchSize(size_t total, uint32_t start, uint32_t count)
{
    // Must precede the subtraction, which would wrap for a start beyond the end.
    if (start >= total)
        return 0;
    size_t left = total - start;
    // A batch never exceeds VXL_JSON_BATCH, whatever count asks for, so callers go on from start
    // plus the returned number until they get 0. With 10 entries, start 8 and count 5, two are
    // left and 2 is returned.
    size_t most = count < VXL_JSON_BATCH ? count : VXL_JSON_BATCH;
    return static_cast<uint32_t>(left < most ? left : most);
}

// Fills out with names and nodes that still belong to the tree. A later putField on the same
// object may move its field strings, after which name pointers taken here can be stale.
uint32_t fields(VXLJsonDomDoc *doc, const VXLJsonNode *object, uint32_t start, uint32_t count,
                VXLJsonField *out)
{
    if (!out || fieldCount(doc, object) == 0)
        return 0;
    uint32_t n = batchSize(object->fields.size(), start, count);
    for (uint32_t i = 0; i < n; i++) {
        const auto &field = object->fields[start + i];
        out[i] = {field.first.data(), static_cast<uint32_t>(field.first.size()),
                  field.second.get()};
    }
    return n;
}

// The pointers lead to nodes allocated one by one, so they stay valid when appendElement makes the
// array grow.
uint32_t elements(VXLJsonDomDoc *doc, const VXLJsonNode *array, uint32_t start, uint32_t count,
                  VXLJsonNode **out)
{
    if (!out || elementCount(doc, array) == 0)
        return 0;
    uint32_t n = batchSize(array->elements.size(), start, count);
    for (uint32_t i = 0; i < n; i++)
        out[i] = array->elements[start + i].get();
    return n;
}

// A node the caller may hand over: made by new..., not yet placed.
int checkFree(VXLJsonNode *node, VXLError *error)
{
    if (!node)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "node");
    // Placing a node twice would give it two owners, and both would delete it.
    if (node->attached)
        return vxlError_set(error, VXL_ERR_JSON_NODE, "the node already has a place in a document");
    return VXL_SUCCESS;
}

// On success the document owns node; on failure the caller still does and must free it.
int setRoot(VXLJsonDomDoc *doc, VXLJsonNode *node, VXLError *error)
{
    VxlJsonDoc *self = docOf(doc);
    if (!self->mutableDoc)
        return vxlError_set(error, VXL_ERR_JSON_READ_ONLY);
    if (checkFree(node, error) != VXL_SUCCESS)
        return VXL_ERROR;
    node->attached = true;
    // Deletes the previous tree, so node pointers taken from it are no longer valid.
    self->root.reset(node);
    return VXL_SUCCESS;
}

// Appends without looking for the name, so putting the same name twice leaves two fields.
// Ownership of value passes to the object only on success.
int putField(VXLJsonDomDoc *, VXLJsonNode *object, const char *name, uint16_t nameLength,
             VXLJsonNode *value, VXLError *error)
{
    return vxlGuard(error, [&] {
        if (!object || object->node != VXL_JSON_NODE_OBJECT)
            return vxlError_set(error, VXL_ERR_JSON_NODE, "fields are put into objects only");
        if (!name && nameLength)
            return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "name");
        if (checkFree(value, error) != VXL_SUCCESS)
            return VXL_ERROR;
        // The slot is made while it is still empty. If this allocation fails, value is not yet
        // attached and remains the caller's to free; the steps after it cannot throw.
        object->fields.emplace_back(std::string(name ? name : "", nameLength), nullptr);
        value->attached = true;
        object->fields.back().second.reset(value);
        return VXL_SUCCESS;
    });
}

int appendElement(VXLJsonDomDoc *, VXLJsonNode *array, VXLJsonNode *value, VXLError *error)
{
    return vxlGuard(error, [&] {
        if (!array || array->node != VXL_JSON_NODE_ARRAY)
            return vxlError_set(error, VXL_ERR_JSON_NODE, "elements are appended to arrays only");
        if (checkFree(value, error) != VXL_SUCCESS)
            return VXL_ERROR;
        // Grows the array before taking ownership, for the same reason as in putField.
        array->elements.emplace_back(nullptr);
        value->attached = true;
        array->elements.back().reset(value);
        return VXL_SUCCESS;
    });
}

// A new node, or none with ZKV-21500.
VXLJsonNode *newNode(uint8_t node, uint8_t scalar, VXLError *error)
{
    VXLJsonNode *made = new (std::nothrow) VXLJsonNode;
    if (!made) {
        vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    made->node = node;
    made->scalar = scalar;
    return made;
}

// A new object or array with room for `count` entries.
VXLJsonNode *newContainer(uint8_t kind, uint32_t count, VXLError *error)
{
    VXLJsonNode *made = newNode(kind, 0, error);
    if (made && vxlGuard(error, [&] {
            if (kind == VXL_JSON_NODE_OBJECT)
                made->fields.reserve(count);
            else
                made->elements.reserve(count);
            return VXL_SUCCESS;
        }) != VXL_SUCCESS) {
        // The reservation failed, so the new node is freed here and the caller gets only null and
        // the error.
        delete made;
        return nullptr;
    }
    return made;
}

VXLJsonNode *newObject(VXLJsonDomDoc *, uint32_t fieldCount, VXLError *error)
{
    return newContainer(VXL_JSON_NODE_OBJECT, fieldCount, error);
}

VXLJsonNode *newArray(VXLJsonDomDoc *, uint32_t elementCount, VXLError *error)
{
    return newContainer(VXL_JSON_NODE_ARRAY, elementCount, error);
}

// Fills a scalar from a build kind's value.
int fillScalar(VXLJsonNode &node, uint32_t kind, const void *value, uint32_t length,
               VXLError *error)
{
    // Reports the kind and length as the caller gave them, so each case can reject its input the
    // same way.
    auto invalid = [&] { return vxlError_set(error, VXL_ERR_JSON_KIND, kind, length); };
    switch (kind) {
    case VXL_JSON_NULL:
    case VXL_JSON_FALSE:
    case VXL_JSON_TRUE:
        node.scalar = static_cast<uint8_t>(kind);
        return VXL_SUCCESS;
    case VXL_JSON_STRING:
    case VXL_JSON_BINARY:
        // A null value with length 0 is accepted and gives an empty string or binary.
        if (!value && length)
            return invalid();
        node.scalar = static_cast<uint8_t>(kind);
        node.bytes.assign(static_cast<const char *>(value ? value : ""), length);
        return VXL_SUCCESS;
    case VXL_JSON_FLOAT:
        if (!value || length != sizeof(float))
            return invalid();
        node.scalar = VXL_JSON_FLOAT;
        std::memcpy(&node.real4, value, sizeof(float));
        return VXL_SUCCESS;
    case VXL_JSON_DOUBLE:
        if (!value || length != sizeof(double))
            return invalid();
        node.scalar = VXL_JSON_DOUBLE;
        std::memcpy(&node.real8, value, sizeof(double));
        return VXL_SUCCESS;
    case VXL_JSON_BUILD_NUMBER: {
        // A number may be shorter than VXL_NUMBER_SIZE. It is copied into a zeroed buffer, decoded
        // only to check it, and then kept at full size.
        if (!value || length == 0 || length > VXL_NUMBER_SIZE)
            return invalid();
        uint8_t bytes[VXL_NUMBER_SIZE] = {};
        std::memcpy(bytes, value, length);
        VxlDecimal decimal;
        if (vxlDecimal_decode(bytes, &decimal) != VxlNumberStatus::ok)
            return invalid();
        node.scalar = VXL_JSON_NUMBER;
        node.bytes.assign(reinterpret_cast<const char *>(bytes), VXL_NUMBER_SIZE);
        return VXL_SUCCESS;
    }
    case VXL_JSON_BUILD_DATE:
        if (!value || length != sizeof(VXLDate))
            return invalid();
        node.scalar = VXL_JSON_DATE;
        std::memcpy(&node.time.date, value, sizeof(VXLDate));
        // A date is held in the same structure as a timestamp, with no fractional second.
        node.time.fsecond = 0;
        return VXL_SUCCESS;
    case VXL_JSON_BUILD_TIMESTAMP: {
        // value is a date-time descriptor here, not raw bytes, and length is used only in the
        // error message.
        const VXLDateTime *stamp = vxlDateTime_find(value);
        if (!stamp)
            return invalid();
        int64_t wall = stamp->seconds;
        // For types other than the plain timestamp, seconds is moved by the offset to give local
        // clock time: an offset of 120 minutes adds 7200, so 10:00 becomes 12:00. The node keeps
        // the resulting fields but not the offset.
        if (stamp->kind->type != VXL_DTYPE_TIMESTAMP)
            wall += int64_t{stamp->offsetMinutes} * 60;
        VxlDateTimeFields f = vxlCivil_fieldsFromSeconds(wall, stamp->nanoseconds);
        node.scalar = VXL_JSON_TIMESTAMP;
        node.time.date = {static_cast<int16_t>(f.year), static_cast<uint8_t>(f.month),
                          static_cast<uint8_t>(f.day), static_cast<uint8_t>(f.hour),
                          static_cast<uint8_t>(f.minute), static_cast<uint8_t>(f.second)};
        node.time.fsecond = f.fsecond;
        return VXL_SUCCESS;
    }
    case VXL_JSON_BUILD_INTERVAL: {
        // The handle's type decides between the two interval forms; a value that is neither is
        // invalid.
        if (const VxlHandle *ym = vxlHandle_check(value, VXL_DTYPE_INTERVAL_YM)) {
            int64_t months = static_cast<const VXLInterval *>(ym)->months;
            node.scalar = VXL_JSON_INTERVAL_YM;
            // Division truncates toward zero, so both parts carry the same sign: -14 months become
            // -1 year and -2 months.
            node.yearMonth = {static_cast<int32_t>(months / 12), static_cast<int32_t>(months % 12)};
            return VXL_SUCCESS;
        }
        if (const VxlHandle *ds = vxlHandle_check(value, VXL_DTYPE_INTERVAL_DS)) {
            const VXLInterval *interval = static_cast<const VXLInterval *>(ds);
            VXLJsonIntervalDS &d = node.daySecond;
            vxlInterval_toDaySecond(interval->seconds, interval->nanoseconds, &d.days, &d.hours,
                                    &d.minutes, &d.seconds, &d.fseconds);
            node.scalar = VXL_JSON_INTERVAL_DS;
            return VXL_SUCCESS;
        }
        return invalid();
    }
    default:
        return invalid();
    }
}

// Makes a null scalar first and then fills it. When filling fails the node is deleted, so a
// half-filled one never reaches the caller.
VXLJsonNode *newScalar(VXLJsonDomDoc *, uint32_t kind, const void *value, uint32_t length,
                       VXLError *error)
{
    VXLJsonNode *made = newNode(VXL_JSON_NODE_SCALAR, VXL_JSON_NULL, error);
    if (made && vxlGuard(error, [&] { return fillScalar(*made, kind, value, length, error); }) !=
                    VXL_SUCCESS) {
        delete made;
        return nullptr;
    }
    return made;
}

// Ignores a node that has a place in a tree, since its owner frees it. Freeing an unattached
// container also frees everything put into it.
void freeNode(VXLJsonDomDoc *, VXLJsonNode *node)
{
    if (node && !node->attached)
        delete node;
}

// value points into the node and lasts only as long as the node does. Null, true and false are
// told by kind alone, with a null value and length 0.
int readScalar(VXLJsonDomDoc *, const VXLJsonNode *node, uint32_t *kind, const void **value,
               uint32_t *length, VXLError *error)
{
    if (!node || !kind || !value || !length)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, !node ? "node" : "kind, value or length");
    // The outputs are written only after this test, so a failed call leaves them as they were.
    if (node->node != VXL_JSON_NODE_SCALAR)
        return vxlError_set(error, VXL_ERR_JSON_NODE, "only scalars are read as values");
    *kind = node->scalar;
    *value = nullptr;
    *length = 0;
    auto give = [&](const void *p, size_t size) {
        *value = p;
        *length = static_cast<uint32_t>(size);
    };
    switch (node->scalar) {
    case VXL_JSON_STRING:
    case VXL_JSON_BINARY:
    case VXL_JSON_NUMBER:
        give(node->bytes.data(), node->bytes.size());
        break;
    case VXL_JSON_FLOAT: give(&node->real4, sizeof node->real4); break;
    case VXL_JSON_DOUBLE: give(&node->real8, sizeof node->real8); break;
    case VXL_JSON_DATE:
    // Dates are given as the whole date and time structure too, so length is the same for both
    // kinds.
    case VXL_JSON_TIMESTAMP: give(&node->time, sizeof node->time); break;
    case VXL_JSON_INTERVAL_YM: give(&node->yearMonth, sizeof node->yearMonth); break;
    case VXL_JSON_INTERVAL_DS: give(&node->daySecond, sizeof node->daySecond); break;
    default: break;
    }
    return VXL_SUCCESS;
}

// One constant table shared by all descriptors; the state of a document is in the document passed
// to each call.
const VXLJsonDomOps domOps = [] {
    VXLJsonDomOps ops{};
    ops.nodeKind = nodeKind;
    ops.root = root;
    ops.fieldCount = fieldCount;
    ops.fields = fields;
    ops.elementCount = elementCount;
    ops.elements = elements;
    ops.setRoot = setRoot;
    ops.putField = putField;
    ops.appendElement = appendElement;
    ops.newObject = newObject;
    ops.newArray = newArray;
    ops.newScalar = newScalar;
    ops.freeNode = freeNode;
    ops.readScalar = readScalar;
    return ops;
}();

int jsonAttrGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
                VXLError *error)
{
    const VXLJson *json = static_cast<const VXLJson *>(handle);
    if (attribute != VXL_ATTR_JSON_DOM_MUTABLE)
        return vxlAttr_invalid(handle, attribute, error);
    return vxlAttr_getScalar<uint8_t>(json->doc.mutableDoc ? 1 : 0, value, valueLength);
}

int jsonAttrSet(VxlHandle *handle, uint32_t attribute, const void *value, uint32_t valueLength,
                VXLError *error)
{
    VXLJson *json = static_cast<VXLJson *>(handle);
    if (attribute != VXL_ATTR_JSON_DOM_MUTABLE)
        return vxlAttr_invalid(handle, attribute, error);
    uint8_t flag = 0;
    // The flag is applied only after the value has been accepted, so a failed set keeps the
    // earlier mode.
    if (vxlAttr_setScalar(handle, attribute, flag, value, valueLength, error) != VXL_SUCCESS)
        return VXL_ERROR;
    // Changes only the permission; the tree itself stays as it is.
    json->doc.mutableDoc = flag != 0;
    return VXL_SUCCESS;
}

const VxlKind jsonKind = vxlKindOf<VXLJson>(true, "JSON", jsonAttrGet, jsonAttrSet);
// Must follow jsonKind: objects in one source file are initialized in order, and this one uses the
// kind.
const VxlKindRegistration registration(jsonKind);

} // namespace

VXLJson::VXLJson()
{
    doc.ops = &domOps;
}

// Throws std::bad_alloc instead of returning null, unlike newNode, so callers need a handler
// around it. The node is unattached until the caller places it.
VxlJsonTree vxlJson_scalar(uint8_t kind)
{
    VxlJsonTree node(new VXLJsonNode);
    node->scalar = kind;
    return node;
}

int VXLJsonDomDocGet(VXLSvcCtx *, VXLJson *json, VXLJsonDomDoc **doc, VXLError *error,
                     uint32_t mode)
{
    // The error handle is checked first, because the failures below are reported on it; without a
    // valid one only the return code tells.
    if (!vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    VXLJson *self = vxlHandle_as<VXLJson>(json);
    if (!self)
        return VXL_INVALID_HANDLE;
    if (!doc)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "doc");
    if (mode != 0)
        return vxlError_set(error, VXL_ERR_INVALID_MODE, mode);
    // a mutable descriptor always has a document to build in
    *doc = self->doc.root || self->doc.mutableDoc ? &self->doc : nullptr;
    // A read-only descriptor without a tree also succeeds, with *doc set to null, so callers must
    // test the pointer as well as the code.
    return VXL_SUCCESS;
}

// Returns VXL_ERROR even when error is not a valid handle, so callers can return the result
// directly.
int vxlJson_report(VXLError *error, const VxlErrorRecord &record)
{
    if (VXLError *self = vxlHandle_as<VXLError>(error))
        self->errors = record;
    return VXL_ERROR;
}
