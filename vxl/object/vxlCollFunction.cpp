// vxlCollFunction.cpp - the SQL function vxl_coll.
#include "vxlCollFunction.h"

#include "vxlCall.h"
#include "vxlEngine.h"
#include "vxlObjectAttrFunction.h"
#include "vxlObjectConstructor.h"
#include "vxlObjectErrors.h"
#include "vxlObjectRecords.h"
#include "vxlObjectStore.h"
#include "vxlStmtErrors.h"
#include "vxlWork.h"

#include <climits>
#include <sqlite3.h>

namespace {

// The order matters: run treats every method before set as reading and the rest as changing the
// collection. A new method has to go on the right side of set.
enum class Method { count, first, last, next, prior, exists, limit, element, set, remove, extend, trim };

// Names match exactly and in upper case only. When none matches, out is not written, so the caller
// must not use it.
bool methodNamed(std::string_view name, Method &out)
{
    static const std::pair<std::string_view, Method> methods[] = {
        {"COUNT", Method::count},   {"FIRST", Method::first},   {"LAST", Method::last},
        {"NEXT", Method::next},     {"PRIOR", Method::prior},   {"EXISTS", Method::exists},
        {"LIMIT", Method::limit},   {"ELEMENT", Method::element}, {"SET", Method::set},
        {"DELETE", Method::remove}, {"EXTEND", Method::extend}, {"TRIM", Method::trim},
    };
    for (const auto &[named, method] : methods)
        if (named == name) {
            out = method;
            return true;
        }
    return false;
}

// A collection keeps its elements by key: a position from 0, or the key
// of a table INDEX BY.
struct Keys {
    // True for a table INDEX BY, whose keys pass through unchanged: 7 stays 7. For the other kinds
    // block index 1 is key 0, and indexOf turns it back.
    bool keyed;
    int64_t keyOf(int64_t index) const { return keyed ? index : index - 1; }
    int64_t indexOf(int64_t key) const { return keyed ? key : key + 1; }
};

// One past the last position (0 when empty).
int64_t endOf(const VxlInstance &c)
{
    return c.elements.empty() ? 0 : static_cast<int64_t>(c.elements.rbegin()->first) + 1;
}

// Every key that goes back to SQL as an index passes through here, so results count from 1 just as
// the arguments do.
void resultIndex(sqlite3_context *context, const Keys &keys, int64_t key)
{
    sqlite3_result_int64(context, keys.indexOf(key));
}

// The methods that read.
int read(VXLError *error, sqlite3_context *context, VxlInstance &c, Method method, sqlite3_value *at)
{
    Keys keys{c.def->kind == VxlTypeKind::itable};
    // When there is no index, key is only a placeholder 0. Each method below that uses key tests
    // noIndex first, so the 0 is never taken for a position.
    bool noIndex = !at || sqlite3_value_type(at) == SQLITE_NULL;
    int64_t key = noIndex ? 0 : keys.keyOf(sqlite3_value_int64(at));
    auto &elements = c.elements;
    switch (method) {
    case Method::count:
        sqlite3_result_int64(context, static_cast<int64_t>(elements.size()));
        return VXL_SUCCESS;
    case Method::first:
    case Method::last:
        if (elements.empty())
            sqlite3_result_null(context);
        else
            resultIndex(context, keys, method == Method::first ? elements.begin()->first : elements.rbegin()->first);
        return VXL_SUCCESS;
    // The key is 64 bits wide and the elements are kept by 32-bit keys, so values outside that
    // range are settled before the cast, which would otherwise wrap them. In a VARRAY of 3,
    // NEXT(3) looks above key 2 and gives NULL, and NEXT(0) looks above key -1 and gives 1.
    case Method::next: {
        // the first key above, the last key below
        auto found = noIndex || key >= INT32_MAX ? elements.end()
                     : key < INT32_MIN           ? elements.begin()
                                                 : elements.upper_bound(static_cast<int32_t>(key));
        if (found == elements.end())
            sqlite3_result_null(context);
        else
            resultIndex(context, keys, found->first);
        return VXL_SUCCESS;
    }
    case Method::prior: {
        // Here begin() means that nothing lies below, which also covers an empty collection. A key
        // above the 32-bit range starts from end(), so the answer is the last element.
        auto found = noIndex || key <= INT32_MIN ? elements.begin()
                     : key > INT32_MAX           ? elements.end()
                                                 : elements.lower_bound(static_cast<int32_t>(key));
        if (found == elements.begin())
            sqlite3_result_null(context);
        else
            resultIndex(context, keys, std::prev(found)->first);
        return VXL_SUCCESS;
    }
    // An index that is absent, NULL or out of range gives 0 and not an error.
    case Method::exists:
        sqlite3_result_int(context, !noIndex && key >= INT32_MIN && key <= INT32_MAX &&
                                        elements.count(static_cast<int32_t>(key)));
        return VXL_SUCCESS;
    case Method::limit:
        if (c.def->kind == VxlTypeKind::varray)
            sqlite3_result_int64(context, c.def->limit);
        else
            sqlite3_result_null(context);
        return VXL_SUCCESS;
    // Only ELEMENT gets here, since run sends the changing methods to change.
    default: {
        auto found = noIndex || key < INT32_MIN || key > INT32_MAX ? elements.end()
                                                                   : elements.find(static_cast<int32_t>(key));
        if (found == elements.end())
            return vxlError_set(error, VXL_ERR_NO_DATA_FOUND);
        // An element that exists but is null gives SQL NULL, while one that is not there fails
        // just above. Blocks can tell the two apart.
        if (found->second.null == -1) {
            sqlite3_result_null(context);
            return VXL_SUCCESS;
        }
        return vxlObjectAttrFunction_result(error, context, found->second, c.def->element);
    }
    }
}

// The methods that change the collection: args[2] is the index or the
// count of the method, args[3] the value SET puts there.
int change(VXLError *error, VxlInstance &c, Method method, int argc, sqlite3_value **args)
{
    const VxlTypeDef &def = *c.def;
    bool keyed = def.kind == VxlTypeKind::itable;
    Keys keys{keyed};
    sqlite3_value *at = argc > 2 ? args[2] : nullptr;
    bool given = at && sqlite3_value_type(at) != SQLITE_NULL;
    // The default of 1 serves EXTEND and TRIM without a count. SET and DELETE test given before
    // they use the number.
    int64_t number = given ? sqlite3_value_int64(at) : 1;
    // Both methods work on positions at the end, which a table with keys of its own does not have.
    if (keyed && (method == Method::extend || method == Method::trim))
        return vxlError_set(error, VXL_ERR_COLL_METHOD, method == Method::extend ? "EXTEND" : "TRIM",
                            def.fullName().c_str());
    int64_t end = endOf(c);
    switch (method) {
    case Method::set: {
        int64_t key = keys.keyOf(number);
        if (!given || argc < 4)
            return vxlError_set(error, VXL_ERR_NO_DATA_FOUND);
        // The limit is tested before the count, so that the error names the right cause. In a
        // VARRAY with limit 5 and 3 elements, SET at 6 is key 5 and breaks the limit, while SET at
        // 4 is key 3, within the limit but past the last element. Adding positions is left to
        // EXTEND.
        if (key < INT32_MIN || key > INT32_MAX ||
            (!keyed && def.kind == VxlTypeKind::varray && key >= static_cast<int64_t>(def.limit)))
            return vxlError_set(error, VXL_ERR_SUBSCRIPT_LIMIT);
        if (!keyed && (key < 0 || key >= end))
            return vxlError_set(error, VXL_ERR_SUBSCRIPT_COUNT);
        // The lookup creates the slot if it is absent, which is how a deleted TABLE element comes
        // back and how a table INDEX BY gets a new key. If the value then fails, run throws the
        // loaded copy away, so the half-made slot never reaches a result.
        VxlSlot &slot = c.elements[static_cast<int32_t>(key)];
        vxlSlot_clear(slot);
        bool null = false;
        if (vxlObjectConstructor_value(error, c, slot, def.element, args[3], null) != VXL_SUCCESS)
            return VXL_ERROR;
        slot.null = null ? -1 : 0;
        return VXL_SUCCESS;
    }
    case Method::remove:
        if (!given) {
            c.elements.clear();
            return VXL_SUCCESS;
        }
        if (def.kind == VxlTypeKind::varray)
            return vxlError_set(error, VXL_ERR_VARRAY_DELETE, static_cast<int>(number));
        // Deleting an index that has no element, or one outside the key range, changes nothing and
        // still succeeds.
        if (int64_t key = keys.keyOf(number); key >= INT32_MIN && key <= INT32_MAX)
            c.elements.erase(static_cast<int32_t>(key));
        return VXL_SUCCESS;
    case Method::extend:
        // The new end may equal the limit but not pass it: with limit 5 and 3 elements, EXTEND(2)
        // gives 5 and is accepted, and EXTEND(3) is refused. For a TABLE the cap keeps the keys
        // within 32 bits.
        if (number < 0 || end + number > (def.kind == VxlTypeKind::varray ? int64_t{def.limit} : INT32_MAX))
            return vxlError_set(error, VXL_ERR_SUBSCRIPT_LIMIT);
        for (int64_t key = end; key < end + number; key++)
            c.elements[static_cast<int32_t>(key)];
        return VXL_SUCCESS;
    default: // trim
        // TRIM counts positions, deleted ones included. With keys 0, 1 and 4 the end is 5, so
        // TRIM(2) covers positions 3 and 4 and removes just key 4.
        if (number < 0 || number > end)
            return vxlError_set(error, VXL_ERR_SUBSCRIPT_COUNT);
        c.elements.erase(c.elements.lower_bound(static_cast<int32_t>(end - number)), c.elements.end());
        return VXL_SUCCESS;
    }
}

// Works on an instance built from the stored value, not on the value itself. A change reaches SQL
// only as the new stored form returned at the end, which the caller has to put back.
int run(VxlCall &call, VxlWork &work, sqlite3_context *context, int argc, sqlite3_value **args)
{
    VXLError *error = call.error();
    Method method;
    std::string_view name(reinterpret_cast<const char *>(sqlite3_value_text(args[0])),
                          static_cast<size_t>(sqlite3_value_bytes(args[0])));
    if (!methodNamed(name, method))
        return vxlError_set(error, VXL_ERR_COLL_METHOD, std::string(name).c_str(), "a collection");
    // The name is checked before the null test, so an unknown method fails as such even on a null
    // collection.
    if (sqlite3_value_type(args[1]) == SQLITE_NULL) {
        if (method != Method::exists)
            return vxlError_set(error, VXL_ERR_COLL_UNINITIALIZED);
        sqlite3_result_int(context, 0);
        return VXL_SUCCESS;
    }
    VxlInstance *c = nullptr;
    // A failed load leaves nothing to free here, so returning at once is right. From this point on
    // c belongs to this function.
    if (vxlObjectAttrFunction_load(call, work, args[1], c) != VXL_SUCCESS)
        return VXL_ERROR;
    // The returns inside leave only the guarded block, so control comes back to the destroy below
    // on success and on failure.
    int status = vxlGuard(error, [&] {
        if (!c->def->collection())
            return vxlError_set(error, VXL_ERR_NOT_A_COLLECTION, c->def->fullName().c_str());
        if (method < Method::set)
            return read(error, context, *c, method, argc > 2 ? args[2] : nullptr);
        if (change(error, *c, method, argc, args) != VXL_SUCCESS)
            return VXL_ERROR;
        std::string stored;
        if (vxlObjectStore_write(error, *c, stored) != VXL_SUCCESS)
            return VXL_ERROR;
        // SQLite has to take a copy, as stored goes out of scope when the block ends.
        sqlite3_result_blob(context, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
        return VXL_SUCCESS;
    });
    vxlHandle_destroy(c);
    return status;
}

void collFunction(sqlite3_context *context, int argc, sqlite3_value **args)
{
    auto *work = static_cast<VxlWork *>(sqlite3_user_data(context));
    // The call is looked up each time the function runs, because the registration is per
    // connection while the error handle and service come from the current call.
    VxlCall *call = work->call;
    if (!call) {
        sqlite3_result_error(context, "ZKV-22316: vxl_coll runs only in a session's statements", -1);
        return;
    }
    // The function is registered with -1, which lets SQLite pass any number of arguments, so the
    // count is checked here before run reads args[0] and args[1].
    if (argc < 2 || argc > 4) {
        sqlite3_result_error(context, "ZKV-22323: vxl_coll takes a method, a collection and its arguments",
                             -1);
        return;
    }
    if (run(*call, *work, context, argc, args) != VXL_SUCCESS) {
        // The failure was recorded on the call's error handle, and SQLite needs it as its own
        // error to stop the statement. The bare code is used if that handle is no longer valid.
        const VXLError *error = vxlHandle_as<VXLError>(call->error());
        sqlite3_result_error(context, error ? error->errors.message : "ZKV-22323", -1);
    }
}

} // namespace

// SQLite keeps the address of work and hands it to each invocation, so work must stay in place as
// long as the function can be called on this connection.
int vxlCollFunction_register(VXLError *error, VxlWork &work)
{
    if (sqlite3_create_function_v2(work.db, "vxl_coll", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &work,
                                   collFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        return vxlEngine_error(error, work.db);
    return VXL_SUCCESS;
}
