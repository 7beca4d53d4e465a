// zelJson.cpp - JSON values: a handle around the client library's JSON
// descriptor, with the node tree last read from it.
#include "zelConn.h"
#include "zelEnv.h"
#include "zelError.h"
#include "zelJson.h"
#include "zelMemory.h"
#include "zelVersion.h"
#include "zelVxl.h"

// Keeps a JSON value as a library descriptor plus one cached node tree, and frees both together
// with the handle. A get frees the old tree, resets the top node to null and fills it again from
// the document; a set converts the given tree into the document and then drops the cached one. The
// top node's value is stored inside the handle itself, so the null reset also ties node and value
// together and has to come before the first read or free. Both calls run inside zelPublicCall_run,
// which supplies their error context.
static void zelJson_setNullTop(zelJson *json)
{
    json->topNode.dbType = ZEL_DB_TYPE_NONE;
    json->topNode.nativeType = ZEL_NATIVE_NULL;
    json->topNode.value = &json->topNodeValue;
}

int zelJson_create(zelConn *conn, zelJson **outJson, zelErrorContext *error)
{
    void *handle, *descriptor;

    // The version test comes before the allocation, so a refusal leaves nothing to undo.
    if (zelVersion_checkClient(conn->header.env->versionInfo,
            ZEL_JSON_MIN_CLIENT_MAJOR, ZEL_JSON_MIN_CLIENT_MINOR, error) < 0)
        return -1;
    if (zelHandle_allocate(ZEL_HTYPE_JSON, conn->header.env, &handle,
            error) < 0)
        return -1;
    zelJson *json = static_cast<zelJson *>(handle);
    // The reference is taken just before json->conn is set, because zelJson_free gives one back
    // whenever that field is set.
    zelHandle_setRefCount(conn, error, 1);
    json->conn = conn;
    zelJson_setNullTop(json);
    if (zelVxl_descriptorAlloc(conn->header.env->handle, &descriptor,
            VXL_DTYPE_JSON, "allocate JSON descriptor", error) < 0) {
        // The connection reference and the null top node are already in place, so the value can be
        // given up through its reference count like a finished one.
        zelHandle_setRefCount(json, error, -1);
        return -1;
    }
    json->handle = static_cast<VXLJson *>(descriptor);
    *outJson = json;
    return 0;
}

// Works depth first: the children are freed before the arrays that hold them. Nodes other than
// objects and arrays own no memory, so they are passed over. The container is cleared afterwards,
// so a second call finds no children.
void zelJson_freeTree(zelJsonNode *node)
{
    if (node->nativeType == ZEL_NATIVE_JSON_OBJECT) {
        zelJsonObject *object = &node->value->asJsonObject;
        // fields stays null when an allocation before it failed, so the count is used only with a
        // real array.
        if (object->fields) {
            for (uint32_t i = 0; i < object->numFields; i++)
                zelJson_freeTree(&object->fields[i]);
        }
        // This frees the array of name pointers, not the names, which point into the document's
        // memory.
        zelMemory_free(object->fieldNames);
        zelMemory_free(object->fieldNameLengths);
        zelMemory_free(object->fields);
        // The values go last because each child node reaches its own value through this array.
        zelMemory_free(object->fieldValues);
        *object = zelJsonObject{};
    } else if (node->nativeType == ZEL_NATIVE_JSON_ARRAY) {
        zelJsonArray *array = &node->value->asJsonArray;
        if (array->elements) {
            for (uint32_t i = 0; i < array->numElements; i++)
                zelJson_freeTree(&array->elements[i]);
        }
        zelMemory_free(array->elements);
        zelMemory_free(array->elementValues);
        *array = zelJsonArray{};
    }
}

void zelJson_free(void *handle, zelErrorContext *error)
{
    zelJson *json = static_cast<zelJson *>(handle);

    zelJson_freeTree(&json->topNode);
    if (json->timestamp)
        zelVxl_descriptorFree(json->timestamp, VXL_DTYPE_TIMESTAMP);
    if (json->intervalDS)
        zelVxl_descriptorFree(json->intervalDS, VXL_DTYPE_INTERVAL_DS);
    if (json->intervalYM)
        zelVxl_descriptorFree(json->intervalYM, VXL_DTYPE_INTERVAL_YM);
    if (json->handle)
        zelVxl_descriptorFree(json->handle, VXL_DTYPE_JSON);
    if (json->conn)
        zelHandle_setRefCount(json->conn, error, -1);
    zelHandle_freeRecord(json);
}

int zelJson_getDoc(zelJson *json, VXLJsonDomDoc **doc, zelErrorContext *error)
{
    return zelVxl_callOnConn(zelVxlSymbols.VXLJsonDomDocGet,
            "get JSON DOM doc", json->conn, error,
            [&](auto fn, VXLError *errorHandle) {
                return fn(json->conn->handle, json->handle, doc, errorHandle,
                        0);
            });
}

int zelJson_addRef(zelJson *json)
{
    return zelPublicCall_changeRef(__func__, json, ZEL_HTYPE_JSON, 1);
}

int zelJson_release(zelJson *json)
{
    return zelPublicCall_changeRef(__func__, json, ZEL_HTYPE_JSON, -1);
}

int zelJson_getValue(zelJson *json, zelJsonNode **topNode)
{
    return zelPublicCall_run(__func__, json, ZEL_HTYPE_JSON,
            [&](zelErrorContext *error) {
                if (zelError_checkNotNull(error, topNode,
                        ZEL_PARAMETER(topNode)) < 0)
                    return -1;
                zelJson_freeTree(&json->topNode);
                zelJson_setNullTop(json);
                if (zelJson_readDoc(json, error) < 0) {
                    // A failed read may leave a partly built tree; it is freed so that the next
                    // get or set starts from a null node.
                    zelJson_freeTree(&json->topNode);
                    zelJson_setNullTop(json);
                    return -1;
                }
                *topNode = &json->topNode;
                return 0;
            });
}

int zelJson_setValue(zelJson *json, zelJsonNode *topNode)
{
    return zelPublicCall_run(__func__, json, ZEL_HTYPE_JSON,
            [&](zelErrorContext *error) {
                if (zelError_checkNotNull(error, topNode,
                        ZEL_PARAMETER(topNode)) < 0)
                    return -1;
                // the tree last read points into the document it replaces,
                // and may be the one written
                int status = zelJson_writeDoc(json, topNode, error);
                // This happens whether or not the write succeeded. When the caller passed the
                // handle's own top node, that node reads as null afterwards.
                zelJson_freeTree(&json->topNode);
                zelJson_setNullTop(json);
                return status;
            });
}
