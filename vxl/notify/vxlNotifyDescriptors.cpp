// vxlNotifyDescriptors.cpp - the records of a notification and their
// attributes.
#include "vxlNotifyDescriptors.h"

#include "vxlObjectRecords.h"
#include "vxlRecord.h"
#include "vxlRegistry.h"

#include <memory>
#include <string>
#include <vector>

namespace {

inline constexpr uint32_t VXL_INTERNAL_NOTIFY_LIST = 0x10301;

// Null and a record the registry no longer holds are both left alone; the record is destroyed only
// when the registry gives it up. The owning records call this from their destructors, so freeing
// the top record goes down through its lists to the single rows. The allocator must match the one
// make() creates with.
void freeRecord(VxlHandle *record)
{
    if (record && vxlRegistry_remove(record))
        vxlRecord_destroy(record, VxlAllocator{});
}

// A collection of descriptors; it owns them.
struct VxlNotifyList : VxlHandle {
    static constexpr uint32_t TYPE = VXL_INTERNAL_NOTIFY_LIST;
    std::vector<VxlHandle *> elements;
    ~VxlNotifyList()
    {
        for (VxlHandle *element : elements)
            freeRecord(element);
    }
};

struct VxlRowChangeRecord : VxlHandle {
    static constexpr uint32_t TYPE = VXL_DTYPE_ROW_CHANGE;
    std::string rowid;
    uint32_t operation = 0;
};

// The name is the record's own copy, and the rows list belongs to it. A null list is a normal
// state here, not a failure.
struct VxlTableChangeRecord : VxlHandle {
    static constexpr uint32_t TYPE = VXL_DTYPE_TABLE_CHANGE;
    std::string name;
    uint32_t operations = 0;
    VxlNotifyList *rows = nullptr; // none with VXL_OPCODE_ALLROWS
    ~VxlTableChangeRecord() { freeRecord(rows); }
};

struct VxlQueryChangeRecord : VxlHandle {
    static constexpr uint32_t TYPE = VXL_DTYPE_QUERY_CHANGE;
    uint64_t id = 0;
    VxlNotifyList *tables = nullptr;
    ~VxlQueryChangeRecord() { freeRecord(tables); }
};

// The top of the tree for a change notification. It owns the xid and both lists, and any of the
// three may still be null when buildChange gives up halfway, which freeRecord accepts.
struct VxlChangeRecord : VxlHandle {
    static constexpr uint32_t TYPE = VXL_DTYPE_CHANGE;
    uint32_t event = 0;
    std::string database;
    VXLRaw *xid = nullptr;
    VxlNotifyList *tables = nullptr;
    VxlNotifyList *queries = nullptr;
    ~VxlChangeRecord()
    {
        freeRecord(xid);
        freeRecord(tables);
        freeRecord(queries);
    }
};

// Holds no other records, so it needs no destructor of its own.
struct VxlAqNotifyRecord : VxlHandle {
    static constexpr uint32_t TYPE = VXL_DTYPE_AQ_NOTIFY;
    uint32_t flags = 0;
    std::string queue, consumer;
};

// Hands out the record's own text, not a copy: the pointer is good only while the record lives.
// The length leaves out the closing zero byte, so "ORDERS" gives 6.
int getText(const std::string &text, void *value, uint32_t *valueLength)
{
    *static_cast<const char **>(value) = text.c_str();
    if (valueLength)
        *valueLength = static_cast<uint32_t>(text.size());
    return VXL_SUCCESS;
}

// Gives the caller a look at a part the record keeps owning. The length is that of the pointer
// itself, not of what it points to, and a null part is passed on as null with success.
template <class T>
int getPointer(T *pointer, void *value, uint32_t *valueLength)
{
    *static_cast<T **>(value) = pointer;
    if (valueLength)
        *valueLength = sizeof pointer;
    return VXL_SUCCESS;
}

// The cast is not checked; it holds because only rowKind carries this function. The other getters
// rest on their own kinds in the same way.
int rowGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
           VXLError *error)
{
    const auto *row = static_cast<const VxlRowChangeRecord *>(handle);
    switch (attribute) {
    case VXL_ATTR_CHDES_ROW_ROWID:
        return getText(row->rowid, value, valueLength);
    case VXL_ATTR_CHDES_ROW_OPFLAGS:
        return vxlAttr_getScalar(row->operation, value, valueLength);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

int tableGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
             VXLError *error)
{
    const auto *table = static_cast<const VxlTableChangeRecord *>(handle);
    switch (attribute) {
    case VXL_ATTR_CHDES_TABLE_NAME:
        return getText(table->name, value, valueLength);
    case VXL_ATTR_CHDES_TABLE_OPFLAGS:
        return vxlAttr_getScalar(table->operations, value, valueLength);
    case VXL_ATTR_CHDES_TABLE_ROW_CHANGES:
        // Null for a table noted as all rows, still with success, so the caller has to look at
        // VXL_OPCODE_ALLROWS in the operations first.
        return getPointer(table->rows, value, valueLength);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

int queryGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
             VXLError *error)
{
    const auto *query = static_cast<const VxlQueryChangeRecord *>(handle);
    switch (attribute) {
    case VXL_ATTR_CQDES_QUERYID:
        return vxlAttr_getScalar(query->id, value, valueLength);
    case VXL_ATTR_CQDES_OPERATION:
        // Not stored, as it is the same for every query record; the explicit type fixes the width
        // written to the caller's variable at 32 bits.
        return vxlAttr_getScalar<uint32_t>(VXL_EVENT_QUERYCHANGE, value, valueLength);
    case VXL_ATTR_CQDES_TABLE_CHANGES:
        return getPointer(query->tables, value, valueLength);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

int changeGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
              VXLError *error)
{
    const auto *change = static_cast<const VxlChangeRecord *>(handle);
    switch (attribute) {
    case VXL_ATTR_NFY_FLAGS:
        return vxlAttr_getScalar(change->event, value, valueLength);
    case VXL_ATTR_CHDES_DBNAME:
        return getText(change->database, value, valueLength);
    case VXL_ATTR_CHDES_XID:
        // Null when the note carried no transaction id.
        return getPointer(change->xid, value, valueLength);
    case VXL_ATTR_CHDES_TABLE_CHANGES:
        return getPointer(change->tables, value, valueLength);
    case VXL_ATTR_CHDES_QUERIES:
        return getPointer(change->queries, value, valueLength);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

int aqGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
          VXLError *error)
{
    const auto *aq = static_cast<const VxlAqNotifyRecord *>(handle);
    switch (attribute) {
    case VXL_ATTR_NFY_FLAGS:
        return vxlAttr_getScalar(aq->flags, value, valueLength);
    case VXL_ATTR_AQ_NFY_QUEUE_NAME:
        return getText(aq->queue, value, valueLength);
    case VXL_ATTR_AQ_NFY_CONSUMER_NAME:
        return getText(aq->consumer, value, valueLength);
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// Not registered: callers never allocate them.
const VxlKind listKind = vxlKindOf<VxlNotifyList>(true, "notification collection", nullptr, nullptr);
const VxlKind rowKind = vxlKindOf<VxlRowChangeRecord>(true, "row change", rowGet, nullptr);
const VxlKind tableKind = vxlKindOf<VxlTableChangeRecord>(true, "table change", tableGet, nullptr);
const VxlKind queryKind = vxlKindOf<VxlQueryChangeRecord>(true, "query change", queryGet, nullptr);
const VxlKind changeKind = vxlKindOf<VxlChangeRecord>(true, "change notification", changeGet, nullptr);
const VxlKind aqKind = vxlKindOf<VxlAqNotifyRecord>(true, "queue notification", aqGet, nullptr);

// A record of the notification: owned by the library, in no environment.
template <class T>
T *make(const VxlKind &kind, VXLEnv *env)
{
    VxlHandle *record = vxlRecord_create(VxlAllocator{}, kind, 0);
    // Turned into an exception so that every builder has one way to fail, which ends in the catch
    // of vxlNotifyDescriptor_build.
    if (!record)
        throw std::bad_alloc();
    record->env = env;
    record->libraryOwned = true;
    return static_cast<T *>(record);
}

// Holds a record while its parts are made, so that running out of memory
// frees what was made.
template <class T>
struct Made {
    T *record;
    explicit Made(T *made) : record(made) {}
    ~Made() { freeRecord(record); }
    T *release()
    {
        T *out = record;
        // Leaves the destructor nothing to free, as the record now has another owner.
        record = nullptr;
        return out;
    }
};

VxlNotifyList *tableList(VXLEnv *env, const std::vector<VxlTableNote> &tables)
{
    Made list(make<VxlNotifyList>(listKind, env));
    list.record->elements.reserve(tables.size());
    for (const VxlTableNote &note : tables) {
        Made table(make<VxlTableChangeRecord>(tableKind, env));
        table.record->name = note.name;
        // A table noted for inserts with all rows gets the insert bit and the all-rows bit, and
        // its rows list stays null.
        table.record->operations = note.operations | (note.allRows ? VXL_OPCODE_ALLROWS : 0);
        if (!note.allRows) {
            table.record->rows = make<VxlNotifyList>(listKind, env);
            // The room is taken before any row exists, so the push_back below cannot throw. A new
            // row is held by a bare pointer until it is in the list.
            table.record->rows->elements.reserve(note.rows.size());
            for (const VxlRowNote &rowNote : note.rows) {
                auto *row = make<VxlRowChangeRecord>(rowKind, env);
                table.record->rows->elements.push_back(row);
                // Copying the text may run out of memory, so it comes after the row is in the
                // list, which then frees it.
                row->rowid = rowNote.rowid;
                row->operation = rowNote.operation;
            }
        }
        // Push first, release after: were the order turned round, a failing push would leave the
        // table with no owner.
        list.record->elements.push_back(table.record);
        table.release();
    }
    return list.release();
}

// Each part is hung on the guarded record as soon as it is made, so a failure at any later step
// frees all of them together. Both lists are always made, and are empty rather than null when the
// note has no tables or queries.
VxlHandle *buildChange(VXLEnv *env, const VxlNote &note)
{
    Made change(make<VxlChangeRecord>(changeKind, env));
    change.record->event = note.event;
    change.record->database = note.database;
    if (!note.xid.empty()) {
        change.record->xid = make<VXLRaw>(vxlRawKind, env);
        change.record->xid->bytes.assign(note.xid.begin(), note.xid.end());
    }
    change.record->tables = tableList(env, note.tables);
    change.record->queries = make<VxlNotifyList>(listKind, env);
    for (const VxlQueryNote &queryNote : note.queries) {
        Made query(make<VxlQueryChangeRecord>(queryKind, env));
        query.record->id = queryNote.id;
        query.record->tables = tableList(env, queryNote.tables);
        // This list reserved no room, so the push may throw; the list is then unchanged and the
        // guard alone frees the query.
        change.record->queries->elements.push_back(query.record);
        query.release();
    }
    return change.release();
}

VxlHandle *buildQueue(VXLEnv *env, const VxlNote &note)
{
    Made aq(make<VxlAqNotifyRecord>(aqKind, env));
    aq.record->flags = note.queueFlags;
    aq.record->queue = note.queue;
    aq.record->consumer = note.consumer;
    return aq.release();
}

} // namespace

// Every namespace but the queue one gets a change record. The texts are copied out of the note, so
// the result does not depend on it afterwards. Null means memory ran out, with nothing left
// behind; otherwise the result is given back through vxlNotifyDescriptor_free.
VxlHandle *vxlNotifyDescriptor_build(const VxlRegistration &registration, const VxlNote &note)
{
    VXLEnv *env = registration.env;
    try {
        return registration.nameSpace == VXL_SUBSCR_NAMESPACE_AQ ? buildQueue(env, note)
                                                                 : buildChange(env, note);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Takes the whole tree along, with every text, list and element pointer the getters handed out
// from it.
void vxlNotifyDescriptor_free(VxlHandle *descriptor)
{
    freeRecord(descriptor);
}

// The test to make before asking for a size or an element: those two use the collection without
// checking its type.
bool vxlNotifyList_is(const void *collection)
{
    return vxlHandle_as<VxlNotifyList>(collection) != nullptr;
}

int vxlNotifyList_size(VXLError *error, const void *collection, int32_t *size)
{
    const auto *list = vxlHandle_as<VxlNotifyList>(collection);
    if (!size)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "size");
    *size = static_cast<int32_t>(list->elements.size());
    return VXL_SUCCESS;
}

// An index outside the list is no error: with three elements, 2 exists, while 3 and -1 give exists
// as false and a null element with VXL_SUCCESS. What comes back is the address of the list's slot,
// not the descriptor, so the caller follows it once more to reach the handle. The slot belongs to
// the list and goes with it.
int vxlNotifyList_element(VXLError *error, const void *collection, int32_t index, int *exists,
                          void **element, void **elementIndicator)
{
    auto *list = vxlHandle_as<VxlNotifyList>(collection);
    if (!exists || !element)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, !exists ? "exists" : "element");
    *exists = index >= 0 && static_cast<size_t>(index) < list->elements.size();
    *element = *exists ? static_cast<void *>(&list->elements[static_cast<size_t>(index)]) : nullptr;
    if (elementIndicator)
        *elementIndicator = nullptr;
    return VXL_SUCCESS;
}
