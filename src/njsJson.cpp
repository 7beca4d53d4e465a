// njsJson.cpp - JavaScript values to JSON node trees and back.
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "njsJson.h"

namespace {

// Objects and arrays nest at most this deep: a value that refers to
// itself would otherwise be followed without end.
const unsigned njsJsonMaxDepth = 1000;

// One conversion: the tree's arrays and the UTF-8 copies of its strings,
// freed with the conversion once the tree is stored.
class njsJsonBuilder {
public:
    njsJsonBuilder(njsAsyncCall *call, napi_env env) : call_(call), env_(env) {}

    // Fills node and recurses through convertArray and convertObject. From then on node points at
    // storage, which must outlive it; for a nested value that is the slot with the same index in
    // the parent's value vector. depth is 0 for the top value and grows by one per container.
    // After false the tree is only partly filled.
    bool convert(napi_value value, zelJsonNode *node, zelDataValue *storage,
            unsigned depth);

private:
    // Copies a JavaScript string into texts_ and points bytes at the copy. The first call asks for
    // the size in UTF-8 bytes, not characters: "é" gives length 2 and a buffer of 3, whose last
    // byte takes the terminator. bytes->length leaves the terminator out.
    bool copyText(napi_value value, zelBytes *bytes)
    {
        size_t length;
        NJS_CHECK_NAPI(env_, napi_get_value_string_utf8(env_, value, nullptr,
                0, &length))
        std::string &text = texts_.emplace_back(length + 1, '\0');
        NJS_CHECK_NAPI(env_, napi_get_value_string_utf8(env_, value,
                text.data(), length + 1, &length))
        bytes->ptr = text.data();
        bytes->length = (uint32_t) length;
        bytes->encoding = "UTF-8";
        return true;
    }

    bool convertArray(napi_value value, zelJsonNode *node, unsigned depth);
    bool convertObject(napi_value value, zelJsonNode *node, unsigned depth);

    njsAsyncCall *call_;
    napi_env env_;
    // Deques, because appending at the end does not move the elements already there. Nodes hold
    // raw pointers into these strings and vectors while nested values add more; a reallocating
    // std::vector would move the strings, and a short string can carry its characters inside
    // itself.
    std::deque<std::string> texts_;
    std::deque<std::vector<zelJsonNode>> nodes_;
    std::deque<std::vector<zelDataValue>> values_;
    std::deque<std::vector<char *>> names_;
    std::deque<std::vector<uint32_t>> nameLengths_;
};

// Both vectors get their full size before the first element is converted, since the node points
// into them and a later resize would leave it dangling. For [1, [2]] the outer call makes two
// slots, and converting slot 1 appends one-slot vectors without disturbing the outer ones. An
// empty array gives a node with 0 elements.
bool njsJsonBuilder::convertArray(napi_value value, zelJsonNode *node,
        unsigned depth)
{
    uint32_t length;
    napi_value element;

    NJS_CHECK_NAPI(env_, napi_get_array_length(env_, value, &length))
    std::vector<zelJsonNode> &nodes = nodes_.emplace_back(length);
    std::vector<zelDataValue> &values = values_.emplace_back(length);
    node->dbType = ZEL_DB_TYPE_JSON_ARRAY;
    node->nativeType = ZEL_NATIVE_JSON_ARRAY;
    node->value->asJsonArray = { length, nodes.data(), values.data() };
    for (uint32_t i = 0; i < length; i++) {
        NJS_CHECK_NAPI(env_, napi_get_element(env_, value, i, &element))
        if (!convert(element, &nodes[i], &values[i], depth + 1))
            return false;
    }
    return true;
}

bool njsJsonBuilder::convertObject(napi_value value, zelJsonNode *node,
        unsigned depth)
{
    napi_value keys, key, field;
    uint32_t count;

    // Integer keys are requested as strings because copyText reads only strings: { 7: 'x' } yields
    // the name "7". Inherited, non-enumerable and symbol properties are left out.
    NJS_CHECK_NAPI(env_, napi_get_all_property_names(env_, value,
            napi_key_own_only,
            (napi_key_filter) (napi_key_enumerable | napi_key_skip_symbols),
            napi_key_numbers_to_strings, &keys))
    NJS_CHECK_NAPI(env_, napi_get_array_length(env_, keys, &count))
    std::vector<zelJsonNode> &nodes = nodes_.emplace_back(count);
    std::vector<zelDataValue> &values = values_.emplace_back(count);
    std::vector<char *> &names = names_.emplace_back(count);
    std::vector<uint32_t> &nameLengths = nameLengths_.emplace_back(count);
    node->dbType = ZEL_DB_TYPE_JSON_OBJECT;
    node->nativeType = ZEL_NATIVE_JSON_OBJECT;
    node->value->asJsonObject = { count, names.data(), nameLengths.data(),
            nodes.data(), values.data() };
    for (uint32_t i = 0; i < count; i++) {
        zelBytes name = {};
        NJS_CHECK_NAPI(env_, napi_get_element(env_, keys, i, &key))
        if (!copyText(key, &name))
            return false;
        // The pointer aims into texts_, so the name lives as long as the builder. Index i ties
        // together a name, its length, its node and its value.
        names[i] = name.ptr;
        nameLengths[i] = name.length;
        NJS_CHECK_NAPI(env_, napi_get_property(env_, value, key, &field))
        if (!convert(field, &nodes[i], &values[i], depth + 1))
            return false;
    }
    return true;
}

bool njsJsonBuilder::convert(napi_value value, zelJsonNode *node,
        zelDataValue *storage, unsigned depth)
{
    napi_valuetype valueType;
    bool flag;

    // The node starts as null, so undefined and null need nothing more. An undefined property is
    // thus kept as a null field, where JSON.stringify would drop it.
    node->value = storage;
    node->dbType = ZEL_DB_TYPE_NONE;
    node->nativeType = ZEL_NATIVE_NULL;
    NJS_CHECK_NAPI(env_, napi_typeof(env_, value, &valueType))
    switch (valueType) {
        case napi_undefined:
        case napi_null:
            return true;
        case napi_boolean:
            NJS_CHECK_NAPI(env_, napi_get_value_bool(env_, value, &flag))
            node->dbType = ZEL_DB_TYPE_BOOLEAN;
            node->nativeType = ZEL_NATIVE_BOOLEAN;
            storage->asBoolean = flag;
            return true;
        case napi_string:
            node->dbType = ZEL_DB_TYPE_VARCHAR;
            node->nativeType = ZEL_NATIVE_BYTES;
            return copyText(value, &storage->asBytes);
        case napi_number:
            node->dbType = ZEL_DB_TYPE_NUMBER;
            node->nativeType = ZEL_NATIVE_DOUBLE;
            NJS_CHECK_NAPI(env_, napi_get_value_double(env_, value,
                    &storage->asDouble))
            return true;
        case napi_object:
            break;
        default:
            return njsAsyncCall_setError(call_, errConvertToJsonValue);
    }
    // Scalars have already returned: with the top at depth 0, an object is accepted at depths 0 to
    // 999 and refused at 1000, while a number there still passes. The special kinds of object
    // below must be recognised before convertObject, which sees just their own enumerable
    // properties.
    if (depth >= njsJsonMaxDepth)
        return njsAsyncCall_setError(call_, errConvertToJsonValue);
    NJS_CHECK_NAPI(env_, napi_is_array(env_, value, &flag))
    if (flag)
        return convertArray(value, node, depth);
    if (!njsUtils_isDate(env_, call_, value, &flag))
        return false;
    if (flag) {
        // A Date coerces to its milliseconds since the Unix epoch: one second past it is stored as
        // 1000.
        NJS_CHECK_NAPI(env_, napi_coerce_to_number(env_, value, &value))
        node->dbType = ZEL_DB_TYPE_TIMESTAMP;
        node->nativeType = ZEL_NATIVE_DOUBLE;
        NJS_CHECK_NAPI(env_, napi_get_value_double(env_, value,
                &storage->asDouble))
        return true;
    }
    NJS_CHECK_NAPI(env_, napi_is_buffer(env_, value, &flag))
    if (flag) {
        void *data;
        size_t length;
        NJS_CHECK_NAPI(env_, napi_get_buffer_info(env_, value, &data,
                &length))
        node->dbType = ZEL_DB_TYPE_RAW;
        node->nativeType = ZEL_NATIVE_BYTES;
        // Points at the Buffer's own memory without a copy, so the tree must be used while that
        // memory is alive and unchanged.
        storage->asBytes = { static_cast<char *>(data), (uint32_t) length,
                nullptr };
        return true;
    }
    // A database object's attributes are accessors of its class: as a
    // plain object it would become an empty document.
    if (call_->jsBaseDbObjectConstructor) {
        NJS_CHECK_NAPI(env_, napi_instanceof(env_, value,
                call_->jsBaseDbObjectConstructor, &flag))
        if (flag)
            return njsAsyncCall_setError(call_, errConvertToJsonValue);
    }
    return convertObject(value, node, depth);
}

bool njsJson_nodeToValue(njsAsyncCall *call, napi_env env,
        const zelJsonNode *node, napi_value *result)
{
    const zelDataValue *value = node->value;
    napi_value element;
    void *copy;

    // Tested before dbType: a node marked null becomes null whatever its dbType, and its value is
    // not read.
    if (node->nativeType == ZEL_NATIVE_NULL)
        return njsUtils_createNull(env, result);
    switch (node->dbType) {
        case ZEL_DB_TYPE_VARCHAR:
            return njsUtils_createString(env, value->asBytes.ptr,
                    value->asBytes.length, result);
        case ZEL_DB_TYPE_RAW:
            // The Buffer gets its own copy of the bytes and does not depend on the node's memory
            // afterwards.
            NJS_CHECK_NAPI(env, napi_create_buffer_copy(env,
                    value->asBytes.length, value->asBytes.ptr, &copy, result))
            return true;
        case ZEL_DB_TYPE_NUMBER:
            NJS_CHECK_NAPI(env, napi_create_double(env, value->asDouble,
                    result))
            return true;
        case ZEL_DB_TYPE_DATE:
        case ZEL_DB_TYPE_TIMESTAMP:
            return njsUtils_createDate(env, call, value->asDouble, result);
        case ZEL_DB_TYPE_BOOLEAN:
            return njsUtils_createBool(env, value->asBoolean != 0, result);
        case ZEL_DB_TYPE_JSON_OBJECT: {
            const zelJsonObject *object = &value->asJsonObject;
            napi_value name;
            NJS_CHECK_NAPI(env, napi_create_object(env, result))
            for (uint32_t i = 0; i < object->numFields; i++) {
                // Names are taken by their length, not up to a terminator. If a name occurs twice,
                // the later assignment replaces the earlier value.
                NJS_CHECK_NAPI(env, napi_create_string_utf8(env,
                        object->fieldNames[i], object->fieldNameLengths[i],
                        &name))
                if (!njsJson_nodeToValue(call, env, &object->fields[i],
                        &element))
                    return false;
                NJS_CHECK_NAPI(env, napi_set_property(env, *result, name,
                        element))
            }
            return true;
        }
        case ZEL_DB_TYPE_JSON_ARRAY: {
            const zelJsonArray *array = &value->asJsonArray;
            NJS_CHECK_NAPI(env, napi_create_array_with_length(env,
                    array->numElements, result))
            for (uint32_t i = 0; i < array->numElements; i++) {
                if (!njsJson_nodeToValue(call, env, &array->elements[i],
                        &element))
                    return false;
                NJS_CHECK_NAPI(env, napi_set_element(env, *result, i,
                        element))
            }
            return true;
        }
    }
    // The cases above all return, so only a dbType without a case gets here; the error carries its
    // number.
    return njsError_throw(env, errUnsupportedDataTypeInJson,
            (unsigned) node->dbType);
}

} // namespace

bool njsJson_storeValue(njsAsyncCall *call, napi_env env, napi_value value,
        int (*store)(void *target, zelJsonNode *topNode), void *target)
{
    // The builder's containers throw when memory runs out. The exception is turned into an error
    // on the call here, since a C++ exception must not travel up through the Node-API frames.
    try {
        njsJsonBuilder builder(call, env);
        zelJsonNode top;
        zelDataValue topValue;
        if (!builder.convert(value, &top, &topValue, 0))
            return false;
        if (store(target, &top) < 0)
            return njsAsyncCall_setErrorDriver(call);
        return true;
    } catch (const std::bad_alloc &) {
        return njsAsyncCall_setError(call, errInsufficientMemory);
    }
}

bool njsJson_fromValue(njsAsyncCall *call, napi_env env, napi_value value,
        zelJson *json)
{
    // The lambda captures nothing, so it converts to the plain function pointer that store is;
    // json travels through target instead.
    return njsJson_storeValue(call, env, value,
            [](void *target, zelJsonNode *topNode) {
                return zelJson_setValue(static_cast<zelJson *>(target),
                        topNode);
            }, json);
}

bool njsJson_toValue(njsAsyncCall *call, napi_env env, zelJson *json,
        napi_value *result)
{
    zelJsonNode *top;

    // A failure is thrown into JavaScript at once, whereas njsJson_storeValue records its driver
    // error on the call.
    if (zelJson_getValue(json, &top) < 0)
        return njsError_throwDriver(env, call->varentaDb);
    return njsJson_nodeToValue(call, env, top, result);
}
