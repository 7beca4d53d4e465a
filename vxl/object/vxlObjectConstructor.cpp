// vxlObjectConstructor.cpp - the SQL functions that construct instances.
#include "vxlObjectConstructor.h"

#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlObjectAttrFunction.h"
#include "vxlObjectErrors.h"
#include "vxlObjectLob.h"
#include "vxlObjectStore.h"
#include "vxlStmtErrors.h"
#include "vxlStored.h"
#include "vxlTypeCatalog.h"
#include "vxlWork.h"

#include <sqlite3.h>

#include <atomic>
#include <set>
#include <vector>

namespace {

// Starts at 1 because a connection's `typesSeen` of 0 means it has not looked yet, so the first
// comparison in vxlObjectConstructor_ensure always differs.
std::atomic<uint64_t> typesGeneration{1};

// One is allocated for each registered function and freed by the destructor given to SQLite.
// `work` is only borrowed and has to outlive the registration.
struct ConstructorData {
    VxlWork *work;
    std::string name;
};

std::string textOf(sqlite3_value *value)
{
    // The text call must come before sqlite3_value_bytes: it may convert the value, and the length
    // has to be that of the converted text. Taking the length explicitly keeps embedded zero
    // bytes.
    const unsigned char *text = sqlite3_value_text(value);
    return std::string(text ? reinterpret_cast<const char *>(text) : "",
                       static_cast<size_t>(sqlite3_value_bytes(value)));
}

// Hexadecimal digits to bytes (an odd count read as if a 0 led).
bool fromHex(const std::string &text, std::string &bytes)
{
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    // With an odd count the first digit makes a byte by itself and pairs start at index 1, so
    // "ABC" gives 0A BC. The digits left are then even in number, which keeps `text[i + 1]` within
    // the text.
    size_t i = text.size() % 2;
    if (i && digit(text[0]) < 0)
        return false;
    if (i)
        bytes += static_cast<char>(digit(text[0]));
    for (; i < text.size(); i += 2) {
        int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}


// The stored form of the instance the arguments make.
int construct(VxlCall &call, const std::string &name, int count, sqlite3_value **args,
              std::string &stored)
{
    VXLError *error = call.error();
    std::shared_ptr<const VxlTypeDef> def;
    // The definition is found on each call and not kept with the function, so a name registered
    // earlier for a type since dropped fails here.
    if (vxlTypeCatalog_find(call, "", name, def) != VXL_SUCCESS)
        return VXL_ERROR;
    // An object takes exactly one argument per attribute: with two attributes, one or three
    // arguments are refused. A varray takes up to its limit, fewer or none included, and other
    // collections take any count.
    if (def->kind == VxlTypeKind::builtinRaw ||
        (def->kind == VxlTypeKind::object && static_cast<size_t>(count) != def->attributes.size()) ||
        (def->kind == VxlTypeKind::varray && static_cast<uint32_t>(count) > def->limit))
        return vxlError_set(error, VXL_ERR_INVALID_ARGUMENT_COUNT, name.c_str());
    VxlInstance *instance = nullptr;
    // The cast through `void *` relies on the session handle beginning with its VxlHandle part.
    VXLEnv *env = static_cast<VxlHandle *>(static_cast<void *>(call.svc()))->env;
    if (vxlInstance_create(env, error, def, nullptr, instance) != VXL_SUCCESS)
        return VXL_ERROR;
    int status = VXL_SUCCESS;
    // The loop ends at the first argument that fails, and control still reaches the destroy call
    // below, so the half-filled instance is released on each path.
    for (int i = 0; i < count && status == VXL_SUCCESS; i++) {
        bool null = false;
        size_t at = static_cast<size_t>(i);
        if (def->kind == VxlTypeKind::object) {
            status = vxlObjectConstructor_value(error, *instance, instance->attributes[at], def->attributes[at].type,
                              args[i], null);
            instance->indicator[at + 1] = null ? -1 : 0;
        } else {
            // Elements are numbered from 0, so nums_t(1, 2, 3) fills 0, 1 and 2. A null element is
            // marked in its slot, whereas an object's null attribute is marked in the indicator
            // array.
            VxlSlot &slot = instance->elements[i];
            status = vxlObjectConstructor_value(error, *instance, slot, def->element, args[i], null);
            slot.null = null ? -1 : 0;
        }
    }
    if (status == VXL_SUCCESS)
        status = vxlObjectStore_write(error, *instance, stored);
    vxlHandle_destroy(instance);
    return status;
}

void constructorFunction(sqlite3_context *context, int count, sqlite3_value **args)
{
    auto *data = static_cast<ConstructorData *>(sqlite3_user_data(context));
    // The function stays registered between calls, while `work->call` is set only when a call is
    // in progress, so it is read anew each time.
    VxlCall *call = data->work->call;
    if (!call) {
        sqlite3_result_error(context, "ZKV-04043: the type's constructor runs only in a session's statements", -1);
        return;
    }
    std::string stored;
    int status = vxlGuard(call->error(), [&] { return construct(*call, data->name, count, args, stored); });
    if (status != VXL_SUCCESS) {
        // SQLite copies the message, so the error handle may be reused afterwards. The fixed text
        // serves when the call has no valid error handle.
        const VXLError *error = vxlHandle_as<VXLError>(call->error());
        sqlite3_result_error(context, error ? error->errors.message : "ZKV-04043", -1);
        return;
    }
    // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because `stored` ends with
    // this function.
    sqlite3_result_blob(context, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
}

} // namespace

int vxlObjectConstructor_value(VXLError *error, VxlInstance &owner, VxlSlot &slot, const VxlValueType &type,
             sqlite3_value *value, bool &null)
{
    // A null value leaves the slot untouched and succeeds; recording it in the indicator or the
    // slot is up to the caller.
    null = sqlite3_value_type(value) == SQLITE_NULL;
    if (null)
        return VXL_SUCCESS;
    switch (type.typeCode) {
    case VXL_TYPECODE_VARCHAR2:
    case VXL_TYPECODE_CHAR:
    case VXL_TYPECODE_RAW: {
        bool raw = type.typeCode == VXL_TYPECODE_RAW;
        std::string bytes;
        // Bytes are taken as they are, and anything else is read as hexadecimal text. The number
        // 255 given for a RAW thus becomes the text "255" and then the two bytes 02 55.
        if (!raw)
            bytes = textOf(value);
        else if (sqlite3_value_type(value) == SQLITE_BLOB)
            bytes.assign(static_cast<const char *>(sqlite3_value_blob(value)),
                         static_cast<size_t>(sqlite3_value_bytes(value)));
        else if (!fromHex(textOf(value), bytes))
            return vxlError_set(error, VXL_ERR_INVALID_HEX);
        return vxlSlot_setBytes(error, owner, slot, type, std::move(bytes));
    }
    case VXL_TYPECODE_CLOB:
    case VXL_TYPECODE_BLOB:
    case VXL_TYPECODE_BFILE: {
        // A BLOB from bytes or hexadecimal text, a BFILE from bfilename().
        std::string bytes;
        if (type.typeCode == VXL_TYPECODE_CLOB)
            bytes = textOf(value);
        else if (sqlite3_value_type(value) == SQLITE_BLOB)
            bytes.assign(static_cast<const char *>(sqlite3_value_blob(value)),
                         static_cast<size_t>(sqlite3_value_bytes(value)));
        else if (type.typeCode == VXL_TYPECODE_BFILE)
            bytes = textOf(value); // no BFILE: refused as one
        else if (!fromHex(textOf(value), bytes))
            return vxlError_set(error, VXL_ERR_INVALID_HEX);
        return vxlSlot_setLobValue(error, owner, slot, type, std::move(bytes));
    }
    case VXL_TYPECODE_NUMBER:
    case VXL_TYPECODE_INTEGER:
    case VXL_TYPECODE_FLOAT: {
        std::string canonical;
        // Numbers go through their text, whatever form SQLite holds them in: it is first brought
        // to canonical form, and only that is converted into the slot.
        if (vxlStored_numberCanonical(error, textOf(value), canonical) != VXL_SUCCESS)
            return VXL_ERROR;
        return vxlStored_numberFromText(error, canonical, &slot.number);
    }
    case VXL_TYPECODE_BFLOAT: slot.real4 = static_cast<float>(sqlite3_value_double(value)); return VXL_SUCCESS;
    case VXL_TYPECODE_BDOUBLE: slot.real8 = sqlite3_value_double(value); return VXL_SUCCESS;
    case VXL_TYPECODE_DATE: return vxlStored_dateFromText(error, textOf(value), &slot.date);
    case VXL_TYPECODE_TIMESTAMP:
    case VXL_TYPECODE_TIMESTAMP_TZ:
    case VXL_TYPECODE_TIMESTAMP_LTZ: {
        VxlStoredTime kind = type.typeCode == VXL_TYPECODE_TIMESTAMP_TZ    ? VxlStoredTime::timestampTz
                             : type.typeCode == VXL_TYPECODE_TIMESTAMP_LTZ ? VxlStoredTime::timestampLtz
                                                                           : VxlStoredTime::timestamp;
        // The text is parsed into a local, and its seconds, nanoseconds and offset are then handed
        // over together, so a parse error leaves the slot unchanged.
        VxlDateTimeOf<VXL_DTYPE_TIMESTAMP> parsed;
        if (vxlStored_timestampFromText(error, textOf(value), kind, &parsed) != VXL_SUCCESS)
            return VXL_ERROR;
        return vxlSlot_setTimestamp(error, owner, slot, type.typeCode, parsed.seconds,
                                    parsed.nanoseconds, parsed.offsetMinutes);
    }
    case VXL_TYPECODE_OBJECT:
    case VXL_TYPECODE_NAMEDCOLLECTION: {
        // A nested value has to arrive in stored form, as the inner constructor of a nested call
        // returns it. Text or a number cannot be converted into an object.
        if (sqlite3_value_type(value) != SQLITE_BLOB)
            return vxlError_set(error, VXL_ERR_STORED_OBJECT, type.type->fullName().c_str(),
                                "it holds no value of an object type");
        // The new instance gets `owner` as its parent, so VXLObjectFree refuses to free it
        // separately. It is in the slot before it is read, so after a failed read it still hangs
        // from its owner.
        if (vxlInstance_create(owner.env, error, type.type, &owner, slot.instance) != VXL_SUCCESS)
            return VXL_ERROR;
        return vxlObjectStore_read(error,
                                   std::string_view(static_cast<const char *>(sqlite3_value_blob(value)),
                                                    static_cast<size_t>(sqlite3_value_bytes(value))),
                                   *slot.instance);
    }
    default:
        slot.integer = static_cast<int32_t>(sqlite3_value_int64(value));
        return VXL_SUCCESS;
    }
}

void vxlObjectConstructor_typesChanged()
{
    // The counter only signals that the type names must be read again and publishes no other
    // memory, so relaxed order is enough.
    typesGeneration.fetch_add(1, std::memory_order_relaxed);
}

int vxlObjectConstructor_ensure(VxlCall &call, VxlWork &work)
{
    // Read before the catalog, so a type made while the names are being collected raises the
    // counter past this value and the next call looks again.
    uint64_t generation = typesGeneration.load(std::memory_order_relaxed);
    if (work.typesSeen == generation)
        return VXL_SUCCESS;
    // The connection's first look: attributes in SQL come with the types.
    if (work.typesSeen == 0 && vxlObjectAttrFunction_register(call.error(), work) != VXL_SUCCESS)
        return VXL_ERROR;
    std::set<std::string> names;
    // The names are collected first and registered after the read has ended; the set drops
    // duplicates, since types in different schemas may share a name and need one function.
    vxlCatalog_read(*work.database, [&](VxlWork &catalog) {
        // Without the table (no type made yet) the read fails: none found.
        VxlStatement list(catalog, nullptr, nullptr, "SELECT DISTINCT name FROM main.vxl_type");
        while (list.row())
            names.insert(list.text(0));
        return VXL_SUCCESS;
    });
    for (const std::string &name : names) {
        // SQLite owns `data` from the call below on: it runs the destructor when the function is
        // replaced, when the connection closes and also when registration fails, so the error path
        // must not delete it.
        auto *data = new ConstructorData{&work, name};
        // The count of -1 accepts any number of arguments, which `construct` then checks against
        // the type. Registering a name again replaces its earlier function.
        if (sqlite3_create_function_v2(work.db, name.c_str(), -1, SQLITE_UTF8, data,
                                       constructorFunction, nullptr, nullptr,
                                       [](void *p) { delete static_cast<ConstructorData *>(p); }) !=
            SQLITE_OK)
            return vxlEngine_error(call.error(), work.db);
    }
    // Set only once all names are registered, so that after a failure the next call goes through
    // them again.
    work.typesSeen = generation;
    return VXL_SUCCESS;
}
