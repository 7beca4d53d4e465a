// vxlObjectAttrFunction.cpp - the SQL function vxl_attr.
#include "vxlObjectAttrFunction.h"

#include "vxlCall.h"
#include "vxlEngine.h"
#include "vxlObjectErrors.h"
#include "vxlObjectStore.h"
#include "vxlStored.h"
#include "vxlTypeCatalog.h"
#include "vxlWork.h"

#include <sqlite3.h>

namespace {

// The attribute's value as the engine's result; a failure as its message.
int attributeResult(VxlCall &call, VxlWork &work, sqlite3_context *context, sqlite3_value **args)
{
    VXLError *error = call.error();
    std::string_view stored(static_cast<const char *>(sqlite3_value_blob(args[0])),
                            static_cast<size_t>(sqlite3_value_bytes(args[0])));
    std::string attribute(reinterpret_cast<const char *>(sqlite3_value_text(args[1])),
                          static_cast<size_t>(sqlite3_value_bytes(args[1])));
    std::string schema, name;
    std::shared_ptr<const VxlTypeDef> def;
    if (!vxlObjectStore_typeOf(stored, schema, name))
        return vxlError_set(error, VXL_ERR_NOT_AN_OBJECT, "the value");
    if (vxlTypeCatalog_load(error, *work.database, schema, name, def) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!def)
        return vxlError_set(error, VXL_ERR_NO_SUCH_TYPE, (schema + "." + name).c_str());
    int index = def->attributeIndex(attribute);
    if (index < 0)
        return vxlError_set(error, VXL_ERR_NO_SUCH_ATTRIBUTE, attribute.c_str(), def->fullName().c_str());
    VxlInstance *instance = nullptr;
    VXLEnv *env = static_cast<VxlHandle *>(static_cast<void *>(call.svc()))->env;
    if (vxlInstance_create(env, error, def, nullptr, instance) != VXL_SUCCESS)
        return VXL_ERROR;
    int status = vxlGuard(error, [&] {
        if (vxlObjectStore_read(error, stored, *instance) != VXL_SUCCESS)
            return VXL_ERROR;
        size_t i = static_cast<size_t>(index);
        const VxlSlot &slot = instance->attributes[i];
        const VxlValueType &type = def->attributes[i].type;
        if (instance->indicator[0] == -1 || instance->indicator[i + 1] == -1) {
            sqlite3_result_null(context);
            return VXL_SUCCESS;
        }
        std::string text;
        switch (type.typeCode) {
        case VXL_TYPECODE_VARCHAR2:
        case VXL_TYPECODE_CHAR:
            sqlite3_result_text(context, slot.string->bytes.data(), static_cast<int>(slot.string->bytes.size()),
                                SQLITE_TRANSIENT);
            return VXL_SUCCESS;
        case VXL_TYPECODE_RAW:
            sqlite3_result_blob(context, slot.raw->bytes.data(), static_cast<int>(slot.raw->bytes.size()),
                                SQLITE_TRANSIENT);
            return VXL_SUCCESS;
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
        case VXL_TYPECODE_OBJECT:
        case VXL_TYPECODE_NAMEDCOLLECTION:
            if (vxlObjectStore_write(error, *slot.instance, text) != VXL_SUCCESS)
                return VXL_ERROR;
            sqlite3_result_blob(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            return VXL_SUCCESS;
        default: sqlite3_result_int64(context, slot.integer); return VXL_SUCCESS;
        }
        sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return VXL_SUCCESS;
    });
    vxlHandle_destroy(instance);
    return status;
}

void attrFunction(sqlite3_context *context, int count, sqlite3_value **args)
{
    (void)count;
    auto *work = static_cast<VxlWork *>(sqlite3_user_data(context));
    VxlCall *call = work->call;
    if (!call) {
        sqlite3_result_error(context, "ZKV-22316: vxl_attr runs only in a session's statements", -1);
        return;
    }
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    if (attributeResult(*call, *work, context, args) != VXL_SUCCESS) {
        const VXLError *error = vxlHandle_as<VXLError>(call->error());
        sqlite3_result_error(context, error ? error->errors.message : "ZKV-22316", -1);
    }
}

} // namespace

int vxlObjectAttrFunction_register(VXLError *error, VxlWork &work)
{
    if (sqlite3_create_function_v2(work.db, "vxl_attr", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &work,
                                   attrFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        return vxlEngine_error(error, work.db);
    return VXL_SUCCESS;
}
