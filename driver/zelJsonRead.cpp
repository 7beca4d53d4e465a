// zelJsonRead.cpp - a JSON document of the client library as a tree of
// nodes in the driver's value forms: numbers as doubles, dates and
// timestamps as milliseconds.
#include "zelConn.h"
#include "zelConvert.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelJson.h"
#include "zelMemory.h"

#include <cstring>

namespace {

// what every conversion of one document needs
struct zelJsonReader {
    zelJson *json;
    VXLJsonDomDoc *doc;
    zelErrorContext *error;
};

// Declared ahead because objects and arrays call it for their children, while it calls them in
// turn.
int zelJson_readNode(zelJsonReader &reader, VXLJsonNode *from,
        zelJsonNode *node);

template <typename T>
int zelJson_allocArray(T **array, uint32_t count, const char *action,
        zelErrorContext *error)
{
    void *memory;
    // A count of 0 still asks for room for one item, so an empty object or array gets real arrays
    // and never makes a request for zero bytes.
    if (zelMemory_alloc((size_t) (count ? count : 1) * sizeof(T), true,
            action, &memory, error) < 0)
        return -1;
    *array = static_cast<T *>(memory);
    return 0;
}

// Milliseconds of a date or timestamp scalar: its DATE part as DATE
// values convert, plus whole milliseconds of its fraction.
int zelJson_readTime(zelJsonReader &reader, const void *value,
        zelJsonNode *node)
{
    VXLJsonDateTime time;
    // Copying into a local works whatever the alignment of the library's value.
    std::memcpy(&time, value, sizeof time);
    double ms;
    if (zelConvert_dateToMs(&time.date, reader.json->header.env, &ms,
            reader.error) < 0)
        return -1;
    node->nativeType = ZEL_NATIVE_DOUBLE;
    // The division runs before the cast, so the part below a millisecond is dropped: a fraction of
    // 123456789 adds 123.
    node->value->asDouble = ms + (double) (time.fsecond / 1000000);
    return 0;
}

// Stores one scalar in the value the node already points to, so the parent or the handle must have
// set node->value before. The database type records what the document held, except that floats,
// doubles and numbers all become NUMBER with a double.
int zelJson_readScalar(zelJsonReader &reader, VXLJsonNode *from,
        zelJsonNode *node)
{
    uint32_t kind = 0, length = 0;
    const void *value = nullptr;
    zelErrorContext *error = reader.error;

    // The library call below reports into error->handle, which must exist by then.
    if (zelErrorContext_ensureHandle(error) < 0)
        return -1;
    int status = reader.doc->ops->readScalar(reader.doc, from, &kind, &value,
            &length, error->handle);
    if (status != VXL_SUCCESS)
        return zelError_check(error, status, reader.json->conn,
                "read JSON scalar");
    zelDataValue *out = node->value;
    switch (kind) {
        case VXL_JSON_NULL:
            node->dbType = ZEL_DB_TYPE_NONE;
            node->nativeType = ZEL_NATIVE_NULL;
            return 0;
        case VXL_JSON_STRING:
        case VXL_JSON_BINARY:
            node->dbType = (kind == VXL_JSON_STRING) ? ZEL_DB_TYPE_VARCHAR :
                    ZEL_DB_TYPE_RAW;
            node->nativeType = ZEL_NATIVE_BYTES;
            // The bytes are not copied: the node points at what the library returned and is good
            // only as long as the document keeps it. Strings and binaries differ only in the
            // database type.
            out->asBytes.ptr = static_cast<char *>(const_cast<void *>(value));
            out->asBytes.length = length;
            out->asBytes.encoding = ZEL_CHARSET_NAME_UTF8;
            return 0;
        case VXL_JSON_FALSE:
        case VXL_JSON_TRUE:
            node->dbType = ZEL_DB_TYPE_BOOLEAN;
            node->nativeType = ZEL_NATIVE_BOOLEAN;
            out->asBoolean = (kind == VXL_JSON_TRUE);
            return 0;
        case VXL_JSON_FLOAT: {
            float real;
            std::memcpy(&real, value, sizeof real);
            node->dbType = ZEL_DB_TYPE_NUMBER;
            node->nativeType = ZEL_NATIVE_DOUBLE;
            // Widening is exact but shows the float's real value: a stored 0.1 reads as about
            // 0.100000001490116. Since the type is NUMBER, writing this node back goes through
            // zelJson_writeNumber and not the float case.
            out->asDouble = real;
            return 0;
        }
        case VXL_JSON_DOUBLE:
            node->dbType = ZEL_DB_TYPE_NUMBER;
            node->nativeType = ZEL_NATIVE_DOUBLE;
            std::memcpy(&out->asDouble, value, sizeof out->asDouble);
            return 0;
        case VXL_JSON_NUMBER:
            node->dbType = ZEL_DB_TYPE_NUMBER;
            node->nativeType = ZEL_NATIVE_DOUBLE;
            // The conversion's status is the result of the whole call, so a number that fails to
            // convert fails the read.
            return zelConvert_numberToDouble(
                    static_cast<const VXLNumber *>(value), &out->asDouble,
                    error);
        case VXL_JSON_DATE:
            // zelJson_readTime sets the native type itself, and only once the conversion has
            // succeeded.
            node->dbType = ZEL_DB_TYPE_DATE;
            return zelJson_readTime(reader, value, node);
        case VXL_JSON_TIMESTAMP:
            node->dbType = ZEL_DB_TYPE_TIMESTAMP;
            return zelJson_readTime(reader, value, node);
        case VXL_JSON_INTERVAL_YM: {
            VXLJsonIntervalYM interval;
            std::memcpy(&interval, value, sizeof interval);
            node->dbType = ZEL_DB_TYPE_INTERVAL_YM;
            node->nativeType = ZEL_NATIVE_INTERVAL_YM;
            out->asIntervalYM = { interval.years, interval.months };
            return 0;
        }
        case VXL_JSON_INTERVAL_DS: {
            VXLJsonIntervalDS interval;
            std::memcpy(&interval, value, sizeof interval);
            node->dbType = ZEL_DB_TYPE_INTERVAL_DS;
            node->nativeType = ZEL_NATIVE_INTERVAL_DS;
            out->asIntervalDS = { interval.days, interval.hours,
                    interval.minutes, interval.seconds, interval.fseconds };
            return 0;
        }
    }
    // A scalar kind without a case above ends the read with an error that carries the kind.
    return zelError_set(error, "populate scalar node from Varenta",
            ZEL_ERR_JSON_SCALAR_TYPE, (int) kind);
}

// Builds four parallel arrays with one slot per field: names, name lengths, nodes and values. The
// node is marked as an object and cleared before the first allocation, so zelJson_freeTree can
// release whatever exists if a later step fails.
int zelJson_readObject(zelJsonReader &reader, VXLJsonNode *from,
        zelJsonNode *node)
{
    VXLJsonDomDoc *doc = reader.doc;
    zelErrorContext *error = reader.error;
    zelJsonObject *object = &node->value->asJsonObject;
    uint32_t count = doc->ops->fieldCount(doc, from);

    node->dbType = ZEL_DB_TYPE_JSON_OBJECT;
    node->nativeType = ZEL_NATIVE_JSON_OBJECT;
    *object = zelJsonObject{};
    if (zelJson_allocArray(&object->fieldNames, count,
                    "allocate JSON object field names", error) < 0 ||
            zelJson_allocArray(&object->fieldNameLengths, count,
                    "allocate JSON object field name lengths", error) < 0 ||
            zelJson_allocArray(&object->fields, count,
                    "allocate JSON object field nodes", error) < 0 ||
            zelJson_allocArray(&object->fieldValues, count,
                    "allocate JSON object field values", error) < 0)
        return -1;
    VXLJsonField batch[VXL_JSON_BATCH];
    // Fields arrive in batches of up to VXL_JSON_BATCH. If the first call returns 3, they fill
    // positions 0 to 2 and the next call starts at 3.
    for (uint32_t start = 0; start < count; ) {
        uint32_t got = doc->ops->fields(doc, from, start, VXL_JSON_BATCH,
                batch);
        // A batch of zero would leave start unchanged and loop forever. The object then keeps the
        // fields read so far, and numFields says how many.
        if (got == 0)
            break;
        for (uint32_t i = 0; i < got; i++) {
            uint32_t pos = start + i;
            object->fieldNames[pos] = const_cast<char *>(batch[i].name);
            object->fieldNameLengths[pos] = batch[i].nameLength;
            // The node needs its value slot before zelJson_readNode runs, which writes through
            // this pointer.
            object->fields[pos].value = &object->fieldValues[pos];
            // a field counts once it is read, so a failure frees it too
            object->numFields = pos + 1;
            if (zelJson_readNode(reader, batch[i].value,
                    &object->fields[pos]) < 0)
                return -1;
        }
        start += got;
    }
    return 0;
}

// Follows zelJson_readObject with two arrays in place of four, as elements have no names. The
// early marking and clearing serve the same purpose: a failure part way leaves a tree that can be
// freed.
int zelJson_readArray(zelJsonReader &reader, VXLJsonNode *from,
        zelJsonNode *node)
{
    VXLJsonDomDoc *doc = reader.doc;
    zelErrorContext *error = reader.error;
    zelJsonArray *array = &node->value->asJsonArray;
    uint32_t count = doc->ops->elementCount(doc, from);

    node->dbType = ZEL_DB_TYPE_JSON_ARRAY;
    node->nativeType = ZEL_NATIVE_JSON_ARRAY;
    *array = zelJsonArray{};
    if (zelJson_allocArray(&array->elements, count,
                    "allocate JSON array element nodes", error) < 0 ||
            zelJson_allocArray(&array->elementValues, count,
                    "allocate JSON array element values", error) < 0)
        return -1;
    // The library hands out element nodes directly, where an object's batch pairs each node with
    // its name.
    VXLJsonNode *batch[VXL_JSON_BATCH];
    for (uint32_t start = 0; start < count; ) {
        uint32_t got = doc->ops->elements(doc, from, start, VXL_JSON_BATCH,
                batch);
        // As with fields, an empty batch ends the loop, and numElements holds the count reached.
        if (got == 0)
            break;
        for (uint32_t i = 0; i < got; i++) {
            uint32_t pos = start + i;
            array->elements[pos].value = &array->elementValues[pos];
            // Counted before the element is read, so that a nested container that fails half built
            // is still reached when the tree is freed.
            array->numElements = pos + 1;
            if (zelJson_readNode(reader, batch[i], &array->elements[pos]) < 0)
                return -1;
        }
        start += got;
    }
    return 0;
}

// Sends a node to the reader for its kind. Containers come back here for each child, so the call
// depth follows the nesting of the document: [[1]] passes through here three times.
int zelJson_readNode(zelJsonReader &reader, VXLJsonNode *from,
        zelJsonNode *node)
{
    int kind = reader.doc->ops->nodeKind(reader.doc, from);
    switch (kind) {
        case VXL_JSON_NODE_SCALAR:
            return zelJson_readScalar(reader, from, node);
        case VXL_JSON_NODE_OBJECT:
            return zelJson_readObject(reader, from, node);
        case VXL_JSON_NODE_ARRAY:
            return zelJson_readArray(reader, from, node);
    }
    return zelError_set(reader.error, "from Varenta to native node",
            ZEL_ERR_JSON_NODE_TYPE, kind);
}

} // namespace

int zelJson_readDoc(zelJson *json, zelErrorContext *error)
{
    VXLJsonDomDoc *doc = nullptr;
    if (zelJson_getDoc(json, &doc, error) < 0)
        return -1;
    // A descriptor without a document is no error: the top node keeps the null that
    // zelJson_getValue gave it, and the caller sees a JSON null.
    if (!doc)
        return 0;
    zelJsonReader reader = { json, doc, error };
    // Failures are returned without freeing anything; zelJson_getValue clears the partial tree.
    return zelJson_readNode(reader, doc->ops->root(doc), &json->topNode);
}
