// vxlObjectAttrFunction.cpp - the SQL function vxl_attr.
#include "vxlObjectAttrFunction.h"

#include "vxlCall.h"
#include "vxlCollFunction.h"
#include "vxlEngine.h"
#include "vxlObjectConstructor.h"
#include "vxlObjectErrors.h"
#include "vxlObjectLob.h"
#include "vxlObjectStore.h"
#include "vxlStored.h"
#include "vxlTypeCatalog.h"
#include "vxlWork.h"

#include <sqlite3.h>

// Rebuilds an instance from its stored bytes: the type name is read from the bytes, its definition
// is fetched from the catalog, and the instance is filled in. On success the caller owns the
// instance and must destroy it. vxl_coll uses this as well as the attribute functions.
int vxlObjectAttrFunction_load(VxlCall &call, VxlWork &work, sqlite3_value *value,
                               VxlInstance *&instance)
{
    VXLError *error = call.error();
    // This is a view of SQLite's own buffer, not a copy, so it is good only during this function
    // call.
    std::string_view stored(static_cast<const char *>(sqlite3_value_blob(value)),
                            static_cast<size_t>(sqlite3_value_bytes(value)));
    std::string schema, name;
    std::shared_ptr<const VxlTypeDef> def;
    if (!vxlObjectStore_typeOf(stored, schema, name))
        return vxlError_set(error, VXL_ERR_NOT_AN_OBJECT, "the value");
    if (vxlTypeCatalog_load(error, *work.database, schema, name, def) != VXL_SUCCESS)
        return VXL_ERROR;
    // The catalog load can succeed without finding the type, so an empty def is a separate case
    // from a failed load.
    if (!def)
        return vxlError_set(error, VXL_ERR_NO_SUCH_TYPE, (schema + "." + name).c_str());
    // The cast through void * reaches the common VxlHandle part without the full service type. It
    // works only while that part sits at the very start of the service handle.
    VXLEnv *env = static_cast<VxlHandle *>(static_cast<void *>(call.svc()))->env;
    if (vxlInstance_create(env, error, def, nullptr, instance) != VXL_SUCCESS)
        return VXL_ERROR;
    // The instance exists by now but is not yet the caller's, so a failed read has to free it
    // here.
    if (vxlObjectStore_read(error, stored, *instance) != VXL_SUCCESS) {
        vxlHandle_destroy(instance);
        return VXL_ERROR;
    }
    return VXL_SUCCESS;
}

// Expects a slot that is not null, because several cases follow its pointers without a test. Both
// callers rule out null first and call this inside vxlGuard. Cases that break leave their value in
// text for the shared ending; the others set the result themselves.
int vxlObjectAttrFunction_result(VXLError *error, sqlite3_context *context, VxlSlot &slot,
                                 const VxlValueType &type)
{
    std::string text;
    switch (type.typeCode) {
    case VXL_TYPECODE_VARCHAR2:
    case VXL_TYPECODE_CHAR:
        // The bytes belong to an instance that is destroyed soon after, so SQLite is told to copy
        // them. The same goes for the other text and blob results.
        sqlite3_result_text(context, slot.string->bytes.data(), static_cast<int>(slot.string->bytes.size()),
                            SQLITE_TRANSIENT);
        return VXL_SUCCESS;
    case VXL_TYPECODE_RAW:
        sqlite3_result_blob(context, slot.raw->bytes.data(), static_cast<int>(slot.raw->bytes.size()),
                            SQLITE_TRANSIENT);
        return VXL_SUCCESS;
    // These go out as text, not as an SQLite integer or real, so the value is not squeezed through
    // a double on the way.
    case VXL_TYPECODE_NUMBER:
    case VXL_TYPECODE_INTEGER:
    case VXL_TYPECODE_FLOAT:
        if (vxlStored_numberToText(error, &slot.number, text) != VXL_SUCCESS)
            return VXL_ERROR;
        break;
    case VXL_TYPECODE_BFLOAT: sqlite3_result_double(context, slot.real4); return VXL_SUCCESS;
    case VXL_TYPECODE_BDOUBLE: sqlite3_result_double(context, slot.real8); return VXL_SUCCESS;
    case VXL_TYPECODE_DATE: vxlStored_dateToText(slot.date, text); break;
    case VXL_TYPECODE_TIMESTAMP:
        vxlStored_timestampToText(*slot.timestamp, VxlStoredTime::timestamp, text);
        break;
    case VXL_TYPECODE_TIMESTAMP_TZ:
        vxlStored_timestampToText(*slot.timestamp, VxlStoredTime::timestampTz, text);
        break;
    case VXL_TYPECODE_TIMESTAMP_LTZ:
        vxlStored_timestampToText(*slot.timestamp, VxlStoredTime::timestampLtz, text);
        break;
    // A nested object or collection comes out in stored form, so the result can be passed straight
    // to vxl_attr or vxl_coll to reach further in.
    case VXL_TYPECODE_OBJECT:
    case VXL_TYPECODE_NAMEDCOLLECTION:
        if (vxlObjectStore_write(error, *slot.instance, text) != VXL_SUCCESS)
            return VXL_ERROR;
        sqlite3_result_blob(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return VXL_SUCCESS;
    case VXL_TYPECODE_CLOB:
    case VXL_TYPECODE_BLOB:
    case VXL_TYPECODE_BFILE:
        if (vxlSlot_lobStored(error, slot, text) != VXL_SUCCESS)
            return VXL_ERROR;
        // All three are fetched the same way, but a CLOB leaves as text through the shared ending
        // while BLOB and BFILE leave as a blob.
        if (type.typeCode == VXL_TYPECODE_CLOB)
            break;
        sqlite3_result_blob(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return VXL_SUCCESS;
    // Type codes not listed above are read from the slot's integer.
    default: sqlite3_result_int64(context, slot.integer); return VXL_SUCCESS;
    }
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return VXL_SUCCESS;
}

namespace {

// The instance a stored value holds (a new one the caller frees) and the
// index of the attribute named.
int loaded(VxlCall &call, VxlWork &work, sqlite3_value **args, VxlInstance *&instance, int &index)
{
    VXLError *error = call.error();
    std::string attribute(reinterpret_cast<const char *>(sqlite3_value_text(args[1])),
                          static_cast<size_t>(sqlite3_value_bytes(args[1])));
    if (vxlObjectAttrFunction_load(call, work, args[0], instance) != VXL_SUCCESS)
        return VXL_ERROR;
    // On failure the instance is freed here, so callers clean up only after success. The message
    // is built first because it takes the type's name from the instance.
    if ((index = instance->def->attributeIndex(attribute)) < 0) {
        int status = vxlError_set(error, VXL_ERR_NO_SUCH_ATTRIBUTE, attribute.c_str(),
                                  instance->def->fullName().c_str());
        vxlHandle_destroy(instance);
        return status;
    }
    return VXL_SUCCESS;
}

// The attribute's value as the engine's result.
int attributeResult(VxlCall &call, VxlWork &work, sqlite3_context *context, sqlite3_value **args)
{
    VXLError *error = call.error();
    VxlInstance *instance = nullptr;
    int index = 0;
    if (loaded(call, work, args, instance, index) != VXL_SUCCESS)
        return VXL_ERROR;
    // This refers into the instance and does not hold the definition itself, so it must not be
    // used after the destroy below.
    const std::shared_ptr<const VxlTypeDef> &def = instance->def;
    int status = vxlGuard(error, [&] {
        size_t i = static_cast<size_t>(index);
        // Entry 0 of the indicator is for the whole object and entry i + 1 for attribute i, so the
        // attribute with index 2 has entry 3. Either one being null makes the result NULL, and the
        // slot is not read.
        if (instance->indicator[0] == -1 || instance->indicator[i + 1] == -1) {
            sqlite3_result_null(context);
            return VXL_SUCCESS;
        }
        return vxlObjectAttrFunction_result(error, context, instance->attributes[i],
                                            def->attributes[i].type);
    });
    vxlHandle_destroy(instance);
    return status;
}

// The stored value with the attribute set to args[2].
int attributeSet(VxlCall &call, VxlWork &work, sqlite3_context *context, sqlite3_value **args)
{
    VXLError *error = call.error();
    VxlInstance *instance = nullptr;
    int index = 0;
    // As in attributeResult, a failure here has already freed the instance. After it, every path
    // has to reach the destroy at the end.
    if (loaded(call, work, args, instance, index) != VXL_SUCCESS)
        return VXL_ERROR;
    int status = vxlGuard(error, [&] {
        size_t i = static_cast<size_t>(index);
        VxlSlot &slot = instance->attributes[i];
        // The old value is cleared before the new one is built in the same slot. Should that fail,
        // only this loaded copy is affected and the value passed in stays as it was.
        vxlSlot_clear(slot);
        bool null = false;
        if (vxlObjectConstructor_value(error, *instance, slot, instance->def->attributes[i].type, args[2],
                                       null) != VXL_SUCCESS)
            return VXL_ERROR;
        // The null state of an attribute is kept in the instance's indicator, not in the slot, and
        // has to be set in both directions: a null attribute that gets a value must stop being
        // null.
        instance->indicator[i + 1] = null ? -1 : 0;
        // The whole object is written out again, not just the attribute. SQL gets a new value and
        // must store it for the change to last.
        std::string stored;
        if (vxlObjectStore_write(error, *instance, stored) != VXL_SUCCESS)
            return VXL_ERROR;
        sqlite3_result_blob(context, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
        return VXL_SUCCESS;
    });
    vxlHandle_destroy(instance);
    return status;
}

// vxl_attr(value, name) and vxl_set_attr(value, name, new value).
void attrFunction(sqlite3_context *context, int count, sqlite3_value **args)
{
    // One callback serves both functions, and the argument count tells them apart. SQLite enforces
    // the counts 2 and 3 given at registration, so the arguments can be read without a check.
    auto *work = static_cast<VxlWork *>(sqlite3_user_data(context));
    VxlCall *call = work->call;
    if (!call) {
        sqlite3_result_error(context, "ZKV-22316: vxl_attr runs only in a session's statements", -1);
        return;
    }
    // Reading an attribute of a null object gives NULL, but setting one is an error, as there is
    // no stored type from which to build an object.
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        if (count == 3)
            sqlite3_result_error(context, "ZKV-06530: reference to uninitialized composite", -1);
        else
            sqlite3_result_null(context);
        return;
    }
    int status = count == 3 ? attributeSet(*call, *work, context, args)
                            : attributeResult(*call, *work, context, args);
    // The details are on the call's error handle. SQLite copies the message, so later use of the
    // handle does not alter it.
    if (status != VXL_SUCCESS) {
        const VXLError *error = vxlHandle_as<VXLError>(call->error());
        sqlite3_result_error(context, error ? error->errors.message : "ZKV-22316", -1);
    }
}

} // namespace

// Both functions get the address of work as their data, so it must outlive their use on the
// connection. If the first registration fails, the second is not tried.
int vxlObjectAttrFunction_register(VXLError *error, VxlWork &work)
{
    if (sqlite3_create_function_v2(work.db, "vxl_attr", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &work,
                                   attrFunction, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(work.db, "vxl_set_attr", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   &work, attrFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        return vxlEngine_error(error, work.db);
    // vxl_coll is registered from here too, so a session needs only this one call to get all three
    // functions.
    return vxlCollFunction_register(error, work);
}
