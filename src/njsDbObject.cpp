// Instances of database object types: the record behind a JavaScript
// instance and its object handle (made on first use), the attribute
// accessors, the collection methods of BaseDbObject, and the conversions of
// attribute and element values between JavaScript and the driver. Every
// member runs on the main thread.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "njsDbObject.h"

// the most classes between an instance's own prototype and its type's
#define NJS_MAX_CLASS_DEPTH 16

// the type of a value in an attribute or element: its database type, the
// native type it travels in and, for objects, the class of its type
struct njsDbObjectValueType {
    // Selects the case in njsDbObject_toJS, so it decides how a value that was read is turned into
    // JavaScript.
    uint32_t dbType;
    // The native type the driver is asked for on a read. It has to agree with dbType, because
    // njsDbObject_toJS picks the member of the value union from dbType and, for NUMBER, from this
    // field.
    uint32_t nativeType;
    // May be NULL. An object value is then refused with a conversion error on reading, and so is a
    // plain JavaScript object on writing.
    njsDbObjectType *typeRecord;
};

// a value made from JavaScript for the driver: the text of a string is
// copied and freed after the driver call
struct njsDbObjectValue {
    // The native type actually sent, which can differ from the attribute's own. The number 2.5
    // given to an INT64 attribute travels as a double, for example.
    uint32_t nativeType;
    // Borrows its pointers: bytes point into text or into a JavaScript Buffer, and an object is
    // the instance's own handle. It is good only for the driver call made straight after the
    // conversion.
    zelData data;
    // NULL for everything except strings, so the caller can pass it to free() whatever the value
    // was.
    char *text;
};


//-----------------------------------------------------------------------------
// njsBaseDbObject_finalize()
//   Releases the object handle of a collected instance.
//-----------------------------------------------------------------------------
static void njsBaseDbObject_finalize(napi_env env, void *record, void *hint)
{
    // The record comes from calloc() in njsBaseDbObject_attach, hence the plain free() at the end.
    njsBaseDbObject *object = (njsBaseDbObject*) record;

    (void) env;
    (void) hint;
    // An instance whose record was made without create, and on which no member was called later,
    // has no object handle to give up.
    if (object->handle)
        zelObject_release(object->handle);
    free(object);
}


//-----------------------------------------------------------------------------
// njsBaseDbObject_attach()
//   The record of an instance; the first call wraps one into it. A
// collection is reached through a proxy whose _target is the instance. With
// create set, an instance without an object handle gets a new, empty one.
//-----------------------------------------------------------------------------
static bool njsBaseDbObject_isTagged(napi_env env, napi_value value,
        bool *isTagged)
{
    // Values that are not objects are answered with false and no exception, which lets the caller
    // go on to its own tests and its own error.
    napi_valuetype valueType;

    *isTagged = false;
    NJS_CHECK_NAPI(env, napi_typeof(env, value, &valueType))
    if (valueType == napi_object)
        NJS_CHECK_NAPI(env, napi_check_object_type_tag(env, value,
                &njsClassDefBaseDbObject.typeTag, isTagged))
    return true;
}

// Finds the record in three steps: the object itself if it carries the type tag, else the object
// in its _target property, else a new record for an instance seen for the first time. The tag is
// tested before any napi_unwrap, so a foreign object's wrapped pointer is not read as a
// njsBaseDbObject.
static bool njsBaseDbObject_attach(napi_env env, napi_value object,
        bool create, njsBaseDbObject **record)
{
    napi_value target = object, proxied, prototype;
    njsDbObjectType *type = NULL;
    napi_valuetype valueType;
    njsBaseDbObject *temp;
    bool isTagged;

    if (!njsBaseDbObject_isTagged(env, object, &isTagged))
        return false;
    if (!isTagged) {
        NJS_CHECK_NAPI(env, napi_typeof(env, object, &valueType))
        if (valueType == napi_object) {
            // An untagged object is either a proxy or an instance not wrapped yet. On the latter
            // _target is normally undefined, the inner test fails, and target stays the object
            // itself.
            NJS_CHECK_NAPI(env, napi_get_named_property(env, object,
                    "_target", &proxied))
            NJS_CHECK_NAPI(env, napi_typeof(env, proxied, &valueType))
            if (valueType == napi_object) {
                // From here on the work is done on the proxied instance. Wrapping the proxy
                // instead would leave two records, and so two object handles, for one collection.
                target = proxied;
                if (!njsBaseDbObject_isTagged(env, target, &isTagged))
                    return false;
            }
        }
    }
    if (isTagged) {
        NJS_CHECK_NAPI(env, napi_unwrap(env, target, (void**) &temp))
    } else {
        // the class of the type, or a class derived from it
        prototype = target;
        // Each turn moves one prototype up and asks whether it belongs to a database type. An
        // instance of the type's class matches on the first turn, one of a class derived from it
        // on the second. The end of the chain is null, which the typeof test catches before
        // napi_get_prototype is called on it.
        for (int depth = 0; !type && depth < NJS_MAX_CLASS_DEPTH; depth++) {
            NJS_CHECK_NAPI(env, napi_typeof(env, prototype, &valueType))
            if (valueType != napi_object)
                break;
            NJS_CHECK_NAPI(env, napi_get_prototype(env, prototype,
                    &prototype))
            if (!njsDbObjectType_fromPrototype(env, prototype, &type))
                return false;
        }
        // Reached when the chain ended or the depth limit was met without a match, as when a
        // method is borrowed and called on an ordinary object.
        if (!type) {
            napi_throw_type_error(env, NULL, "BaseDbObject member called on "
                    "an object that is not a database object");
            return false;
        }
        // Zeroed memory matters here: a NULL handle is the mark for "no object made yet", tested
        // below and in the finalizer.
        temp = (njsBaseDbObject*) calloc(1, sizeof(njsBaseDbObject));
        if (!temp)
            return njsError_throw(env, errInsufficientMemory);
        temp->type = type;
        // Until the wrap succeeds the record belongs to this function, which must free it on
        // failure. Afterwards it belongs to the instance and the finalizer frees it.
        if (!njsClassSpec_wrap(env, &njsClassDefBaseDbObject, target, temp)) {
            free(temp);
            return false;
        }
    }
    // If the driver fails here the record stays wrapped with a NULL handle and is not freed. The
    // next call finds the tag, skips the wrapping and tries to create the object again.
    if (create && !temp->handle &&
            zelObjectType_createObject(temp->type->objectType,
                    &temp->handle) < 0)
        return njsError_throwDriver(env, temp->type->varentaDb);
    *record = temp;
    return true;
}

bool njsBaseDbObject_getInstance(napi_env env, napi_value object,
        njsBaseDbObject **record)
{
    // On success record->handle is not NULL, which the members below rely on when they pass it to
    // the driver without a test.
    return njsBaseDbObject_attach(env, object, true, record);
}

bool njsDbObject_getType(napi_env env, napi_value object,
        njsDbObjectType **type)
{
    njsBaseDbObject *record;

    // Asking for the type needs no object in the driver, so none is created for an instance that
    // has not got one.
    if (!njsBaseDbObject_attach(env, object, false, &record))
        return false;
    *type = record->type;
    return true;
}


//-----------------------------------------------------------------------------
// njsDbObject_wrapHandle()
//   A new instance of a type's class for an object handle; the instance
// takes a reference of its own.
//-----------------------------------------------------------------------------
bool njsDbObject_wrapHandle(napi_env env, njsDbObjectType *type,
        zelObject *handle, napi_value *result)
{
    // The caller keeps its own reference and must still release it, whether this succeeds or
    // fails. Both njsDbObject_toJS and njsDbObject_copy do so right after the call.
    njsBaseDbObject *record;
    napi_value cls;

    if (!njsDbObjectType_getClassValue(env, type, &cls))
        return false;
    // The constructor is called without arguments, unlike in njsDbObject_fromPlainValue, since the
    // contents come with the handle.
    NJS_CHECK_NAPI(env, napi_new_instance(env, cls, 0, NULL, result))
    if (!njsBaseDbObject_attach(env, *result, false, &record))
        return false;
    // The reference is taken before the record is changed, so a failure leaves the record as it
    // was. Taking it before the release below also keeps the object alive should both handles be
    // the same one.
    if (zelObject_addRef(handle) < 0)
        return njsError_throwDriver(env, type->varentaDb);
    // The constructor may already have given the instance an object of its own if it used any
    // member; that one is replaced.
    if (record->handle)
        zelObject_release(record->handle);
    record->handle = handle;
    return true;
}


//-----------------------------------------------------------------------------
// njsDbObject_fromPlainValue()
//   A new instance of a type's class made from a plain value (the class's
// constructor reads its attributes or elements), as used where an object
// is expected and another value is given.
//-----------------------------------------------------------------------------
bool njsDbObject_fromPlainValue(napi_env env, njsDbObjectType *type,
        napi_value value, napi_value *result)
{
    napi_value cls;

    if (!njsDbObjectType_getClassValue(env, type, &cls))
        return false;
    // The one argument is the plain value. For nested plain values the constructor's assignments
    // lead back through njsDbObject_fromJS to this function, one level deeper each time. An
    // exception thrown by the constructor makes this call fail.
    NJS_CHECK_NAPI(env, napi_new_instance(env, cls, 1, &value, result))
    return true;
}


//-----------------------------------------------------------------------------
// njsDbObject_throwConversion()
//   The message for a value that cannot be converted: about the attribute
// when there is one, else about the collection's elements.
//-----------------------------------------------------------------------------
static bool njsDbObject_throwConversion(napi_env env,
        const njsDbObjectType *owner, const njsDbObjectAttr *attr,
        bool toJS)
{
    // Four messages are possible. A getter that fails reports errConvertFromObjAttr, while
    // append() with an unsuitable value reports errConvertToObjElement. The result is false, so
    // callers can return it directly.
    if (attr)
        return njsError_throw(env, (toJS) ? errConvertFromObjAttr :
                errConvertToObjAttr, (int) attr->nameLength, attr->name,
                (int) owner->fqnLength, owner->fqn);
    return njsError_throw(env, (toJS) ? errConvertFromObjElement :
            errConvertToObjElement, (int) owner->fqnLength, owner->fqn);
}


//-----------------------------------------------------------------------------
// njsDbObject_getLob()
//   A Lob for a LOB value read from an object: it takes over the handle the
// driver made, reads its sizes now, and keeps the type's connection alive.
//-----------------------------------------------------------------------------
static bool njsDbObject_getLob(napi_env env, const njsDbObjectType *owner,
        uint32_t dbType, zelLob *lob, napi_value *result)
{
    // Owns lob from the start: on every path out, the handle has either been taken over by the new
    // Lob or been released here.
    napi_value cls, conn;
    bool ok;

    // the Lob is made outside any asynchronous call: only the main record
    // of this stand-in call is read
    njsAsyncCall *call = (njsAsyncCall*) calloc(1, sizeof(njsAsyncCall));
    if (!call) {
        zelLob_release(lob);
        return njsError_throw(env, errInsufficientMemory);
    }
    // Needed by njsLob_new, which receives this record in place of a running call. The other
    // members stay zero from calloc().
    call->varentaDb = owner->varentaDb;
    ok = njsDbObjectType_getClassValue(env, owner, &cls);
    // The connection is stored as a property of the type's class, so it is found through the class
    // value and not through the instance being read.
    if (ok && napi_get_named_property(env, cls, "_connection",
            &conn) != napi_ok)
        ok = njsError_throwLastNodeApi(env);
    // The address of lob is passed so that the handle can be cleared once the Lob has taken it.
    // What is left in lob afterwards tells whether there is still something to release.
    if (ok)
        ok = njsLob_new(call, env, &lob, dbType, false, NULL, conn, result);
    free(call);
    // Covers the failures before njsLob_new was reached as well as those in which it did not take
    // the handle.
    if (lob)
        zelLob_release(lob);
    return ok;
}


//-----------------------------------------------------------------------------
// njsDbObject_toJS()
//   The JavaScript value of an attribute or element read from the driver.
// LOB and object values come as handles of their own, which are given up
// here.
//-----------------------------------------------------------------------------
static bool njsDbObject_toJS(napi_env env, const njsDbObjectType *owner,
        const njsDbObjectAttr *attr, const njsDbObjectValueType *valueType,
        zelData *data, napi_value *result)
{
    // Only an address is formed here; it is read in the string and RAW cases, where the union
    // really holds bytes.
    zelBytes *bytes = &data->value.asBytes;
    zelObject *object;
    void *copy;
    bool ok;

    // Tested before the switch because the union has no usable value for a null. It also means
    // that a null of a type with no case below reads as null and raises no error.
    if (data->isNull)
        return njsUtils_createNull(env, result);
    switch (valueType->dbType) {
        case ZEL_DB_TYPE_VARCHAR:
        case ZEL_DB_TYPE_NVARCHAR:
        case ZEL_DB_TYPE_CHAR:
        case ZEL_DB_TYPE_NCHAR:
            return njsUtils_createString(env, bytes->ptr, bytes->length,
                    result);
        case ZEL_DB_TYPE_RAW:
            // The bytes are copied into memory owned by the Buffer, so the result does not depend
            // on how long the driver keeps its own.
            NJS_CHECK_NAPI(env, napi_create_buffer_copy(env, bytes->length,
                    bytes->ptr, &copy, result))
            return true;
        case ZEL_DB_TYPE_BINARY_FLOAT:
            NJS_CHECK_NAPI(env, napi_create_double(env, data->value.asFloat,
                    result))
            return true;
        case ZEL_DB_TYPE_BINARY_DOUBLE:
            NJS_CHECK_NAPI(env, napi_create_double(env, data->value.asDouble,
                    result))
            return true;
        case ZEL_DB_TYPE_BINARY_INTEGER:
            NJS_CHECK_NAPI(env, napi_create_int64(env, data->value.asInt64,
                    result))
            return true;
        case ZEL_DB_TYPE_NUMBER:
            // NUMBER is the one type here with two native forms. The value must be taken from the
            // member matching the type the driver was asked for, or the bits of an integer would
            // be read as a double.
            if (valueType->nativeType == ZEL_NATIVE_INT64) {
                NJS_CHECK_NAPI(env, napi_create_int64(env,
                        data->value.asInt64, result))
            } else {
                NJS_CHECK_NAPI(env, napi_create_double(env,
                        data->value.asDouble, result))
            }
            return true;
        case ZEL_DB_TYPE_DATE:
        case ZEL_DB_TYPE_TIMESTAMP:
        case ZEL_DB_TYPE_TIMESTAMP_TZ:
        case ZEL_DB_TYPE_TIMESTAMP_LTZ:
            // The driver value is a double in the unit of a JavaScript Date, milliseconds since
            // 1970 UTC. njsDbObject_fromJS sends dates in the same form, so no conversion is
            // needed either way.
            NJS_CHECK_NAPI(env, napi_create_date(env, data->value.asDouble,
                    result))
            return true;
        case ZEL_DB_TYPE_CLOB:
        case ZEL_DB_TYPE_NCLOB:
        case ZEL_DB_TYPE_BLOB:
            return njsDbObject_getLob(env, owner, valueType->dbType,
                    data->value.asLob, result);
        case ZEL_DB_TYPE_BOOLEAN:
            return njsUtils_createBool(env, data->value.asBoolean != 0,
                    result);
        case ZEL_DB_TYPE_OBJECT:
            object = data->value.asObject;
            // Without a class for the type there is nothing to make an instance of, so this is a
            // conversion error.
            ok = (valueType->typeRecord) ?
                    njsDbObject_wrapHandle(env, valueType->typeRecord, object,
                            result) :
                    njsDbObject_throwConversion(env, owner, attr, true);
            // Done after both outcomes: a wrapped instance holds its own reference by now, and
            // after a failure nobody else would release this one.
            zelObject_release(object);
            return ok;
        default:
            return njsDbObject_throwConversion(env, owner, attr, true);
    }
}


//-----------------------------------------------------------------------------
// njsDbObject_fromJS()
//   A JavaScript value as a value for an attribute or element of the given
// type. A plain object given for an object type becomes an instance of that
// type's class first. On success the caller frees value->text after the
// driver call.
//-----------------------------------------------------------------------------
static bool njsDbObject_fromJS(napi_env env, const njsDbObjectType *owner,
        const njsDbObjectAttr *attr, const njsDbObjectValueType *valueType,
        napi_value jsValue, njsDbObjectValue *value)
{
    // Works from the JavaScript type of the value and not from the database type, except for
    // integers and plain objects. Whether a string suits a given attribute, for example, is left
    // to the driver call that follows.
    napi_value baseClass, instance;
    njsBaseDbObject *record;
    napi_valuetype jsType;
    bool flag, isDate, isBuffer, isInstance;
    size_t length;
    double number;
    void *data;

    // Clears text before any return, which is what allows njsDbObject_write to free it
    // unconditionally after success.
    memset(value, 0, sizeof(*value));
    value->nativeType = valueType->nativeType;
    NJS_CHECK_NAPI(env, napi_typeof(env, jsValue, &jsType))
    switch (jsType) {
        case napi_undefined:
        case napi_null:
            // A null has no native type of its own and keeps that of the attribute. As undefined
            // is stored the same way, it reads back as null.
            value->data.isNull = 1;
            return true;
        case napi_boolean:
            NJS_CHECK_NAPI(env, napi_get_value_bool(env, jsValue, &flag))
            value->nativeType = ZEL_NATIVE_BOOLEAN;
            value->data.value.asBoolean = flag;
            return true;
        case napi_number:
            NJS_CHECK_NAPI(env, napi_get_value_double(env, jsValue, &number))
            // integer attributes take integers as they are
            if (valueType->nativeType == ZEL_NATIVE_INT64 &&
                    number == trunc(number) && fabs(number) < 9.2e18) {
                // With an INT64 attribute, 7 is sent as an integer but 7.5 as a double, since
                // trunc(7.5) is 7. NaN fails the equality and infinity the range test, so both go
                // as doubles. The limit lies just under 2^63, about 9.223e18, which keeps the cast
                // within int64_t.
                value->data.value.asInt64 = (int64_t) number;
                return true;
            }
            value->nativeType = ZEL_NATIVE_DOUBLE;
            value->data.value.asDouble = number;
            return true;
        case napi_string:
            // The length goes straight into the value, while the pointer has to be set separately
            // because text is kept for freeing.
            if (!njsUtils_copyStringFromJS(env, jsValue, &value->text,
                    &value->data.value.asBytes.length))
                return false;
            value->nativeType = ZEL_NATIVE_BYTES;
            value->data.value.asBytes.ptr = value->text;
            return true;
        case napi_object:
            break;
        default:
            // Functions, symbols and BigInt values end up here.
            return njsDbObject_throwConversion(env, owner, attr, false);
    }
    // Dates and Buffers are objects to napi_typeof as well. They are sorted out first, so that
    // neither is taken for a plain object and handed to a class constructor.
    NJS_CHECK_NAPI(env, napi_is_date(env, jsValue, &isDate))
    if (isDate) {
        NJS_CHECK_NAPI(env, napi_get_date_value(env, jsValue, &number))
        value->nativeType = ZEL_NATIVE_DOUBLE;
        value->data.value.asDouble = number;
        return true;
    }
    NJS_CHECK_NAPI(env, napi_is_buffer(env, jsValue, &isBuffer))
    if (isBuffer) {
        NJS_CHECK_NAPI(env, napi_get_buffer_info(env, jsValue, &data,
                &length))
        value->nativeType = ZEL_NATIVE_BYTES;
        // The Buffer's own memory is used without a copy. This works because the driver call
        // happens before control returns to JavaScript, where the Buffer could be changed or
        // collected.
        value->data.value.asBytes.ptr = (char*) data;
        value->data.value.asBytes.length = (uint32_t) length;
        return true;
    }
    // The class is shared by all database types, so this test tells an instance of any of them
    // from a plain object.
    NJS_CHECK_NAPI(env, napi_get_reference_value(env,
            owner->varentaDb->jsBaseDbObjectConstructor, &baseClass))
    NJS_CHECK_NAPI(env, napi_instanceof(env, jsValue, baseClass,
            &isInstance))
    instance = jsValue;
    if (!isInstance) {
        // A plain object makes sense only where an object is expected and its class is known;
        // given to a NUMBER attribute it is refused.
        if (valueType->dbType != ZEL_DB_TYPE_OBJECT ||
                !valueType->typeRecord)
            return njsDbObject_throwConversion(env, owner, attr, false);
        if (!njsDbObject_fromPlainValue(env, valueType->typeRecord, jsValue,
                &instance))
            return false;
    }
    // Also resolves a collection's proxy to its instance, and creates the driver object if the
    // instance was never used before.
    if (!njsBaseDbObject_getInstance(env, instance, &record))
        return false;
    value->nativeType = ZEL_NATIVE_OBJECT;
    // No reference is added. The instance, even one just made from a plain value, is held by the
    // handle scope of the running callback and keeps the object alive through the driver call.
    value->data.value.asObject = record->handle;
    return true;
}


//-----------------------------------------------------------------------------
// njsDbObject_readArgs()
//   Entry of every member of an instance: exactly numArgs arguments, and
// the instance's record with its object handle.
//-----------------------------------------------------------------------------
static bool njsDbObject_readArgs(napi_env env, napi_callback_info info,
        size_t numArgs, napi_value *args, njsBaseDbObject **record,
        void **data)
{
    // Goes in as the room in args and comes back as the number of arguments really given. With
    // setElement(1, 2, 3), two are stored but 3 is reported, so extra arguments are noticed
    // without overrunning the array.
    size_t actualArgs = numArgs;
    napi_value thisArg;

    NJS_CHECK_NAPI(env, napi_get_cb_info(env, info, &actualArgs, args,
            &thisArg, data))
    if (actualArgs != numArgs)
        return njsError_throw(env, errInvalidNumberOfParameters);
    // Every member thus starts with an object in the driver: even reading length on a fresh
    // collection first creates an empty one.
    return njsBaseDbObject_getInstance(env, thisArg, record);
}

// an index or count argument: a number holding a 32-bit signed integer
static bool njsDbObject_getIndexArg(napi_env env, napi_value *args,
        int32_t *index)
{
    // Looks at args[0] alone, which is why setElement() can pass its whole array and why the error
    // names parameter 1. A string such as "3" is refused and not converted.
    napi_valuetype valueType;
    double number;

    NJS_CHECK_NAPI(env, napi_typeof(env, args[0], &valueType))
    if (valueType != napi_number)
        return njsError_throw(env, errInvalidParameterValue, 1);
    // Casting to an integer and back must give the same number: 3 stays 3 and passes, while 2.5
    // becomes 2 and is rejected.
    NJS_CHECK_NAPI(env, napi_get_value_double(env, args[0], &number))
    if (number != (double) (int32_t) number)
        return njsError_throw(env, errInvalidParameterValue, 1);
    *index = (int32_t) number;
    return true;
}

// the element type of a collection as a value type
static njsDbObjectValueType njsDbObject_elementType(
        const njsDbObjectType *type)
{
    // Gives elements the same shape as attributes, so both share the conversion functions; a NULL
    // attr is what marks an element there.
    return { type->elementType.dbType, type->elementType.nativeType,
            type->elementType.typeRecord };
}

// an index the driver reported, or undefined when there is none
static napi_value njsDbObject_createIndex(napi_env env, int exists,
        int32_t index)
{
    // The separate exists flag is needed because 0 and negative numbers can be real indexes, so no
    // index value could stand for "none". A NULL result means that an exception is pending.
    napi_value result;

    if (exists) {
        if (napi_create_int32(env, index, &result) != napi_ok)
            return (njsError_throwLastNodeApi(env), nullptr);
    } else if (napi_get_undefined(env, &result) != napi_ok) {
        return (njsError_throwLastNodeApi(env), nullptr);
    }
    return result;
}

// throws the driver's error of the module's context
static napi_value njsDbObject_throwDriver(napi_env env,
        const njsBaseDbObject *record)
{
    // Returns NULL so that a callback can throw and leave in one statement.
    njsError_throwDriver(env, record->type->varentaDb);
    return NULL;
}


//-----------------------------------------------------------------------------
// njsDbObject_write()
//   Converts a JavaScript value for an attribute (or, without one, for an
// element) and hands it to a driver call, freeing the converted text
// afterwards.
//-----------------------------------------------------------------------------
template <typename Write>
static bool njsDbObject_write(napi_env env, njsBaseDbObject *record,
        const njsDbObjectAttr *attr, const njsDbObjectValueType *valueType,
        napi_value jsValue, Write write)
{
    // Conversion messages name the type that owns the attribute. For an element that is the
    // collection's own type.
    const njsDbObjectType *owner = (attr) ? attr->ownerRecord : record->type;
    njsDbObjectValue value;
    int status;

    if (!njsDbObject_fromJS(env, owner, attr, valueType, jsValue, &value))
        return false;
    // The callback must be done with the value when it returns, as the text is freed on the next
    // line. The status is kept so that the freeing happens on failure too.
    status = write(&value);
    free(value.text);
    if (status < 0)
        return njsError_throwDriver(env, record->type->varentaDb);
    return true;
}


//-----------------------------------------------------------------------------
// attribute accessors
//-----------------------------------------------------------------------------
napi_value njsDbObject_getAttributeValue(napi_env env,
        napi_callback_info info)
{
    njsBaseDbObject *record;
    // One getter serves all attributes: which one is meant comes from the data pointer of the
    // property through which it was called.
    njsDbObjectAttr *attr;
    napi_value result;
    zelData data;

    if (!njsDbObject_readArgs(env, info, 0, NULL, &record, (void**) &attr))
        return NULL;
    // The native type requested here is the one put into valueType below, so njsDbObject_toJS
    // reads the member the driver filled.
    if (zelObject_getAttributeValue(record->handle, attr->attr,
            attr->nativeType, &data) < 0)
        return njsDbObject_throwDriver(env, record);
    njsDbObjectValueType valueType = { attr->dbType, attr->nativeType,
            attr->typeRecord };
    if (!njsDbObject_toJS(env, attr->ownerRecord, attr, &valueType, &data,
            &result))
        return NULL;
    return result;
}

napi_value njsDbObject_setAttributeValue(napi_env env,
        napi_callback_info info)
{
    njsBaseDbObject *record;
    njsDbObjectAttr *attr;
    napi_value arg;

    if (!njsDbObject_readArgs(env, info, 1, &arg, &record, (void**) &attr))
        return NULL;
    njsDbObjectValueType valueType = { attr->dbType, attr->nativeType,
            attr->typeRecord };
    // The result is not looked at: a setter has nothing to return, and a failure has already left
    // an exception pending for JavaScript.
    njsDbObject_write(env, record, attr, &valueType, arg,
            [&](njsDbObjectValue *value) {
                return zelObject_setAttributeValue(record->handle,
                        attr->attr, value->nativeType, &value->data);
            });
    return NULL;
}


//-----------------------------------------------------------------------------
// collection methods
//-----------------------------------------------------------------------------

// append(value)
static napi_value njsDbObject_append(napi_env env, napi_callback_info info)
{
    njsBaseDbObject *record;
    napi_value arg;

    if (!njsDbObject_readArgs(env, info, 1, &arg, &record, NULL))
        return NULL;
    // Has to follow njsDbObject_readArgs, which is what sets record.
    njsDbObjectValueType valueType = njsDbObject_elementType(record->type);
    njsDbObject_write(env, record, NULL, &valueType, arg,
            [&](njsDbObjectValue *value) {
                return zelObject_appendElement(record->handle,
                        value->nativeType, &value->data);
            });
    return NULL;
}

// copy(): a new instance of the same class holding a copy
static napi_value njsDbObject_copy(napi_env env, napi_callback_info info)
{
    njsBaseDbObject *record;
    napi_value result;
    zelObject *copy;
    bool ok;

    if (!njsDbObject_readArgs(env, info, 0, NULL, &record, NULL))
        return NULL;
    // The new handle comes with one reference, owned by this function until the release below.
    if (zelObject_copy(record->handle, &copy) < 0)
        return njsDbObject_throwDriver(env, record);
    ok = njsDbObject_wrapHandle(env, record->type, copy, &result);
    // Runs whether or not the wrapping worked. On success the new instance's reference remains; on
    // failure this frees the copy.
    zelObject_release(copy);
    return (ok) ? result : NULL;
}

// deleteElement(index)
static napi_value njsDbObject_deleteElement(napi_env env,
        napi_callback_info info)
{
    njsBaseDbObject *record;
    napi_value arg;
    int32_t index = 0;

    // The || chain stops at the first failure with its exception pending, so later steps do not
    // run on values that were never set.
    if (!njsDbObject_readArgs(env, info, 1, &arg, &record, NULL) ||
            !njsDbObject_getIndexArg(env, &arg, &index))
        return NULL;
    if (zelObject_deleteElementByIndex(record->handle, index) < 0)
        return njsDbObject_throwDriver(env, record);
    return NULL;
}

// the value of the element at index
static bool njsDbObject_readElement(napi_env env, njsBaseDbObject *record,
        int32_t index, napi_value *result)
{
    // Shared by getElement() and getValues(), so both convert elements in the same way and give
    // the same errors.
    njsDbObjectValueType valueType = njsDbObject_elementType(record->type);
    zelData data;

    if (zelObject_getElementValueByIndex(record->handle, index,
            valueType.nativeType, &data) < 0)
        return njsError_throwDriver(env, record->type->varentaDb);
    return njsDbObject_toJS(env, record->type, NULL, &valueType, &data,
            result);
}

// getElement(index)
static napi_value njsDbObject_getElement(napi_env env,
        napi_callback_info info)
{
    njsBaseDbObject *record;
    napi_value arg, result;
    int32_t index = 0;

    if (!njsDbObject_readArgs(env, info, 1, &arg, &record, NULL) ||
            !njsDbObject_getIndexArg(env, &arg, &index) ||
            !njsDbObject_readElement(env, record, index, &result))
        return NULL;
    return result;
}

// getFirstIndex(), getLastIndex()
template <int (*getIndex)(zelObject*, int32_t*, int*)>
static napi_value njsDbObject_getEndIndex(napi_env env,
        napi_callback_info info)
{
    njsBaseDbObject *record;
    int32_t index = 0;
    int exists;

    if (!njsDbObject_readArgs(env, info, 0, NULL, &record, NULL))
        return NULL;
    // An empty collection is no error: exists comes back as 0 and the method returns undefined.
    if (getIndex(record->handle, &index, &exists) < 0)
        return njsDbObject_throwDriver(env, record);
    return njsDbObject_createIndex(env, exists, index);
}

// getNextIndex(index), getPrevIndex(index)
template <int (*getIndex)(zelObject*, int32_t, int32_t*, int*)>
static napi_value njsDbObject_getNearIndex(napi_env env,
        napi_callback_info info)
{
    njsBaseDbObject *record;
    int32_t index = 0, result = 0;
    napi_value arg;
    int exists;

    if (!njsDbObject_readArgs(env, info, 1, &arg, &record, NULL) ||
            !njsDbObject_getIndexArg(env, &arg, &index))
        return NULL;
    // The index passed in is the starting point of the search and the result is kept apart from
    // it. Past either end the method returns undefined, which can serve as the end of a loop in
    // JavaScript.
    if (getIndex(record->handle, index, &result, &exists) < 0)
        return njsDbObject_throwDriver(env, record);
    return njsDbObject_createIndex(env, exists, result);
}

// getKeys(), getValues(): the indexes or the values in index order
template <bool values>
static napi_value njsDbObject_getAll(napi_env env, napi_callback_info info)
{
    njsBaseDbObject *record;
    napi_value result, element;
    int32_t size, index = 0;
    uint32_t pos = 0;
    int exists;

    if (!njsDbObject_readArgs(env, info, 0, NULL, &record, NULL))
        return NULL;
    // Starting from the first index instead of counting from 0 to size lets the loop pass over
    // gaps and begin at whatever index the collection uses.
    if (zelObject_getSize(record->handle, &size) < 0 ||
            zelObject_getFirstIndex(record->handle, &index, &exists) < 0)
        return njsDbObject_throwDriver(env, record);
    if (napi_create_array_with_length(env, (size_t) size, &result) !=
            napi_ok)
        return (njsError_throwLastNodeApi(env), nullptr);
    // With no elements, exists is 0 from the start and the result is an empty array.
    while (exists) {
        if (values) {
            if (!njsDbObject_readElement(env, record, index, &element))
                return NULL;
        } else if (napi_create_int32(env, index, &element) != napi_ok) {
            return (njsError_throwLastNodeApi(env), nullptr);
        }
        // Array positions are counted apart from the collection's indexes, so the result has no
        // holes and getKeys()[i] belongs to getValues()[i] as long as the collection is unchanged.
        if (napi_set_element(env, result, pos++, element) != napi_ok)
            return (njsError_throwLastNodeApi(env), nullptr);
        // The current index goes in by value and is then overwritten with the next one, which
        // makes reusing the variable possible.
        if (zelObject_getNextIndex(record->handle, index, &index,
                &exists) < 0)
            return njsDbObject_throwDriver(env, record);
    }
    // the size counts the deleted elements of a table as well: the array
    // ends with the last element found
    if (pos < (uint32_t) size) {
        // With size 5 and elements left at 1, 3 and 5, three positions are filled and the length
        // is cut from 5 to 3. Otherwise the array would end in two empty places.
        if (napi_create_uint32(env, pos, &element) != napi_ok ||
                napi_set_named_property(env, result, "length",
                        element) != napi_ok)
            return (njsError_throwLastNodeApi(env), nullptr);
    }
    return result;
}

// hasElement(index)
static napi_value njsDbObject_hasElement(napi_env env,
        napi_callback_info info)
{
    njsBaseDbObject *record;
    napi_value arg, result;
    int32_t index = 0;
    int exists;

    if (!njsDbObject_readArgs(env, info, 1, &arg, &record, NULL) ||
            !njsDbObject_getIndexArg(env, &arg, &index))
        return NULL;
    // Finding no element is an answer and not an error; only a failed driver call throws.
    if (zelObject_getElementExistsByIndex(record->handle, index,
            &exists) < 0)
        return njsDbObject_throwDriver(env, record);
    if (!njsUtils_createBool(env, exists != 0, &result))
        return NULL;
    return result;
}

// length
static napi_value njsDbObject_getLength(napi_env env,
        napi_callback_info info)
{
    njsBaseDbObject *record;
    napi_value result;
    int32_t size;

    if (!njsDbObject_readArgs(env, info, 0, NULL, &record, NULL))
        return NULL;
    // This is the driver's size, which for a table with deleted elements can be larger than the
    // number of keys from getKeys().
    if (zelObject_getSize(record->handle, &size) < 0)
        return njsDbObject_throwDriver(env, record);
    if (napi_create_int32(env, size, &result) != napi_ok)
        return (njsError_throwLastNodeApi(env), nullptr);
    return result;
}

// setElement(index, value)
static napi_value njsDbObject_setElement(napi_env env,
        napi_callback_info info)
{
    njsBaseDbObject *record;
    napi_value args[2];
    int32_t index = 0;

    // The index is checked before the value is converted, so a bad index does not cause an
    // instance to be built from a plain value.
    if (!njsDbObject_readArgs(env, info, 2, args, &record, NULL) ||
            !njsDbObject_getIndexArg(env, args, &index))
        return NULL;
    njsDbObjectValueType valueType = njsDbObject_elementType(record->type);
    njsDbObject_write(env, record, NULL, &valueType, args[1],
            [&](njsDbObjectValue *value) {
                return zelObject_setElementValueByIndex(record->handle,
                        index, value->nativeType, &value->data);
            });
    return NULL;
}

// trim(count)
static napi_value njsDbObject_trim(napi_env env, napi_callback_info info)
{
    njsBaseDbObject *record;
    napi_value arg;
    int32_t count = 0;

    if (!njsDbObject_readArgs(env, info, 1, &arg, &record, NULL) ||
            !njsDbObject_getIndexArg(env, &arg, &count))
        return NULL;
    // Must come before the cast below, which would turn -1 into 4294967295. A count of 0 passes
    // and is left to the driver.
    if (count < 0) {
        njsError_throw(env, errInvalidParameterValue, 1);
        return NULL;
    }
    if (zelObject_trim(record->handle, (uint32_t) count) < 0)
        return njsDbObject_throwDriver(env, record);
    return NULL;
}


// The fourth field, left NULL here, is the getter. A template instance can be passed as fn as long
// as it has a single argument; a comma between template arguments would split it into two macro
// arguments.
#define NJS_METHOD(name, fn)                                                  \
    { name, NULL, fn, NULL, NULL, NULL, napi_default, NULL }

// Ends with an entry whose name is NULL, so new members go before it. The length entry has a
// getter but no setter, which makes it read-only from JavaScript.
static const napi_property_descriptor njsClassProperties[] = {
    NJS_METHOD("append", njsDbObject_append),
    NJS_METHOD("copy", njsDbObject_copy),
    NJS_METHOD("deleteElement", njsDbObject_deleteElement),
    NJS_METHOD("getElement", njsDbObject_getElement),
    NJS_METHOD("getFirstIndex",
            njsDbObject_getEndIndex<zelObject_getFirstIndex>),
    NJS_METHOD("getKeys", njsDbObject_getAll<false>),
    NJS_METHOD("getLastIndex",
            njsDbObject_getEndIndex<zelObject_getLastIndex>),
    NJS_METHOD("getNextIndex",
            njsDbObject_getNearIndex<zelObject_getNextIndex>),
    NJS_METHOD("getPrevIndex",
            njsDbObject_getNearIndex<zelObject_getPrevIndex>),
    NJS_METHOD("getValues", njsDbObject_getAll<true>),
    NJS_METHOD("hasElement", njsDbObject_hasElement),
    { "length", NULL, NULL, njsDbObject_getLength, NULL, NULL, napi_default,
            NULL },
    NJS_METHOD("setElement", njsDbObject_setElement),
    NJS_METHOD("trim", njsDbObject_trim),
    { NULL, NULL, NULL, NULL, NULL, NULL, napi_default, NULL }
};

// The type tag in this record is the one njsBaseDbObject_isTagged compares with, and so what tells
// a wrapped instance from one still to be wrapped. The finalizer and the record size belong to the
// struct that njsBaseDbObject_attach allocates; a new owned field there needs its release in the
// finalizer.
const njsClassSpec njsClassDefBaseDbObject = {
    "BaseDbObject", sizeof(njsBaseDbObject), njsBaseDbObject_finalize,
    njsClassProperties, NULL, false, NJS_TYPE_TAG(6), 0
};
