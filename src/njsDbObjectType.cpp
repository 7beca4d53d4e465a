// The classes of database object types: the package makes one class per
// type and connection; the first time the add-on meets a class it wraps the
// type's record into the class's prototype and puts the type's description
// and one accessor per attribute on it. Also Connection._getDbObjectClass.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "njsDbObject.h"

// the prototype of a set-up class carries this tag with its record
static const napi_type_tag njsDbObjectTypeTag = NJS_TYPE_TAG(16);

// the most result sets and objects between a calling object and the
// connection it came from
#define NJS_MAX_PARENT_DEPTH 64


//-----------------------------------------------------------------------------
// njsDbObjectType_nativeType()
//   The native type attributes and elements are read and written with: the
// driver's default, except that dates and timestamps travel as
// milliseconds so that they become Date objects.
//-----------------------------------------------------------------------------
static uint32_t njsDbObjectType_nativeType(const zelTypeInfo *typeInfo)
{
    if (typeInfo->dbType >= ZEL_DB_TYPE_DATE &&
            typeInfo->dbType <= ZEL_DB_TYPE_TIMESTAMP_LTZ)
        return ZEL_NATIVE_DOUBLE;
    return typeInfo->defaultNativeType;
}


//-----------------------------------------------------------------------------
// njsDbObjectType_finalize()
//   Releases the handles of a class record and frees it; runs when the
// class's prototype is collected.
//-----------------------------------------------------------------------------
static void njsDbObjectType_free(napi_env env, njsDbObjectType *type)
{
    if (type->attributes) {
        for (uint16_t i = 0; i < type->numAttributes; i++) {
            if (type->attributes[i].attr)
                zelObjectAttr_release(type->attributes[i].attr);
        }
        free(type->attributes);
    }
    free(type->descriptors);
    if (type->objectType)
        zelObjectType_release(type->objectType);
    if (type->jsConstructor)
        napi_delete_reference(env, type->jsConstructor);
    free(type->fqn);
    free(type);
}

static void njsDbObjectType_finalize(napi_env env, void *record, void *hint)
{
    (void) hint;
    njsDbObjectType_free(env, (njsDbObjectType*) record);
}


//-----------------------------------------------------------------------------
// njsDbObjectType_fromPrototype()
//   The class record wrapped into a prototype, or null when the prototype
// carries none.
//-----------------------------------------------------------------------------
bool njsDbObjectType_fromPrototype(napi_env env, napi_value prototype,
        njsDbObjectType **record)
{
    napi_valuetype valueType;
    bool isTagged = false;

    *record = NULL;
    NJS_CHECK_NAPI(env, napi_typeof(env, prototype, &valueType))
    if (valueType != napi_object)
        return true;
    NJS_CHECK_NAPI(env, napi_check_object_type_tag(env, prototype,
            &njsDbObjectTypeTag, &isTagged))
    if (isTagged)
        NJS_CHECK_NAPI(env, napi_unwrap(env, prototype, (void**) record))
    return true;
}


//-----------------------------------------------------------------------------
// njsDbObjectType_getClassValue()
//   The JavaScript class of a class record. The record holds its class
// weakly: the class keeps its prototype and the prototype the record, so a
// strong reference would keep all three alive for good. The class is gone
// only when its prototype no longer names it as its constructor.
//-----------------------------------------------------------------------------
bool njsDbObjectType_getClassValue(napi_env env, const njsDbObjectType *type,
        napi_value *cls)
{
    NJS_CHECK_NAPI(env, napi_get_reference_value(env, type->jsConstructor,
            cls))
    if (!*cls) {
        napi_throw_error(env, NULL, "the class of a database object type "
                "was collected while its objects remain");
        return false;
    }
    return true;
}

// sets the type properties named by baseName on target
bool njsDbObjectType_addTypeProperties(napi_env env,
        napi_value target, const char *baseName, uint32_t dbType,
        const njsDbObjectType *typeRecord)
{
    napi_value cls = NULL;

    if (!typeRecord)
        return njsUtils_addTypeProperties(env, target, baseName, dbType,
                NULL, 0, NULL);
    if (!njsDbObjectType_getClassValue(env, typeRecord, &cls))
        return false;
    return njsUtils_addTypeProperties(env, target, baseName, dbType,
            typeRecord->fqn, typeRecord->fqnLength, cls);
}


//-----------------------------------------------------------------------------
// njsDbObjectType_fillAttributes()
//   The attribute records of an object type, their descriptions in the
// prototype's "attributes" object and one accessor per attribute.
//-----------------------------------------------------------------------------
static bool njsDbObjectType_fillAttributes(napi_env env, napi_value conn,
        njsDbObjectType *type, napi_value prototype)
{
    zelObjectAttr **handles;
    napi_value attributes, description, name;
    zelObjectAttrInfo info;
    int status;

    type->attributes = (njsDbObjectAttr*) calloc(type->numAttributes,
            sizeof(njsDbObjectAttr));
    type->descriptors = (napi_property_descriptor*)
            calloc(type->numAttributes, sizeof(napi_property_descriptor));
    handles = (zelObjectAttr**) calloc(type->numAttributes,
            sizeof(zelObjectAttr*));
    if (!type->attributes || !type->descriptors || !handles) {
        free(handles);
        return njsError_throw(env, errInsufficientMemory);
    }
    status = zelObjectType_getAttributes(type->objectType,
            type->numAttributes, handles);
    for (uint16_t i = 0; status == 0 && i < type->numAttributes; i++)
        type->attributes[i].attr = handles[i];
    free(handles);
    if (status < 0)
        return njsError_throwDriver(env, type->varentaDb);

    NJS_CHECK_NAPI(env, napi_create_object(env, &attributes))
    for (uint16_t i = 0; i < type->numAttributes; i++) {
        njsDbObjectAttr *attr = &type->attributes[i];
        if (zelObjectAttr_getInfo(attr->attr, &info) < 0)
            return njsError_throwDriver(env, type->varentaDb);
        attr->varentaDb = type->varentaDb;
        attr->ownerRecord = type;
        attr->name = info.name;
        attr->nameLength = info.nameLength;
        attr->dbType = info.typeInfo.dbType;
        attr->nativeType = njsDbObjectType_nativeType(&info.typeInfo);
        if (info.typeInfo.objectType && !njsDbObjectType_getClass(env, conn,
                type->varentaDb, info.typeInfo.objectType,
                &attr->typeRecord))
            return false;
        NJS_CHECK_NAPI(env, napi_create_object(env, &description))
        if (!njsDbObjectType_addTypeProperties(env, description, "type",
                attr->dbType, attr->typeRecord) ||
                !njsUtils_createString(env, attr->name, attr->nameLength,
                        &name))
            return false;
        NJS_CHECK_NAPI(env, napi_set_property(env, attributes, name,
                description))
        napi_property_descriptor *descriptor = &type->descriptors[i];
        descriptor->name = name;
        descriptor->getter = njsDbObject_getAttributeValue;
        descriptor->setter = njsDbObject_setAttributeValue;
        descriptor->attributes = napi_default;
        descriptor->data = attr;
    }
    NJS_CHECK_NAPI(env, napi_set_named_property(env, prototype, "attributes",
            attributes))
    NJS_CHECK_NAPI(env, napi_define_properties(env, prototype,
            type->numAttributes, type->descriptors))
    return true;
}


//-----------------------------------------------------------------------------
// njsDbObjectType_fill()
//   Fills a new class record from the type's information and describes the
// type on its prototype.
//-----------------------------------------------------------------------------
static bool njsDbObjectType_fill(napi_env env, napi_value conn,
        njsDbObjectType *type, const zelObjectTypeInfo *info,
        napi_value cls, napi_value prototype)
{
    napi_value isCollection;
    int length;

    type->numAttributes = info->numAttributes;
    type->isCollection = info->isCollection != 0;
    length = snprintf(NULL, 0, "%.*s.%.*s", (int) info->schemaLength,
            info->schema, (int) info->nameLength, info->name);
    type->fqn = (char*) malloc((size_t) length + 1);
    if (!type->fqn)
        return njsError_throw(env, errInsufficientMemory);
    snprintf(type->fqn, (size_t) length + 1, "%.*s.%.*s",
            (int) info->schemaLength, info->schema, (int) info->nameLength,
            info->name);
    type->fqnLength = (uint32_t) length;
    NJS_CHECK_NAPI(env, napi_create_reference(env, cls, 0,
            &type->jsConstructor))

    // the accessors come last: once defined, they point into this record
    if (!njsUtils_createBool(env, type->isCollection, &isCollection))
        return false;
    NJS_CHECK_NAPI(env, napi_set_named_property(env, prototype,
            "isCollection", isCollection))
    if (type->isCollection) {
        njsDbObjectElementType *element = &type->elementType;
        element->dbType = info->elementTypeInfo.dbType;
        element->nativeType =
                njsDbObjectType_nativeType(&info->elementTypeInfo);
        if (info->elementTypeInfo.objectType &&
                !njsDbObjectType_getClass(env, conn, type->varentaDb,
                        info->elementTypeInfo.objectType,
                        &element->typeRecord))
            return false;
        if (!njsDbObjectType_addTypeProperties(env, prototype,
                "elementType", element->dbType, element->typeRecord))
            return false;
    } else if (type->numAttributes > 0 &&
            !njsDbObjectType_fillAttributes(env, conn, type, prototype)) {
        return false;
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsDbObjectType_getClass()
//   The class record of a type: the package gives the class for the type's
// schema and name (the same class every time), whose prototype is set up
// once.
//-----------------------------------------------------------------------------
bool njsDbObjectType_getClass(napi_env env, napi_value conn,
        njsVarentaDb *varentaDb, zelObjectType *objectType,
        njsDbObjectType **record)
{
    napi_value method, args[2], cls, prototype;
    zelObjectTypeInfo info;
    njsDbObjectType *type;

    if (zelObjectType_getInfo(objectType, &info) < 0)
        return njsError_throwDriver(env, varentaDb);
    if (!njsUtils_createString(env, info.schema, info.schemaLength,
                    &args[0]) ||
            !njsUtils_createString(env, info.name, info.nameLength, &args[1]))
        return false;
    NJS_CHECK_NAPI(env, napi_get_named_property(env, conn,
            "_getDbObjectClassJS", &method))
    NJS_CHECK_NAPI(env, napi_call_function(env, conn, method, 2, args, &cls))
    NJS_CHECK_NAPI(env, napi_get_named_property(env, cls, "prototype",
            &prototype))
    if (!njsDbObjectType_fromPrototype(env, prototype, record))
        return false;
    if (*record)
        return true;

    type = (njsDbObjectType*) calloc(1, sizeof(njsDbObjectType));
    if (!type)
        return njsError_throw(env, errInsufficientMemory);
    type->varentaDb = varentaDb;
    if (zelObjectType_addRef(objectType) < 0) {
        free(type);
        return njsError_throwDriver(env, varentaDb);
    }
    type->objectType = objectType;
    if (!njsDbObjectType_fill(env, conn, type, &info, cls, prototype)) {
        njsDbObjectType_free(env, type);
        return false;
    }
    if (napi_type_tag_object(env, prototype, &njsDbObjectTypeTag) != napi_ok ||
            napi_wrap(env, prototype, type, njsDbObjectType_finalize, NULL,
                    NULL) != napi_ok) {
        njsDbObjectType_free(env, type);
        return njsError_throwLastNodeApi(env);
    }
    *record = type;
    return true;
}


//-----------------------------------------------------------------------------
// njsDbObjectType_fromClass()
//   The class record of a value that is a class set up by the add-on, else
// null.
//-----------------------------------------------------------------------------
bool njsDbObjectType_fromClass(napi_env env, napi_value value,
        njsDbObjectType **record)
{
    napi_valuetype valueType;
    napi_value prototype;

    *record = NULL;
    NJS_CHECK_NAPI(env, napi_typeof(env, value, &valueType))
    if (valueType != napi_function)
        return true;
    NJS_CHECK_NAPI(env, napi_get_named_property(env, value, "prototype",
            &prototype))
    return njsDbObjectType_fromPrototype(env, prototype, record);
}


//-----------------------------------------------------------------------------
// njsDbObjectType_getConnection()
//   The Connection a call's calling object belongs to: the object itself,
// or the connection its chain of _parentObj properties ends at.
//-----------------------------------------------------------------------------
bool njsDbObjectType_getConnection(njsAsyncCall *call, napi_env env,
        napi_value *conn)
{
    napi_value current = call->jsCallingObjValue;
    napi_valuetype valueType;
    bool isConnection;

    for (int depth = 0; depth < NJS_MAX_PARENT_DEPTH; depth++) {
        NJS_CHECK_NAPI(env, napi_typeof(env, current, &valueType))
        if (valueType != napi_object)
            break;
        NJS_CHECK_NAPI(env, napi_check_object_type_tag(env, current,
                &njsClassDefConnection.typeTag, &isConnection))
        if (isConnection) {
            *conn = current;
            return true;
        }
        NJS_CHECK_NAPI(env, napi_get_named_property(env, current,
                "_parentObj", &current))
    }
    return njsError_throw(env, errInvalidConnection);
}


//-----------------------------------------------------------------------------
// njsDbObjectType_getColumnClasses()
//   The class records of the object columns of a query that have none yet.
//-----------------------------------------------------------------------------
bool njsDbObjectType_getColumnClasses(njsAsyncCall *call, napi_env env,
        njsVar *vars, uint32_t numVars)
{
    napi_value conn = NULL;

    for (uint32_t i = 0; i < numVars; i++) {
        njsVar *var = &vars[i];
        if (!var->objectType || var->objectTypeRecord)
            continue;
        if (!conn && !njsDbObjectType_getConnection(call, env, &conn))
            return false;
        if (!njsDbObjectType_getClass(env, conn, call->varentaDb,
                var->objectType, &var->objectTypeRecord))
            return false;
    }
    return true;
}


//-----------------------------------------------------------------------------
// _getDbObjectClass(name)
//   The class of the type of that name, described on the worker thread.
//-----------------------------------------------------------------------------
static bool njsDbObjectType_getClassWork(njsAsyncCall *call)
{
    if (zelConn_getObjectType(call->conn, call->objectTypeName,
            call->objectTypeNameLength, &call->objectType) < 0)
        return njsAsyncCall_setErrorDriver(call);
    return true;
}

static bool njsDbObjectType_getClassAfterWork(njsAsyncCall *call,
        napi_env env, napi_value *result)
{
    njsDbObjectType *type;

    if (!njsAsyncCall_getJsValues(call, env) ||
            !njsDbObjectType_getClass(env, call->jsCallingObjValue,
                    call->varentaDb, call->objectType, &type))
        return false;
    return njsDbObjectType_getClassValue(env, type, result);
}

napi_value njsConnection_getDbObjectClass(napi_env env,
        napi_callback_info info)
{
    njsAsyncCall *call;
    napi_value args[1];
    bool ok;

    if (!njsConnection_createCall(env, info, 1, args, &call))
        return NULL;
    ok = njsUtils_getStringArg(env, args, 0, &call->objectTypeName,
            &call->objectTypeNameLength);
    return njsAsyncCall_finishArgs(call, env, ok, "GetDbObjectClass",
            njsDbObjectType_getClassWork, njsDbObjectType_getClassAfterWork);
}
