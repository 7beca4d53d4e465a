// zelObject.h - object and collection types described on a connection
// (zelObjectType.cpp), their attributes (zelObjectAttr.cpp), instances of
// them (zelObject.cpp, collections in zelObjectCollection.cpp) and values
// moved between instances and zelData records (zelObjectConvert.cpp).
#ifndef ZEL_OBJECT_H
#define ZEL_OBJECT_H

#include "zel.h"
#include "zelConn.h"
#include "zelConvert.h"
#include "zelHandle.h"
#include "zelVxl.h"

struct zelObjectType {
    zelHandleHeader header;
    zelConn *conn;                  // one reference
    VXLType *tdo;                   // pinned
    uint16_t typeCode;
    char *schema;
    uint32_t schemaLength;
    char *name;
    uint32_t nameLength;
    zelTypeInfo elementTypeInfo;    // collections; holds its object type
    bool isCollection;
    uint16_t numAttributes;
};

struct zelObjectAttr {
    zelHandleHeader header;
    zelObjectType *belongsToType;   // one reference
    char *name;
    uint32_t nameLength;
    zelTypeInfo typeInfo;           // holds its object type
};

struct zelObject {
    zelHandleHeader header;
    zelObjectType *type;            // one reference
    uint32_t openSlot;              // in the connection's open objects
    void *instance;
    void *indicator;
    zelObject *dependsOn;           // one reference; owns the instance
    bool freeIndicator;             // a separate allocation of a fetch
    bool closing;                   // under the environment's lock
    // a NUMBER last read as text, valid until the next such read
    char numberText[ZEL_NUMBER_AS_TEXT_CHARS * 2];
};

// A type from a parameter descriptor read as handleType, whose name is
// attribute nameAttribute (VXL_ATTR_NAME after a describe by name,
// VXL_ATTR_TYPE_NAME for columns, attributes and elements).
int zelObjectType_createFromParam(zelConn *conn, void *param,
        uint32_t handleType, uint32_t nameAttribute, zelObjectType **objType,
        zelErrorContext *error);
void zelObjectType_free(void *handle, zelErrorContext *error);
// Copies a text attribute of a descriptor into owned memory.
int zelObjectType_readText(void *param, uint32_t handleType,
        uint32_t attribute, const char *action, char **text,
        uint32_t *textLength, zelErrorContext *error);

// The attribute at the 1-based position of a type's list of attributes.
int zelObjectAttr_create(zelObjectType *objType, void *list,
        uint32_t position, zelObjectAttr **attr, zelErrorContext *error);
void zelObjectAttr_free(void *handle, zelErrorContext *error);

// Whether two handles stand for the same type; ZEL-1056 naming both when
// found is not expected.
bool zelObjectType_isSame(const zelObjectType *found,
        const zelObjectType *expected);
int zelObjectType_checkSame(const zelObjectType *found,
        const zelObjectType *expected, const char *action,
        zelErrorContext *error);

// An object of the type: a new, empty instance when instance is none,
// else a view of it (inside dependsOn when given, else owned and put in
// the connection's list of open objects).
int zelObject_allocate(zelObjectType *type, void *instance, void *indicator,
        zelObject *dependsOn, zelObject **obj, zelErrorContext *error);
// Frees the instances of the objects still open on a closing connection.
void zelObject_closeAllOf(zelConn *conn, zelErrorContext *error);
void zelObject_free(void *handle, zelErrorContext *error);

// The pattern of the object functions: the entry check, then the
// connected check of the type's connection, then the body inside its gate.
template <typename Body>
int zelObject_run(const char *fnName, zelObject *obj, Body &&body)
{
    return zelConn_runFor(fnName, obj, ZEL_HTYPE_OBJECT,
            [&]() { return obj->type->conn; }, std::forward<Body>(body));
}

// A value held inside an instance, described by typeInfo, as a zelData
// record of nativeType (zelObjectConvert.cpp); indicatorStruct is that of
// an object or collection value. Handles made for LOB and object values
// are the caller's.
int zelObject_valueToData(zelObject *obj, const zelTypeInfo *typeInfo,
        int16_t nullIndicator, void *indicatorStruct, void *value,
        uint32_t nativeType, zelData *data, zelErrorContext *error);

// A zelData record in the form an instance holds (zelObjectConvert.cpp);
// the value lives in the record until zelObjectValue_release.
struct zelObjectValue {
    int16_t scalarIndicator;
    void *indicatorStruct;          // of an object value
    const void *value;              // what the library copies from
    union {
        VXLNumber asNumber;
        VXLDate asDate;
        float asFloat;
        double asDouble;
        int32_t asInt32;
        void *asInstance;           // a collection is passed by pointer
    } scalar;
    VXLLobLocator *locator;         // the value of a LOB
    // made for the call and freed by zelObjectValue_release
    zelEnv *env;
    VXLString *string;
    VXLRaw *raw;
    VXLDateTime *timestamp;
    uint32_t timestampType;
    zelLob *tempLob;
};
int zelObjectValue_fromData(zelObjectValue *value, zelObject *obj,
        const zelTypeInfo *typeInfo, uint32_t nativeType, zelData *data,
        zelErrorContext *error);
void zelObjectValue_release(zelObjectValue *value, zelErrorContext *error);

#endif // ZEL_OBJECT_H
