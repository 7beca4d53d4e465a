// vxlTypeDef.h - what an object or collection type is: its kind, its
// attributes or its element, each with the type of its values.
//
// A definition is immutable once made and shared (std::shared_ptr) by
// everything that uses it: pinned descriptors, instances, parameters of a
// describe. An attribute or element of an object or collection type holds
// that type's definition, so a definition is a whole tree and never reads
// the catalog again. Definitions are written to the catalog as their
// declaration in a canonical text (vxlTypeDef_source) and read back from it.
#ifndef VXL_TYPE_DEF_H
#define VXL_TYPE_DEF_H

#include "vxlInternal.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct VxlTypeDef;

// The kinds of type. builtinRaw is "SYS"."RAW", the payload type of raw
// message queues.
enum class VxlTypeKind { object, varray, table, itable, builtinRaw };

// The type of an attribute's or element's values.
struct VxlValueType {
    uint16_t typeCode = 0;     // VXL_TYPECODE_...
    uint16_t dataType = 0;     // the data type code a column of the type describes with
    uint8_t charsetForm = 1;
    uint32_t sizeInBytes = 0;
    uint32_t sizeInChars = 0;
    int16_t precision = 0;
    int8_t scale = 0;
    uint32_t maxLength = 0;    // of sized text and RAW: the declared length (0: none)
    bool lengthInChars = false; // the length counts characters (CHAR semantics, national types)
    std::string declared;      // the canonical declaration ("NUMBER(10,2)", "SCOTT"."POINT_T")
    std::shared_ptr<const VxlTypeDef> type; // of an object or collection value

    bool structured() const { return type != nullptr; }
};

struct VxlTypeAttr {
    std::string name;
    VxlValueType type;
};

struct VxlTypeDef {
    std::string schema;
    std::string name;
    VxlTypeKind kind = VxlTypeKind::object;
    std::vector<VxlTypeAttr> attributes; // of an object type, in declaration order
    VxlValueType element;                // of a collection type
    uint32_t limit = 0;                  // of a VARRAY
    const void *database = nullptr;      // the database the type lives in

    bool collection() const { return kind == VxlTypeKind::varray || kind == VxlTypeKind::table ||
                                     kind == VxlTypeKind::itable; }
    // VXL_TYPECODE_OBJECT, VXL_TYPECODE_NAMEDCOLLECTION or (the built-in) RAW.
    uint16_t typeCode() const;
    // VXL_TYPECODE_VARRAY, _TABLE or _ITABLE; 0 for an object type.
    uint16_t collectionTypeCode() const;
    std::string fullName() const { return schema + "." + name; }
    // The attribute of a name (exact), or -1.
    int attributeIndex(const std::string &attributeName) const;
};

// Finds the definition of another type a declaration names (schema and name
// in the catalog's case, schema empty when not written): none with an error
// recorded when it cannot be reached.
using VxlTypeFinder = std::function<int(const std::string &schema, const std::string &name,
                                        std::shared_ptr<const VxlTypeDef> &found)>;

// Parses a declaration, the text after "TYPE name AS" or "IS" ("OBJECT (x
// NUMBER, y NUMBER)", "VARRAY(10) OF NUMBER", "TABLE OF point_t", "TABLE OF
// NUMBER INDEX BY PLS_INTEGER"), into `def` (whose schema and name are
// set). ZKV-00902 for an attribute type the database does not have; the
// byte of the declaration the error is at goes to *errorAt.
int vxlTypeDef_parse(VXLError *error, const std::string &declaration, const VxlTypeFinder &find,
                     VxlTypeDef &def, size_t *errorAt);

// The canonical declaration of a definition, which vxlTypeDef_parse reads
// back to the same definition; types it names are qualified and quoted.
std::string vxlTypeDef_source(const VxlTypeDef &def);

// The types a definition names directly ("SCHEMA.NAME"), each once.
std::vector<std::string> vxlTypeDef_uses(const VxlTypeDef &def);

// The built-in "SYS"."RAW".
std::shared_ptr<const VxlTypeDef> vxlTypeDef_builtinRaw();

#endif // VXL_TYPE_DEF_H
