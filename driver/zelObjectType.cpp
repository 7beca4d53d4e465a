// zelObjectType.cpp - object and collection types: described by name or
// from the parameter descriptor of a column, attribute or element, pinned
// for the connection's session, and their attributes read on demand.
#include <cstring>

#include "zelConn.h"
#include "zelConnInternal.h"
#include "zelEnv.h"
#include "zelMemory.h"
#include "zelObject.h"
#include "zelTypeInfo.h"

// A describe handle that frees itself; what it described stays valid
// while it lives.
class zelObjectDescribe {
public:
    // The default constructor leaves the object empty; a handle appears only when describe runs,
    // so an object that never gets that far frees nothing.
    zelObjectDescribe() = default;
    // Copying is barred because two objects holding the same handle would both free it.
    zelObjectDescribe(const zelObjectDescribe &) = delete;
    zelObjectDescribe &operator=(const zelObjectDescribe &) = delete;
    ~zelObjectDescribe()
    {
        if (handle)
            zelVxl_handleFree(handle, VXL_HTYPE_DESCRIBE);
    }

    // Describes an object given by name (form VXL_OTYPE_NAME) or by its
    // type descriptor (VXL_OTYPE_PTR, length 0) and reads the top-level
    // parameter of what was described.
    int describe(zelConn *conn, void *object, uint32_t objectLength,
            uint8_t objectForm, void **param, zelErrorContext *error)
    {
        // The new handle goes into the member as soon as it exists, so the destructor frees it
        // even when the describe call or the attribute read below fails. Call this once per
        // object: a second call would replace the handle without freeing the first.
        void *newHandle = nullptr;
        if (zelVxl_handleAlloc(conn->header.env->handle, &newHandle,
                VXL_HTYPE_DESCRIBE, "allocate describe handle", error) < 0)
            return -1;
        handle = newHandle;
        if (zelVxl_callOnConn(zelVxlSymbols.VXLDescribeAny, "describe type",
                conn, error, [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->handle, errorHandle, object,
                            objectLength, objectForm, VXL_DEFAULT_INFO_LEVEL,
                            VXL_PTYPE_TYPE,
                            static_cast<VXLDescribe *>(handle));
                }) < 0)
            return -1;
        return zelVxl_attrGet(handle, VXL_HTYPE_DESCRIBE, param, nullptr,
                VXL_ATTR_PARAM, "get top level param", error);
    }

private:
    // Null until describe has allocated a handle, which is how the destructor knows whether there
    // is anything to free.
    void *handle = nullptr;
};

// Reads a text attribute of a handle or parameter and hands back a null-terminated copy that the
// caller owns and must release with zelMemory_free. The outputs are written only on success, so
// after a failure they keep what they held before.
int zelObjectType_readText(void *param, uint32_t handleType,
        uint32_t attribute, const char *action, char **text,
        uint32_t *textLength, zelErrorContext *error)
{
    const char *value = nullptr;
    uint32_t valueLength = 0;
    if (zelVxl_attrGet(param, handleType, &value, &valueLength, attribute,
            action, error) < 0)
        return -1;
    // The attribute read yields a pointer into the client library's own memory, which need not
    // outlive the parameter, while a type keeps its names for its whole life; hence the copy. A
    // name of 7 bytes takes 8, the last one for the terminator.
    void *copy;
    if (zelMemory_alloc(valueLength + 1, false, "allocate text", &copy,
            error) < 0)
        return -1;
    // An empty attribute may come with a null pointer, which memcpy must not be given even for
    // zero bytes; the copy is then just the terminator.
    if (valueLength > 0)
        memcpy(copy, value, valueLength);
    static_cast<char *>(copy)[valueLength] = '\0';
    *text = static_cast<char *>(copy);
    *textLength = valueLength;
    return 0;
}

//-----------------------------------------------------------------------------
// zelObjectType_describeTdo()
//   The pinned descriptor tells the type code, the number of attributes
// and, for collections, the element's type.
//-----------------------------------------------------------------------------
static int zelObjectType_describeTdo(zelObjectType *objType,
        zelErrorContext *error)
{
    // Must stay in scope to the end of the function: topLevel and element are both reached through
    // its handle, and zelTypeInfo_describe still reads element in the last statement.
    zelObjectDescribe describe;
    void *topLevel;
    if (describe.describe(objType->conn, objType->tdo, 0, VXL_OTYPE_PTR,
                    &topLevel, error) < 0 ||
            zelVxl_attrGet(topLevel, VXL_DTYPE_PARAM, &objType->typeCode,
                    nullptr, VXL_ATTR_TYPECODE, "get type code", error) < 0 ||
            zelVxl_attrGet(topLevel, VXL_DTYPE_PARAM,
                    &objType->numAttributes, nullptr,
                    VXL_ATTR_NUM_TYPE_ATTRS, "get number of attributes",
                    error) < 0)
        return -1;
    // For a plain object type the work ends here, with the attribute count kept and
    // elementTypeInfo left as the allocation made it.
    if (objType->typeCode != VXL_TYPECODE_NAMEDCOLLECTION)
        return 0;
    objType->isCollection = true;
    // A collection has an element type instead of attributes, so the count just read is replaced
    // by 0. The size check in zelObjectType_getAttributes then accepts an array of any length.
    objType->numAttributes = 0;
    void *element;
    if (zelVxl_attrGet(topLevel, VXL_DTYPE_PARAM, &element, nullptr,
            VXL_ATTR_COLLECTION_ELEMENT, "get collection element param",
            error) < 0)
        return -1;
    // When the element is itself of an object type, elementTypeInfo carries a reference to that
    // type, which zelObjectType_free gives back.
    return zelTypeInfo_describe(objType->conn, element, VXL_DTYPE_PARAM,
            &objType->elementTypeInfo, error);
}

// Builds a type from a parameter that carries its schema, its name and a reference to its
// descriptor. The name's attribute is passed in because it depends on what param describes;
// zelConn_getObjectType, which describes the type itself, passes VXL_ATTR_NAME. On success the
// caller owns the one reference to the new type.
int zelObjectType_createFromParam(zelConn *conn, void *param,
        uint32_t handleType, uint32_t nameAttribute, zelObjectType **outType,
        zelErrorContext *error)
{
    void *handle;
    if (zelHandle_allocate(ZEL_HTYPE_OBJECT_TYPE, conn->header.env, &handle,
            error) < 0)
        return -1;
    zelObjectType *objType = static_cast<zelObjectType *>(handle);
    // The type keeps its connection alive, since its descriptor is pinned in that session. The
    // reference is taken together with setting conn, because zelObjectType_free gives one back
    // whenever conn is set.
    zelHandle_setRefCount(conn, error, 1);
    objType->conn = conn;

    // From here each step runs only if the ones before it succeeded, and all failures meet in the
    // single cleanup below. The order matters: the pin needs ref, and the describe needs the
    // pinned tdo.
    VXLTypeRef *ref = nullptr;
    int status = zelObjectType_readText(param, handleType,
            VXL_ATTR_SCHEMA_NAME, "get schema name", &objType->schema,
            &objType->schemaLength, error);
    if (status == 0)
        status = zelObjectType_readText(param, handleType, nameAttribute,
                "get name", &objType->name, &objType->nameLength, error);
    if (status == 0)
        status = zelVxl_attrGet(param, handleType, &ref, nullptr,
                VXL_ATTR_REF_TDO, "get TDO reference", error);
    // The pin lasts for the session, so tdo can be used long after param is gone: for reading
    // attributes on demand and for comparing types. zelObjectType_free undoes it.
    if (status == 0)
        status = zelVxl_callOnConn(zelVxlSymbols.VXLObjectPin,
                "pin reference", conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(conn->header.env->handle, errorHandle, ref,
                            nullptr, VXL_PIN_LATEST, VXL_DURATION_SESSION_PIN,
                            VXL_LOCK_NONE, &objType->tdo);
                });
    if (status == 0)
        status = zelObjectType_describeTdo(objType, error);
    if (status < 0) {
        // Dropping the only reference runs zelObjectType_free on a half-built type. That routine
        // therefore has to test tdo, the element type and conn before it releases them.
        zelHandle_setRefCount(objType, error, -1);
        return -1;
    }
    *outType = objType;
    return 0;
}

// Undoes zelObjectType_createFromParam, whether that finished or stopped part of the way. The
// unpin comes before the connection's reference is dropped, because the descriptor lives in that
// connection's session.
void zelObjectType_free(void *handle, zelErrorContext *error)
{
    zelObjectType *objType = static_cast<zelObjectType *>(handle);
    if (objType->tdo) {
        // A failed unpin is recorded in a separate error context, so it cannot overwrite the error
        // that led to this cleanup.
        zelConnQuietErrors quiet(error);
        zelVxl_call(zelVxlSymbols.VXLObjectUnpin, "unpin type", &quiet.error,
                [&](auto fn, VXLError *errorHandle) {
                    return fn(objType->header.env->handle, errorHandle,
                            objType->tdo);
                });
    }
    if (objType->elementTypeInfo.objectType)
        zelHandle_setRefCount(objType->elementTypeInfo.objectType, error, -1);
    if (objType->conn)
        zelHandle_setRefCount(objType->conn, error, -1);
    zelMemory_free(objType->schema);
    zelMemory_free(objType->name);
    zelHandle_freeRecord(objType);
}

// Compares the pinned descriptors by address, not the names, so it costs no round trip and no text
// comparison.
bool zelObjectType_isSame(const zelObjectType *found,
        const zelObjectType *expected)
{
    return found->tdo == expected->tdo;
}

// Returns 0 when both are the same type, otherwise an error that names both.
int zelObjectType_checkSame(const zelObjectType *found,
        const zelObjectType *expected, const char *action,
        zelErrorContext *error)
{
    if (zelObjectType_isSame(found, expected))
        return 0;
    // The casts to int are required: a precision given as an argument to a printf-style format
    // must be an int, and the lengths are uint32_t.
    return zelError_set(error, action, ZEL_ERR_WRONG_OBJECT_TYPE,
            (int) found->schemaLength, found->schema,
            (int) found->nameLength, found->name,
            (int) expected->schemaLength, expected->schema,
            (int) expected->nameLength, expected->name);
}

//-----------------------------------------------------------------------------
// zelObjectType_createAttributes()
//   A failure part of the way releases the attributes made so far, so the
// caller's array receives all of them or none.
//-----------------------------------------------------------------------------
static int zelObjectType_createAttributes(zelObjectType *objType,
        zelObjectAttr **attributes, zelErrorContext *error)
{
    // Keeps topLevel and list valid while the loop below creates the attributes from them.
    zelObjectDescribe describe;
    void *topLevel, *list;
    if (describe.describe(objType->conn, objType->tdo, 0, VXL_OTYPE_PTR,
                    &topLevel, error) < 0 ||
            zelVxl_attrGet(topLevel, VXL_DTYPE_PARAM, &list, nullptr,
                    VXL_ATTR_LIST_TYPE_ATTRS, "get list of attributes",
                    error) < 0)
        return -1;
    for (uint16_t i = 0; i < objType->numAttributes; i++) {
        // Attribute positions in the list count from 1 and the array from 0, so attributes[0]
        // receives position 1 and attributes[2] position 3.
        if (zelObjectAttr_create(objType, list, i + 1u, &attributes[i],
                error) < 0) {
            // The entry that failed holds nothing to release, so the loop steps back before each
            // release. If i is 2 at the failure, entries 1 and 0 are released and cleared.
            while (i > 0) {
                i--;
                zelHandle_setRefCount(attributes[i], error, -1);
                attributes[i] = nullptr;
            }
            return -1;
        }
    }
    return 0;
}

//-----------------------------------------------------------------------------
// public functions
//-----------------------------------------------------------------------------
int zelConn_getObjectType(zelConn *conn, const char *name,
        uint32_t nameLength, zelObjectType **objType)
{
    return zelConn_run(__func__, conn, [&](zelErrorContext *error) {
        if (zelError_checkText(error, name, nameLength,
                        ZEL_PARAMETER(name)) < 0 ||
                zelError_checkNotNull(error, objType,
                        ZEL_PARAMETER(objType)) < 0)
            return -1;
        // Has to outlive zelObjectType_createFromParam, which reads the names and the descriptor
        // reference through param. The finished type no longer depends on it, having copied the
        // names and pinned the descriptor.
        zelObjectDescribe describe;
        void *param;
        if (describe.describe(conn, const_cast<char *>(name), nameLength,
                VXL_OTYPE_NAME, &param, error) < 0)
            return -1;
        return zelObjectType_createFromParam(conn, param, VXL_DTYPE_PARAM,
                VXL_ATTR_NAME, objType, error);
    });
}

int zelObjectType_addRef(zelObjectType *objType)
{
    return zelPublicCall_changeRef(__func__, objType, ZEL_HTYPE_OBJECT_TYPE,
            1);
}

// Dropping the last reference unpins the descriptor and frees the type through zelObjectType_free.
int zelObjectType_release(zelObjectType *objType)
{
    return zelPublicCall_changeRef(__func__, objType, ZEL_HTYPE_OBJECT_TYPE,
            -1);
}

// Needs no connected check, since it only copies fields read when the type was created.
int zelObjectType_getInfo(zelObjectType *objType, zelObjectTypeInfo *info)
{
    return zelPublicCall_run(__func__, objType, ZEL_HTYPE_OBJECT_TYPE,
            [&](zelErrorContext *error) {
                if (zelError_checkNotNull(error, info,
                        ZEL_PARAMETER(info)) < 0)
                    return -1;
                // The texts are lent, not copied: the pointers stay valid only while the caller
                // holds a reference to the type.
                info->schema = objType->schema;
                info->schemaLength = objType->schemaLength;
                info->name = objType->name;
                info->nameLength = objType->nameLength;
                info->isCollection = objType->isCollection;
                // No reference is added for an element's object type, so a caller that wants to
                // keep it beyond this type must add its own.
                info->elementTypeInfo = objType->elementTypeInfo;
                info->numAttributes = objType->numAttributes;
                return 0;
            });
}

// The entry check and the connected check of the type's connection.
template <typename Body>
static int zelObjectType_run(const char *fnName, zelObjectType *objType,
        Body &&body)
{
    // The connection is passed as a lambda so that objType is not dereferenced here, before the
    // handle has been checked.
    return zelConn_runFor(fnName, objType, ZEL_HTYPE_OBJECT_TYPE,
            [&]() { return objType->conn; }, std::forward<Body>(body));
}

int zelObjectType_getAttributes(zelObjectType *objType,
        uint16_t numAttributes, zelObjectAttr **attributes)
{
    return zelObjectType_run(__func__, objType, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, attributes,
                ZEL_PARAMETER(attributes)) < 0)
            return -1;
        // A larger array is accepted and its surplus entries are left untouched: with 3 attributes
        // and room for 5, only entries 0 to 2 are written.
        if (numAttributes < objType->numAttributes)
            return zelError_set(error, "check array size",
                    ZEL_ERR_ARRAY_SIZE_TOO_SMALL, (unsigned) numAttributes);
        return zelObjectType_createAttributes(objType, attributes, error);
    });
}

// Creates a new object of this type; the caller receives it in obj. The null pointers mean there
// is no existing instance to wrap.
int zelObjectType_createObject(zelObjectType *objType, zelObject **obj)
{
    return zelObjectType_run(__func__, objType, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, obj, ZEL_PARAMETER(obj)) < 0)
            return -1;
        return zelObject_allocate(objType, nullptr, nullptr, nullptr, obj,
                error);
    });
}
