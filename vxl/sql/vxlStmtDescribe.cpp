// vxlStmtDescribe.cpp - the columns of a query as parameter descriptors.
//
// A column describes with the type its declaration gave it; a column that
// is an expression describes by the value of the first row (a number, a
// text, bytes), or as text when the query was only described. All of it is
// decided in describe(), the one place that will later read the database's
// own column types.
#include "vxlStmt.h"

#include "vxlDbErrors.h"
#include "vxlStmtErrors.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <string>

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
    default:
        return vxlAttr_invalid(handle, attribute, error);
    }
}

// Not registered: column descriptors are obtained, never allocated.
const VxlKind columnKind = vxlKindOf<VxlColumn>(true, "column", columnAttrGet, nullptr);

std::string upper(const char *text)
{
    std::string result(text ? text : "");
    for (char &c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// The numbers in the parentheses of a declared type: "NUMBER(10,2)".
int sizeArgument(const std::string &declared, int which, int otherwise)
{
    size_t at = declared.find('(');
    for (int i = 0; at != std::string::npos && i < which; i++)
        at = declared.find(',', at + 1);
    if (at == std::string::npos)
        return otherwise;
    return std::atoi(declared.c_str() + at + 1);
}

bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

void describeText(VxlColumn &c, uint16_t type, int size, bool national)
{
    c.dataType = type;
    c.charSize = static_cast<uint16_t>(size);
    c.dataSize = static_cast<uint16_t>(size);
    c.charsetForm = national ? 2 : 1;
}

void describeNumber(VxlColumn &c, int precision, int scale)
{
    c.dataType = VXL_TYPE_DB_NUMBER;
    c.dataSize = VXL_NUMBER_SIZE;
    c.precision = static_cast<int16_t>(precision);
    c.scale = static_cast<int8_t>(scale);
}

// The type of column `index` of a query, from its declaration or value.
void describe(const VxlStatement &engine, int index, VxlColumn &c)
{
    constexpr int TEXT_SIZE = 4000;
    std::string d = upper(engine.declaredType(index));
    if (d.empty()) {
        int type = engine.started() ? engine.type(index) : SQLITE_TEXT;
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            describeNumber(c, 0, -127);
        else if (type == SQLITE_BLOB)
            c.dataType = VXL_TYPE_RAW, c.dataSize = 2000;
        else
            describeText(c, VXL_TYPE_VARCHAR, TEXT_SIZE, false);
        return;
    }
    bool national = startsWith(d, "N");
    if (startsWith(d, "VARCHAR") || startsWith(d, "NVARCHAR") || d == "TEXT")
        describeText(c, VXL_TYPE_VARCHAR, sizeArgument(d, 0, TEXT_SIZE), national);
    else if (startsWith(d, "CHAR") || startsWith(d, "NCHAR"))
        describeText(c, VXL_TYPE_CHAR, sizeArgument(d, 0, 1), national);
    else if (startsWith(d, "NUMBER") || startsWith(d, "DECIMAL") || startsWith(d, "NUMERIC"))
        describeNumber(c, sizeArgument(d, 0, 0), sizeArgument(d, 1, d.find('(') == std::string::npos ? -127 : 0));
    else if (startsWith(d, "INT") || d == "SMALLINT" || d == "BIGINT")
        describeNumber(c, 38, 0);
    else if (startsWith(d, "FLOAT"))
        describeNumber(c, sizeArgument(d, 0, 126), -127);
    else if (d == "BINARY_FLOAT")
        c.dataType = VXL_TYPE_DB_FLOAT, c.dataSize = 4;
    else if (d == "BINARY_DOUBLE" || d == "REAL" || d == "DOUBLE")
        c.dataType = VXL_TYPE_DB_DOUBLE, c.dataSize = 8;
    else if (d == "LONG RAW")
        c.dataType = VXL_TYPE_LONG_RAW;
    else if (d == "LONG")
        c.dataType = VXL_TYPE_LONG;
    else if (startsWith(d, "RAW"))
        c.dataType = VXL_TYPE_RAW, c.dataSize = static_cast<uint16_t>(sizeArgument(d, 0, 2000));
    else if (d == "BLOB")
        c.dataType = VXL_TYPE_BLOB;
    else if (d == "CLOB" || d == "NCLOB")
        c.dataType = VXL_TYPE_CLOB, c.charsetForm = national ? 2 : 1;
    else if (d == "DATE")
        c.dataType = VXL_TYPE_DATE;
    else if (startsWith(d, "TIMESTAMP")) {
        c.dataType = d.find("LOCAL") != std::string::npos ? VXL_TYPE_TIMESTAMP_LTZ
                     : d.find("ZONE") != std::string::npos ? VXL_TYPE_TIMESTAMP_TZ
                                                           : VXL_TYPE_TIMESTAMP;
        c.scale = static_cast<int8_t>(sizeArgument(d, 0, 6));
    } else if (d == "BOOLEAN")
        c.dataType = VXL_TYPE_BOOLEAN, c.dataSize = 4;
    else if (d == "JSON")
        c.dataType = VXL_TYPE_JSON;
    else if (d == "ROWID")
        c.dataType = VXL_TYPE_ROWID_DESC;
    else
        describeText(c, VXL_TYPE_VARCHAR, TEXT_SIZE, false);
}

} // namespace

int vxlStmt_paramGet(VXLStmt *stmt, VXLError *error, void **param, uint32_t position)
{
    const VxlStatement *engine = stmt->entry ? stmt->entry->engine.get() : nullptr;
    uint32_t columns = engine && stmt->entry->text.type == VXL_STMT_SELECT
                           ? static_cast<uint32_t>(engine->columns())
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
    describe(*engine, index, *column);
    column->nullOk = engine->notNull(index) ? 0 : 1;
    *param = column;
    return VXL_SUCCESS;
}
