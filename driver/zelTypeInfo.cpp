// zelTypeInfo.cpp - the type of a query column from the client library's
// parameter descriptor: its code mapped to a database type, with the
// precision, scale and sizes that type carries.
#include <cstring>

#include "zelConn.h"
#include "zelConvert.h"
#include "zelEnv.h"
#include "zelObject.h"
#include "zelTypeInfo.h"
#include "zelVxl.h"

// the charset form of the national character set
static const uint8_t zelTypeInfoNationalForm = 2;

// the client code an XMLTYPE column is fetched with: text
static const uint16_t zelTypeInfoXmlTypeCode = 1;

// the largest NUMBER precision an integer of 64 bits holds
static const int16_t zelTypeInfoMaxInt64Precision = 18;

// The database type of a client code; 0 for codes the driver does not know.
static uint32_t zelTypeInfo_dbTypeOf(uint16_t code, uint8_t form)
{
    // Only codes 1, 9, 96 and 112 look at the form; for the others it has no effect. Code 96 gives
    // NCHAR with form 2 and CHAR with any other form.
    bool national = form == zelTypeInfoNationalForm;
    switch (code) {
        case 1: case 9:
            return national ? ZEL_DB_TYPE_NVARCHAR : ZEL_DB_TYPE_VARCHAR;
        case 2: case 3: case 4: case 6: case 7: case 21: case 22: case 246:
            return ZEL_DB_TYPE_NUMBER;
        case 8: case 263:
            return ZEL_DB_TYPE_LONG;
        case 12: case 156:
            return ZEL_DB_TYPE_DATE;
        case 23: case 95:
            return ZEL_DB_TYPE_RAW;
        case 24: case 264:
            return ZEL_DB_TYPE_LONG_RAW;
        case 96:
            return national ? ZEL_DB_TYPE_NCHAR : ZEL_DB_TYPE_CHAR;
        case 100:
            return ZEL_DB_TYPE_BINARY_FLOAT;
        case 101:
            return ZEL_DB_TYPE_BINARY_DOUBLE;
        case 104: case 262:
            return ZEL_DB_TYPE_ROWID;
        case 108: case 122: case 250:
            return ZEL_DB_TYPE_OBJECT;
        case 112:
            return national ? ZEL_DB_TYPE_NCLOB : ZEL_DB_TYPE_CLOB;
        case 113:
            return ZEL_DB_TYPE_BLOB;
        case 114:
            return ZEL_DB_TYPE_BFILE;
        case 116:
            return ZEL_DB_TYPE_CURSOR;
        case 119:
            return ZEL_DB_TYPE_JSON;
        case 184: case 187:
            return ZEL_DB_TYPE_TIMESTAMP;
        case 188:
            return ZEL_DB_TYPE_TIMESTAMP_TZ;
        case 189:
            return ZEL_DB_TYPE_INTERVAL_YM;
        case 190:
            return ZEL_DB_TYPE_INTERVAL_DS;
        case 232:
            return ZEL_DB_TYPE_TIMESTAMP_LTZ;
        case 252:
            return ZEL_DB_TYPE_BOOLEAN;
        case 265: case 266:
            return ZEL_DB_TYPE_BINARY_INTEGER;
    }
    // Not an error here: zelTypeInfo_describe() passes the 0 on in dbType and still succeeds.
    return 0;
}

// codes whose charset form tells the national types apart
static bool zelTypeInfo_hasCharsetForm(uint16_t code)
{
    // Must list the same codes whose case in zelTypeInfo_dbTypeOf() tests national. A code missing
    // here keeps the default form 1 and would never be mapped to its national type.
    return code == 1 || code == 9 || code == 96 || code == 112;
}

// native types whose precision and scale the descriptor gives
static bool zelTypeInfo_hasPrecision(uint32_t nativeType)
{
    // Asked about the default native type of the database type, before a NUMBER is given its final
    // choice between INT64 and DOUBLE.
    switch (nativeType) {
        case ZEL_NATIVE_INT64:
        case ZEL_NATIVE_FLOAT:
        case ZEL_NATIVE_DOUBLE:
        case ZEL_NATIVE_TIMESTAMP:
        case ZEL_NATIVE_INTERVAL_DS:
        case ZEL_NATIVE_INTERVAL_YM:
            return true;
    }
    return false;
}

//-----------------------------------------------------------------------------
// zelTypeInfo_readSizes()
//   Character data is sized in characters too; a client in another
// character set than the database's needs room for the widest character of
// its own set.
//-----------------------------------------------------------------------------
static int zelTypeInfo_readSizes(zelConn *conn, void *descriptor,
        uint32_t handleType, const zelDbType *type, uint8_t form,
        zelTypeInfo *info, zelErrorContext *error)
{
    uint16_t dataSize = 0, charSize = 0;
    if (zelVxl_attrGet(descriptor, handleType, &dataSize, nullptr,
            VXL_ATTR_DATA_SIZE, "get size (bytes)", error) < 0)
        return -1;
    // The client size starts equal to the database size and is replaced below only for character
    // data that may need more room.
    info->dbSizeInBytes = info->clientSizeInBytes = dataSize;
    if (!type->isCharacterData)
        return 0;
    if (zelVxl_attrGet(descriptor, handleType, &charSize, nullptr,
            VXL_ATTR_CHAR_SIZE, "get size (chars)", error) < 0)
        return -1;
    info->sizeInChars = charSize;
    // National text is widened whatever the connection's charset is; other text only when the
    // connection and environment charsets differ, otherwise the byte size stands. With 10
    // characters and nmaxBytesPerCharacter of 4, a national column gets a client size of 40 bytes.
    const zelEnv *env = conn->header.env;
    if (form == zelTypeInfoNationalForm)
        info->clientSizeInBytes = charSize * env->nmaxBytesPerCharacter;
    else if (conn->charsetId != env->charsetId)
        info->clientSizeInBytes = charSize * env->maxBytesPerCharacter;
    return 0;
}

//-----------------------------------------------------------------------------
// zelTypeInfo_isXmlType()
//   The database's own SYS.XMLTYPE is fetched as LONG text, not as an
// object; the names are compared byte for byte.
//-----------------------------------------------------------------------------
static int zelTypeInfo_isXmlType(void *descriptor, uint32_t handleType,
        bool *isXmlType, zelErrorContext *error)
{
    // The lengths are compared before the bytes, so memcmp never runs on a name of another length,
    // nor on a pointer still null with length 0.
    const char *schema = nullptr, *name = nullptr;
    uint32_t schemaLength = 0, nameLength = 0;
    if (zelVxl_attrGet(descriptor, handleType, &schema, &schemaLength,
                    VXL_ATTR_SCHEMA_NAME, "get schema name", error) < 0 ||
            zelVxl_attrGet(descriptor, handleType, &name, &nameLength,
                    VXL_ATTR_TYPE_NAME, "get type name", error) < 0)
        return -1;
    *isXmlType = schemaLength == 3 && memcmp(schema, "SYS", 3) == 0 &&
            nameLength == 7 && memcmp(name, "XMLTYPE", 7) == 0;
    return 0;
}

// Fills info step by step, each step relying on the one before: the code and form give the
// database type, that gives the default native type, which decides whether precision and scale are
// read. Returns -1 when a read or lookup fails, leaving info partly filled. An unknown type code
// is a success with dbType 0, so callers must test for it.
int zelTypeInfo_describe(zelConn *conn, void *descriptor,
        uint32_t handleType, zelTypeInfo *info, zelErrorContext *error)
{
    // Whatever a type does not carry stays zero, including both sizes of a type with a fixed size
    // and objectType for anything but an object.
    memset(info, 0, sizeof(*info));
    uint32_t typeAttribute = (handleType == VXL_DTYPE_PARAM) ?
            VXL_ATTR_TYPECODE : VXL_ATTR_DATA_TYPE;
    if (zelVxl_attrGet(descriptor, handleType, &info->vxlTypeCode, nullptr,
            typeAttribute, "get data type", error) < 0)
        return -1;
    // Any form other than the national one would do as the default; codes without a charset form
    // keep it through to zelTypeInfo_readSizes().
    uint8_t form = 1;
    if (zelTypeInfo_hasCharsetForm(info->vxlTypeCode) &&
            zelVxl_attrGet(descriptor, handleType, &form, nullptr,
                    VXL_ATTR_CHARSET_FORM, "get charset form", error) < 0)
        return -1;
    info->dbType = zelTypeInfo_dbTypeOf(info->vxlTypeCode, form);
    // vxlTypeCode is already set at this point, so the unknown code remains available to the
    // caller.
    if (info->dbType == 0)
        return 0;

    const zelDbType *type;
    if (zelDbType_getByNum(info->dbType, &type, error) < 0)
        return -1;
    info->defaultNativeType = type->defaultNativeType;
    if (zelTypeInfo_hasPrecision(info->defaultNativeType)) {
        if (zelVxl_attrGet(descriptor, handleType, &info->scale, nullptr,
                        VXL_ATTR_SCALE, "get scale", error) < 0 ||
                zelVxl_attrGet(descriptor, handleType, &info->precision,
                        nullptr, VXL_ATTR_PRECISION, "get precision",
                        error) < 0)
            return -1;
        // For these two the descriptor's scale counts fractional second digits, so it moves to
        // fsPrecision: a scale of 6 ends as fsPrecision 6 and scale 0.
        if (info->defaultNativeType == ZEL_NATIVE_TIMESTAMP ||
                info->defaultNativeType == ZEL_NATIVE_INTERVAL_DS) {
            info->fsPrecision = (uint8_t) info->scale;
            info->scale = 0;
        }
    }
    // Needs the scale and precision read above. Precision 9 with scale 0 gives INT64; precision 10
    // with scale 2 gives DOUBLE, as does precision 0. Precision 19 is too wide, since nineteen
    // nines exceed the largest signed 64-bit value.
    if (info->dbType == ZEL_DB_TYPE_NUMBER)
        info->defaultNativeType = (info->scale == 0 &&
                info->precision > 0 &&
                info->precision <= zelTypeInfoMaxInt64Precision) ?
                ZEL_NATIVE_INT64 : ZEL_NATIVE_DOUBLE;
    if (type->sizeInBytes == 0 && zelTypeInfo_readSizes(conn, descriptor,
            handleType, type, form, info, error) < 0)
        return -1;
    if (info->dbType == ZEL_DB_TYPE_OBJECT) {
        bool isXmlType = false;
        if (zelTypeInfo_isXmlType(descriptor, handleType, &isXmlType,
                error) < 0)
            return -1;
        // Code, database type and native type change together so that they agree on text;
        // objectType stays null because no object type is created.
        if (isXmlType) {
            info->vxlTypeCode = zelTypeInfoXmlTypeCode;
            info->dbType = ZEL_DB_TYPE_LONG;
            info->defaultNativeType = ZEL_NATIVE_BYTES;
        } else if (zelObjectType_createFromParam(conn, descriptor, handleType,
                VXL_ATTR_TYPE_NAME, &info->objectType, error) < 0) {
            return -1;
        }
    }
    return 0;
}
