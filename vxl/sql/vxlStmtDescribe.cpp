// vxlStmtDescribe.cpp - the columns of a query as parameter descriptors.
//
// A column of a table describes with the database type its engine
// declaration keeps (vxlSqlType.h); a column that is an expression
// describes by the value of the first row (a number, a text, bytes, a
// date, timestamp or interval in its stored form), or as text when the
// query was only described.
#include "vxlStmt.h"

#include "vxlDbErrors.h"
#include "vxlObjectColumn.h"
#include "vxlSqlType.h"
#include "vxlStmtCursor.h"
#include "vxlStmtErrors.h"
#include "vxlStmtRowid.h"
#include "vxlStmtValues.h"
#include "vxlWork.h"

#include <sqlite3.h>


namespace {

struct VxlColumn : VxlHandle {
    static constexpr uint32_t TYPE = VXL_DTYPE_PARAM;

    VxlText name;
    uint16_t dataType = VXL_TYPE_VARCHAR;
    uint16_t dataSize = 0;
    uint16_t charSize = 0;
    int16_t precision = 0;
    int8_t scale = 0;
    uint8_t charsetForm = 1;
    uint8_t nullOk = 1;
    VxlText typeSchema; // of an object column
    VxlText typeName;
    VXLTypeRef *typeRef = nullptr; // of a column of a type the database has

    ~VxlColumn() { vxlObjectRecord_free(typeRef, VXL_INTERNAL_TYPE_REF); }
};

int columnAttrGet(const VxlHandle *handle, uint32_t attribute, void *value,
                  uint32_t *valueLength, VXLError *error)
{
    const auto *column = static_cast<const VxlColumn *>(handle);
    switch (attribute) {
    case VXL_ATTR_NAME:
        return vxlAttr_getText(column->name, value, valueLength);
    case VXL_ATTR_DATA_TYPE:
        return vxlAttr_getScalar<uint16_t>(column->dataType, value, valueLength);
    case VXL_ATTR_DATA_SIZE:
        return vxlAttr_getScalar<uint16_t>(column->dataSize, value, valueLength);
    case VXL_ATTR_CHAR_SIZE:
        return vxlAttr_getScalar<uint16_t>(column->charSize, value, valueLength);
    case VXL_ATTR_PRECISION:
        return vxlAttr_getScalar<int16_t>(column->precision, value, valueLength);
    case VXL_ATTR_SCALE:
        return vxlAttr_getScalar<int8_t>(column->scale, value, valueLength);
    case VXL_ATTR_CHARSET_FORM:
        return vxlAttr_getScalar<uint8_t>(column->charsetForm, value, valueLength);
    case VXL_ATTR_IS_NULL:
        return vxlAttr_getScalar<uint8_t>(column->nullOk, value, valueLength);
    case VXL_ATTR_SCHEMA_NAME:
        return vxlAttr_getText(column->typeSchema, value, valueLength);
    case VXL_ATTR_TYPE_NAME:
        return vxlAttr_getText(column->typeName, value, valueLength);
    case VXL_ATTR_REF_TDO:
        if (!column->typeRef)
            return vxlAttr_invalid(handle, attribute, error);
        *static_cast<VXLTypeRef **>(value) = column->typeRef;
        return VXL_SUCCESS;
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// Not registered: column descriptors are obtained, never allocated.
const VxlKind columnKind = vxlKindOf<VxlColumn>(true, "column", columnAttrGet, nullptr);

// The type of column `index` of a query: the database type its
// declaration keeps, the type an expression is CAST to (`castType`), or
// for another expression the kind of its value in the first row (text
// when the query was only described). False when memory ran out.
bool describe(const VxlStatement &engine, int index, const std::string &castType, VxlColumn &c,
              VXLEnv *env, VxlDatabase *database)
{
    std::string schema, name;
    std::shared_ptr<const VxlTypeDef> def;
    if (database && vxlObjectColumn_typeOf(*database, engine, index, schema, name, def)) {
        c.dataType = VXL_TYPE_OBJECT;
        c.dataSize = sizeof(void *);
        return c.typeSchema.assign(env->allocator, schema.data(), schema.size()) &&
               c.typeName.assign(env->allocator, name.data(), name.size()) &&
               (!def || (c.typeRef = vxlTypeRef_create(env, def)) != nullptr);
    }
    VxlColumnType type;
    const char *timeType = engine.started() && engine.type(index) == SQLITE_TEXT
                               ? vxlStmtTimeValues_typeOfText(engine.textView(index))
                               : nullptr;
    if ((vxlStmtRowid_objectOf(engine, index) && vxlSqlType_fromVarenta("ROWID", type)) ||
        vxlSqlType_fromDeclared(engine.declaredType(index), type) ||
        (!castType.empty() && vxlSqlType_fromVarenta(castType, type)) ||
        (timeType && vxlSqlType_fromVarenta(timeType, type))) {
        constexpr uint32_t XMLTYPE = 2023; // the only object type columns have yet
        if (type.dbType == XMLTYPE &&
            (!c.typeSchema.assign(env->allocator, "SYS", 3) ||
             !c.typeName.assign(env->allocator, "XMLTYPE", 7)))
            return false;
        c.dataType = type.typeCode;
        c.dataSize = static_cast<uint16_t>(type.sizeInBytes);
        c.charSize = static_cast<uint16_t>(type.sizeInChars);
        c.precision = type.precision;
        c.scale = type.numberStar ? -127 : type.scale; // any scale, as an expression's number
        c.charsetForm = type.charsetForm;
        return true;
    }
    constexpr uint16_t TEXT_SIZE = 4000;
    int value = engine.started() ? engine.type(index) : SQLITE_TEXT;
    if (value == SQLITE_INTEGER || value == SQLITE_FLOAT) {
        c.dataType = VXL_TYPE_DB_NUMBER;
        c.dataSize = VXL_NUMBER_SIZE;
        c.scale = -127;
    } else if (value == SQLITE_BLOB) {
        c.dataType = VXL_TYPE_RAW;
        c.dataSize = 2000;
    } else {
        c.dataType = VXL_TYPE_VARCHAR;
        c.dataSize = c.charSize = TEXT_SIZE;
    }
    return true;
}

} // namespace

int vxlStmt_paramGet(VXLStmt *stmt, VXLError *error, void **param, uint32_t position)
{
    const VxlStatement *engine = stmt->entry ? stmt->entry->engine.get() : nullptr;
    uint32_t columns = engine && stmt->entry->text.type == VXL_STMT_SELECT
                           ? vxlStmtCursor_visible(*stmt->entry, *engine)
                           : 0;
    if (position == 0 || position > columns)
        return vxlError_set(error, VXL_ERR_INVALID_POSITION, position, columns);
    VxlHandle *record = nullptr;
    if (vxlHandle_create(stmt->env, columnKind, 0, nullptr, &record) != VXL_SUCCESS)
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    auto *column = static_cast<VxlColumn *>(record);
    int index = static_cast<int>(position) - 1;
    const char *name = engine->columnName(index);
    if (!column->name.assign(stmt->env->allocator, name, name ? std::char_traits<char>::length(name) : 0)) {
        vxlHandle_destroy(record);
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    }
    const std::vector<std::string> &casts = stmt->entry->translation.castTypes;
    static const std::string none;
    const std::string &castType = static_cast<size_t>(index) < casts.size() ? casts[index] : none;
    VxlStmtEntry &entry = *stmt->entry;
    VxlDatabase *database = !entry.closed && entry.work ? entry.work->database : nullptr;
    if (vxlStmtCursor_at(entry, static_cast<size_t>(index))) { // a cursor column
        column->dataType = VXL_TYPE_CURSOR;
        column->dataSize = sizeof(void *);
    } else if (!describe(*engine, index, castType, *column, stmt->env, database)) {
        vxlHandle_destroy(record);
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    }
    column->nullOk = engine->notNull(index) ? 0 : 1;
    *param = column;
    return VXL_SUCCESS;
}
