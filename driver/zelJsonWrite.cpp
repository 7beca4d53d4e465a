// zelJsonWrite.cpp - a tree of nodes in the driver's value forms as the
// content of a client library JSON document.
#include "zelConn.h"
#include "zelConvert.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelJson.h"
#include "zelVxl.h"

#include <cmath>

namespace {

// Whether a double is finite but beyond what the library's numbers hold:
// magnitudes from 1e126, below 1e-130 (which numbers round to 0 or 1e-130)
// and negative zero.
bool zelJson_keepsDouble(double value)
{
    double magnitude = std::fabs(value);
    // Tested before the range, because infinity would otherwise pass as a magnitude above 1e126.
    // Infinities and NaN thus go on to the number conversion.
    if (!std::isfinite(value))
        return false;
    // Zero needs its own test, as it is also below 1e-130. Plain 0 becomes a number, while -0.0
    // compares equal to 0 but has its sign bit set and stays a double.
    if (magnitude == 0)
        return std::signbit(value);
    // The bounds are uneven: 1e126 stays a double and 1e125 does not, while 1e-130 becomes a
    // number and 5e-131 stays a double.
    return magnitude >= 1e126 || magnitude < 1e-130;
}

// what every conversion into one document needs
struct zelJsonWriter {
    zelJson *json;
    VXLJsonDomDoc *doc;
    zelErrorContext *error;
};

// Declared ahead because zelJson_writeContainer calls it for each child. On success the new node
// in made belongs to the caller, who must place it in the document or free it.
int zelJson_writeNode(zelJsonWriter &writer, const zelJsonNode *node,
        VXLJsonNode **made);

// A node made by the document, or the library's error.
int zelJson_checkMade(zelJsonWriter &writer, VXLJsonNode *made,
        VXLJsonNode **out, const char *action)
{
    // The calls that make nodes return a pointer and no status, so a null result is reported as
    // VXL_ERROR, with the details taken from the error handle they were given.
    if (!made)
        return zelError_check(writer.error, VXL_ERROR, writer.json->conn,
                action);
    *out = made;
    return 0;
}

// The kind decides how value and length are used: plain data comes with its size in bytes,
// descriptors with length 0, and null and booleans with no value at all.
int zelJson_newScalar(zelJsonWriter &writer, uint32_t kind, const void *value,
        uint32_t length, VXLJsonNode **made)
{
    return zelJson_checkMade(writer, writer.doc->ops->newScalar(writer.doc,
            kind, value, length, writer.error->handle), made,
            "create JSON scalar");
}

// A descriptor the handle keeps for writing, made on first need.
template <typename T>
int zelJson_ensureDescriptor(zelJson *json, T **descriptor, uint32_t type,
        const char *action, zelErrorContext *error)
{
    // The handle keeps one descriptor of each type, so a tree with a thousand timestamps allocates
    // one. zelJson_free releases it.
    if (*descriptor)
        return 0;
    void *made;
    // The field is set only after success, so a failed allocation leaves it null and a later write
    // tries again.
    if (zelVxl_descriptorAlloc(json->header.env->handle, &made, type, action,
            error) < 0)
        return -1;
    *descriptor = static_cast<T *>(made);
    return 0;
}

// Accepts four native forms for a NUMBER node: double, signed or unsigned 64-bit integer, and
// decimal text. Except for the doubles picked out by zelJson_keepsDouble, each is first turned
// into a library number.
int zelJson_writeNumber(zelJsonWriter &writer, const zelJsonNode *node,
        VXLJsonNode **made)
{
    VXLNumber number;
    const zelDataValue *value = node->value;
    zelErrorContext *error = writer.error;
    int status;

    switch (node->nativeType) {
        case ZEL_NATIVE_DOUBLE:
            // a double numbers cannot hold stays a double, which reads
            // back the same
            if (zelJson_keepsDouble(value->asDouble))
                return zelJson_newScalar(writer, VXL_JSON_DOUBLE,
                        &value->asDouble, sizeof value->asDouble, made);
            status = zelConvert_doubleToNumber(value->asDouble, &number,
                    error);
            break;
        case ZEL_NATIVE_INT64:
        case ZEL_NATIVE_UINT64:
            // One conversion serves both integer forms; the flag tells it whether to take the
            // value as signed.
            status = zelConvert_intToNumber(value,
                    node->nativeType == ZEL_NATIVE_INT64, &number, error);
            break;
        case ZEL_NATIVE_BYTES:
            status = zelConvert_textToNumber(&value->asBytes,
                    writer.json->header.env, &number, error);
            break;
        default:
            return zelError_set(error, "from native to Varenta node",
                    ZEL_ERR_JSON_NATIVE_TYPE, (int) node->nativeType,
                    (int) node->dbType);
    }
    // The error was set by the conversion that failed, so it is only passed on.
    if (status < 0)
        return -1;
    return zelJson_newScalar(writer, VXL_JSON_BUILD_NUMBER, &number,
            sizeof number, made);
}

// Handles DATE and TIMESTAMP nodes, each given either as milliseconds in a double, the form that
// reading produces, or as a timestamp structure.
int zelJson_writeTime(zelJsonWriter &writer, const zelJsonNode *node,
        VXLJsonNode **made)
{
    zelJson *json = writer.json;
    zelEnv *env = json->header.env;
    zelErrorContext *error = writer.error;
    const zelDataValue *value = node->value;
    bool fromMs = (node->nativeType == ZEL_NATIVE_DOUBLE);

    // Checked first, so that from here on a value not in milliseconds is known to be a timestamp
    // structure.
    if (!fromMs && node->nativeType != ZEL_NATIVE_TIMESTAMP)
        return zelError_set(error, "from native to Varenta node",
                ZEL_ERR_JSON_NATIVE_TYPE, (int) node->nativeType,
                (int) node->dbType);
    // A date fits in a local structure and is passed with its size; a timestamp needs a library
    // descriptor.
    if (node->dbType == ZEL_DB_TYPE_DATE) {
        VXLDate date;
        if (fromMs) {
            if (zelConvert_msToDate(value->asDouble, env, &date, error) < 0)
                return -1;
        } else {
            zelConvert_timestampToDate(&value->asTimestamp, &date);
        }
        return zelJson_newScalar(writer, VXL_JSON_BUILD_DATE, &date,
                sizeof date, made);
    }
    if (zelJson_ensureDescriptor(json, &json->timestamp, VXL_DTYPE_TIMESTAMP,
            "alloc timestamp for JSON", error) < 0)
        return -1;
    // Both branches fill the handle's one timestamp descriptor, overwriting what the previous
    // timestamp of the tree left there.
    int status = fromMs ?
            zelConvert_msToTimestamp(value->asDouble, ZEL_DB_TYPE_TIMESTAMP,
                    env, json->timestamp, error) :
            zelConvert_timestampToVxl(&value->asTimestamp, false, env,
                    json->timestamp, error);
    if (status < 0)
        return -1;
    // The length is 0 because the value is a descriptor and not a run of bytes.
    return zelJson_newScalar(writer, VXL_JSON_BUILD_TIMESTAMP,
            json->timestamp, 0, made);
}

// zelJson_writeNode has already matched the native form to the database type, so the type alone
// picks the branch, and whatever is not INTERVAL_DS is taken as INTERVAL_YM.
int zelJson_writeInterval(zelJsonWriter &writer, const zelJsonNode *node,
        VXLJsonNode **made)
{
    zelJson *json = writer.json;
    zelErrorContext *error = writer.error;
    VXLInterval *interval;

    if (node->dbType == ZEL_DB_TYPE_INTERVAL_DS) {
        // The order in this condition matters: the descriptor must exist before the conversion
        // writes into it, and a failed allocation skips the conversion.
        if (zelJson_ensureDescriptor(json, &json->intervalDS,
                        VXL_DTYPE_INTERVAL_DS, "alloc interval DS for JSON",
                        error) < 0 ||
                zelConvert_intervalDSToVxl(&node->value->asIntervalDS,
                        json->intervalDS, error) < 0)
            return -1;
        interval = json->intervalDS;
    } else {
        if (zelJson_ensureDescriptor(json, &json->intervalYM,
                        VXL_DTYPE_INTERVAL_YM, "alloc interval YM for JSON",
                        error) < 0 ||
                zelConvert_intervalYMToVxl(&node->value->asIntervalYM,
                        json->intervalYM, error) < 0)
            return -1;
        interval = json->intervalYM;
    }
    return zelJson_newScalar(writer, VXL_JSON_BUILD_INTERVAL, interval, 0,
            made);
}

// An object or array whose entries are converted and placed one by one;
// the partly built container is freed when one fails.
int zelJson_writeContainer(zelJsonWriter &writer, const zelJsonNode *node,
        VXLJsonNode **made)
{
    VXLJsonDomDoc *doc = writer.doc;
    // Taken from the context without a check, as zelJson_writeDoc makes sure the handle exists
    // before any node is written.
    VXLError *errorHandle = writer.error->handle;
    bool isObject = (node->nativeType == ZEL_NATIVE_JSON_OBJECT);
    // Both pointers are formed here, but only the one that matches isObject is read.
    const zelJsonObject *object = &node->value->asJsonObject;
    const zelJsonArray *array = &node->value->asJsonArray;
    uint32_t count = isObject ? object->numFields : array->numElements;
    VXLJsonNode *container = nullptr;

    // The library learns the final count when the container is made; the loop then adds exactly
    // that many entries, or gives up.
    if (zelJson_checkMade(writer, isObject ?
            doc->ops->newObject(doc, count, errorHandle) :
            doc->ops->newArray(doc, count, errorHandle), &container,
            isObject ? "create JSON object" : "create JSON array") < 0)
        return -1;
    for (uint32_t i = 0; i < count; i++) {
        VXLJsonNode *child = nullptr;
        // documents keep names of up to 65535 bytes: a longer one is
        // refused rather than cut
        if (isObject && object->fieldNameLengths[i] > UINT16_MAX) {
            // The length is checked before the child is made, so the container is the only thing
            // to free. A length of 65535 passes and 65536 is refused; the cast to 16 bits below
            // would turn 65536 into 0.
            doc->ops->freeNode(doc, container);
            return zelError_set(writer.error, "check JSON field name length",
                    ZEL_ERR_BUFFER_SIZE_TOO_LARGE,
                    object->fieldNameLengths[i], (unsigned) UINT16_MAX);
        }
        if (zelJson_writeNode(writer, isObject ? &object->fields[i] :
                &array->elements[i], &child) < 0) {
            // The failed call made no child, so again only the container is freed, along with the
            // entries already placed in it.
            doc->ops->freeNode(doc, container);
            return -1;
        }
        int status = isObject ?
                doc->ops->putField(doc, container, object->fieldNames[i],
                        (uint16_t) object->fieldNameLengths[i], child,
                        errorHandle) :
                doc->ops->appendElement(doc, container, child, errorHandle);
        if (status != VXL_SUCCESS) {
            // A child that could not be placed is still on its own and is freed separately. Once
            // placed, it belongs to the container and must not be freed by itself.
            doc->ops->freeNode(doc, child);
            doc->ops->freeNode(doc, container);
            return zelError_check(writer.error, status, writer.json->conn,
                    isObject ? "put JSON field" : "append JSON element");
        }
    }
    *made = container;
    return 0;
}

// The database type selects the JSON form and the native type must fit it. A pair that does not
// fit leaves the switch and ends in the error at the bottom: VARCHAR with a double is refused, as
// is VARCHAR with a null, since a null has to come with ZEL_DB_TYPE_NONE.
int zelJson_writeNode(zelJsonWriter &writer, const zelJsonNode *node,
        VXLJsonNode **made)
{
    const zelDataValue *value = node->value;

    switch (node->dbType) {
        case ZEL_DB_TYPE_NONE:
            if (node->nativeType == ZEL_NATIVE_NULL)
                return zelJson_newScalar(writer, VXL_JSON_NULL, nullptr, 0,
                        made);
            break;
        case ZEL_DB_TYPE_VARCHAR:
        case ZEL_DB_TYPE_RAW:
            // Strings and binaries pass the same pointer and length, so the database type alone
            // tells them apart.
            if (node->nativeType == ZEL_NATIVE_BYTES)
                return zelJson_newScalar(writer,
                        node->dbType == ZEL_DB_TYPE_VARCHAR ?
                        VXL_JSON_STRING : VXL_JSON_BINARY,
                        value->asBytes.ptr, value->asBytes.length, made);
            break;
        case ZEL_DB_TYPE_BINARY_FLOAT:
            if (node->nativeType == ZEL_NATIVE_FLOAT)
                return zelJson_newScalar(writer, VXL_JSON_FLOAT,
                        &value->asFloat, sizeof value->asFloat, made);
            break;
        case ZEL_DB_TYPE_BINARY_DOUBLE:
            // A node typed BINARY_DOUBLE is written as a double whatever its size; only NUMBER
            // nodes go through the range test.
            if (node->nativeType == ZEL_NATIVE_DOUBLE)
                return zelJson_newScalar(writer, VXL_JSON_DOUBLE,
                        &value->asDouble, sizeof value->asDouble, made);
            break;
        case ZEL_DB_TYPE_NUMBER:
            // No native type is tested here or for dates, because these two writers accept several
            // and refuse the rest themselves.
            return zelJson_writeNumber(writer, node, made);
        case ZEL_DB_TYPE_DATE:
        case ZEL_DB_TYPE_TIMESTAMP:
            return zelJson_writeTime(writer, node, made);
        case ZEL_DB_TYPE_INTERVAL_DS:
            if (node->nativeType == ZEL_NATIVE_INTERVAL_DS)
                return zelJson_writeInterval(writer, node, made);
            break;
        case ZEL_DB_TYPE_INTERVAL_YM:
            if (node->nativeType == ZEL_NATIVE_INTERVAL_YM)
                return zelJson_writeInterval(writer, node, made);
            break;
        case ZEL_DB_TYPE_BOOLEAN:
            // The truth value lies in the scalar kind, so no data goes with it.
            if (node->nativeType == ZEL_NATIVE_BOOLEAN)
                return zelJson_newScalar(writer, value->asBoolean ?
                        VXL_JSON_TRUE : VXL_JSON_FALSE, nullptr, 0, made);
            break;
        case ZEL_DB_TYPE_JSON_OBJECT:
            if (node->nativeType == ZEL_NATIVE_JSON_OBJECT)
                return zelJson_writeContainer(writer, node, made);
            break;
        case ZEL_DB_TYPE_JSON_ARRAY:
            if (node->nativeType == ZEL_NATIVE_JSON_ARRAY)
                return zelJson_writeContainer(writer, node, made);
            break;
    }
    // Reached by an unsuitable native type and by a database type without a case; the message
    // carries both.
    return zelError_set(writer.error, "from native to Varenta node",
            ZEL_ERR_JSON_NATIVE_TYPE, (int) node->nativeType,
            (int) node->dbType);
}

} // namespace

//-----------------------------------------------------------------------------
// zelJson_writeDoc()
//   The tree is converted before the document is reset: a tree read from
// this very document points into it.
//-----------------------------------------------------------------------------
int zelJson_writeDoc(zelJson *json, zelJsonNode *topNode,
        zelErrorContext *error)
{
    uint8_t mutableFlag = 1;
    VXLJsonDomDoc *doc = nullptr;
    VXLJsonNode *root = nullptr;

    // The chain stops at the first failure. The descriptor is made mutable before its document is
    // fetched, and the error handle is secured because the node calls use it directly.
    if (zelVxl_attrSet(json->handle, VXL_DTYPE_JSON, &mutableFlag, 0,
                    VXL_ATTR_JSON_DOM_MUTABLE, "set JSON descriptor mutable",
                    error) < 0 ||
            zelJson_getDoc(json, &doc, error) < 0 ||
            zelErrorContext_ensureHandle(error) < 0)
        return -1;
    zelJsonWriter writer = { json, doc, error };
    // Nothing needs freeing on this path, since the containers clean up after themselves. The
    // descriptor's content has not been replaced yet either.
    if (zelJson_writeNode(writer, topNode, &root) < 0)
        return -1;
    int status = zelVxl_callOnConn(zelVxlSymbols.VXLJsonTextBufferParse,
            "parse JSON text", json->conn, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(json->conn->handle, json->handle, "0", 1,
                        VXL_JSON_PARSE_REPLACE, VXL_JSON_TEXT_UTF8,
                        errorHandle);
            });
    if (status == 0) {
        status = doc->ops->setRoot(doc, root, error->handle);
        // From here the document owns the root, so success returns without reaching the free
        // below.
        if (status == VXL_SUCCESS)
            return 0;
        status = zelError_check(error, status, json->conn, "set JSON root");
    }
    // Reached when either the parse or the setting of the root failed. The converted tree is still
    // unattached then, and freeing its root releases the children placed in it.
    doc->ops->freeNode(doc, root);
    return status;
}
