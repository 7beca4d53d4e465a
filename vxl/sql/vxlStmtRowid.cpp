// vxlStmtRowid.cpp - rowids of a query's rows, and rowids bound.
#include "vxlStmtRowid.h"

#include "vxlEngine.h"
#include "vxlRowid.h"
#include "vxlStmtLastRow.h"

#include <sqlite3.h>

#include <cstring>
#include <strings.h>

// Finds which columns of a query are row ids and carries rowids between caller buffers and the
// engine. The object id worked out here from a column's origin is what a later define combines
// with the column's integer, giving text or a filled descriptor. On the way in, a descriptor or a
// rowid's text is reduced to its row number alone, which is what the engine compares.
uint32_t vxlStmtRowid_objectOf(const VxlStatement &engine, int column)
{
    // The engine names "rowid" as the origin of its row ids (an integer
    // key that stands for them keeps its own name).
    const char *origin = engine.originColumn(column);
    const char *table = engine.originTable(column);
    if (!origin || !table || strcasecmp(origin, "rowid") != 0)
        return 0;
    return vxlStmtLastRow_objectId(table);
}

std::vector<uint32_t> vxlStmtRowid_columns(const VxlStatement &engine)
{
    std::vector<uint32_t> objects;
    for (int column = 0; column < engine.columns(); column++) {
        uint32_t object = vxlStmtRowid_objectOf(engine, column);
        // The vector gets its size at the first rowid column, so a query without one returns it
        // empty. With the rowid second of three columns the result is 0, id, 0.
        if (object && objects.empty())
            objects.assign(static_cast<size_t>(engine.columns()), 0);
        if (object)
            objects[static_cast<size_t>(column)] = object;
    }
    return objects;
}

bool vxlStmtRowid_define(const VxlStatement &engine, int column, uint32_t objectId,
                         const VxlBuffers &b, uint32_t index, int32_t *warning)
{
    bool text = b.dataType == VXL_TYPE_VARCHAR || b.dataType == VXL_TYPE_CHAR ||
                b.dataType == VXL_TYPE_LONG;
    if (!text && b.dataType != VXL_TYPE_ROWID_DESC)
        return false;
    // Without a value buffer the define counts as handled, but indicator, length and return code
    // stay unwritten.
    if (!b.value)
        return true;
    int16_t indicator = 0;
    uint32_t length = 0;
    uint16_t code = 0;
    if (engine.type(column) == SQLITE_NULL) { // a row an outer join made up
        indicator = -1;
    } else if (text) {
        char formatted[VXL_ROWID_TEXT_LENGTH];
        vxlRowid_format(objectId, engine.integer(column), formatted);
        // At most 18 characters are copied and no terminator is added. A 10-byte buffer gets the
        // first 10, length 10, indicator 18 and code 1406.
        length = b.valueSize < VXL_ROWID_TEXT_LENGTH ? static_cast<uint32_t>(b.valueSize)
                                                     : VXL_ROWID_TEXT_LENGTH;
        std::memcpy(b.element(index), formatted, length);
        if (length < VXL_ROWID_TEXT_LENGTH) {
            indicator = VXL_ROWID_TEXT_LENGTH;
            code = 1406;
            *warning = 1406;
        }
    } else {
        VXLRowid *rowid = nullptr;
        // The element holds a pointer to the descriptor, so the length reported below is the
        // pointer's size.
        std::memcpy(&rowid, b.element(index), sizeof rowid);
        vxlRowid_set(rowid, objectId, engine.integer(column));
        length = sizeof rowid;
    }
    if (b.indicators)
        b.indicators[index] = indicator;
    b.setLength(index, length);
    if (b.returnCodes)
        b.returnCodes[index] = code;
    return true;
}

int vxlStmtRowid_bind(VxlStatement &engine, int slot, const void *element, VXLError *error)
{
    const VXLRowid *rowid = nullptr;
    std::memcpy(&rowid, element, sizeof rowid);
    const VXLRowid *self = vxlHandle_as<VXLRowid>(rowid);
    // The handle check comes first because isSet may be read only from a real rowid descriptor;
    // both failures give the same error.
    if (!self || !self->isSet)
        return vxlError_set(error, VXL_ERR_ROWID_UNSET);
    engine.bind(slot, self->rowNumber);
    return engine.status();
}

void vxlStmtRowid_rowOf(sqlite3_context *context, int, sqlite3_value **args)
{
    uint32_t objectId = 0;
    int64_t rowNumber = 0;
    const char *text = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
    if (sqlite3_value_type(args[0]) == SQLITE_TEXT &&
        vxlRowid_parse(text, static_cast<size_t>(sqlite3_value_bytes(args[0])), &objectId,
                       &rowNumber))
        sqlite3_result_int64(context, rowNumber);
    else
        sqlite3_result_value(context, args[0]);
}
