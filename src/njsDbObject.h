// Records of database objects in JavaScript: the class record of an object
// or collection type (wrapped into the prototype of the type's class), the
// record of one of its attributes, and the record of an instance.
#ifndef NJS_DB_OBJECT_H
#define NJS_DB_OBJECT_H

#include "njsStmt.h"

struct njsDbObjectType;

// one attribute of an object type
struct njsDbObjectAttr {
    zelObjectAttr *attr;
    njsVarentaDb *varentaDb;
    uint32_t dbType;
    uint32_t nativeType;
    // the class record of the attribute's object type, if it has one
    njsDbObjectType *typeRecord;
    // the type that declares the attribute (for the messages naming it)
    njsDbObjectType *ownerRecord;
    // owned by the attribute handle
    const char *name;
    uint32_t nameLength;
};

// the type of the elements of a collection
struct njsDbObjectElementType {
    uint32_t dbType;
    uint32_t nativeType;
    njsDbObjectType *typeRecord;
};

// the class record of an object or collection type; the classes of nested
// types stay alive through the type properties on this prototype
struct njsDbObjectType {
    zelObjectType *objectType;
    njsVarentaDb *varentaDb;
    uint16_t numAttributes;
    njsDbObjectAttr *attributes;
    napi_property_descriptor *descriptors;
    njsDbObjectElementType elementType;
    napi_ref jsConstructor;
    char *fqn;
    uint32_t fqnLength;
    bool isCollection;
};

// the record of an instance: the object handle is made on first use
struct njsBaseDbObject {
    zelObject *handle;
    njsDbObjectType *type;
};

extern const njsClassSpec njsClassDefBaseDbObject;

// the class of a type, set up on its first use; conn is the Connection
// whose _getDbObjectClassJS makes the classes
bool njsDbObjectType_getClass(napi_env env, napi_value conn,
        njsVarentaDb *varentaDb, zelObjectType *objectType,
        njsDbObjectType **record);
// the JavaScript class of a class record
bool njsDbObjectType_getClassValue(napi_env env, const njsDbObjectType *type,
        napi_value *cls);
// the class record a prototype carries, or null
bool njsDbObjectType_fromPrototype(napi_env env, napi_value prototype,
        njsDbObjectType **record);
// the class record of a class made by the package, or null for any other
// value
bool njsDbObjectType_fromClass(napi_env env, napi_value value,
        njsDbObjectType **record);
// the Connection that made the calling object of a call (the connection
// itself, or the result set or object that came from it)
bool njsDbObjectType_getConnection(njsAsyncCall *call, napi_env env,
        napi_value *conn);
// the classes of the object columns of a query (main thread)
bool njsDbObjectType_getColumnClasses(njsAsyncCall *call, napi_env env,
        njsVar *vars, uint32_t numVars);
// the type properties named by baseName: the type number, its name and,
// for object types, the class
bool njsDbObjectType_addTypeProperties(napi_env env, napi_value target,
        const char *baseName, uint32_t dbType,
        const njsDbObjectType *typeRecord);
napi_value njsConnection_getDbObjectClass(napi_env env,
        napi_callback_info info);

// the accessors of attributes (their data is the attribute record)
napi_value njsDbObject_getAttributeValue(napi_env env,
        napi_callback_info info);
napi_value njsDbObject_setAttributeValue(napi_env env,
        napi_callback_info info);

// instances
bool njsDbObject_wrapHandle(napi_env env, njsDbObjectType *type,
        zelObject *handle, napi_value *result);
bool njsBaseDbObject_getInstance(napi_env env, napi_value object,
        njsBaseDbObject **record);
// the class record of an instance, without making its object handle
bool njsDbObject_getType(napi_env env, napi_value object,
        njsDbObjectType **type);
bool njsDbObject_fromPlainValue(napi_env env, njsDbObjectType *type,
        napi_value value, napi_value *result);

#endif
