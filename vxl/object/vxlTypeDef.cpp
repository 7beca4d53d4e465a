// vxlTypeDef.cpp - definitions of object and collection types: parsing a
// declaration and writing it back in canonical form.
#include "vxlTypeDef.h"

#include "vxlBlockLexer.h"
#include "vxlObjectErrors.h"
#include "vxlSqlType.h"
#include "vxlTranslate.h"

#include <set>

namespace {

// Wraps a name in double quotes and doubles a quote inside it, so a"b becomes "a""b". Canonical
// declarations write attribute names and the names of other types this way, which keeps their
// exact case and spelling when the text is parsed again.
std::string quoted(const std::string &name)
{
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Changes the bytes a to z and leaves all others alone, so the result does not depend on the
// locale and multi-byte characters come through whole.
std::string upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The type code of a scalar column type, 0 for one no attribute can have.
uint16_t typeCodeOf(const VxlColumnType &type, const std::string &text)
{
    // The dbType decides alone except for 2010, where the written text is needed too. A dbType not
    // listed gives 0, which valueType turns into VXL_ERR_TYPE_ATTR_TYPE.
    switch (type.dbType) {
    case 2001: case 2002: return VXL_TYPECODE_VARCHAR2;
    case 2003: case 2004: return VXL_TYPECODE_CHAR;
    case 2006: return VXL_TYPECODE_RAW;
    case 2007: return VXL_TYPECODE_BFLOAT;
    case 2008: return VXL_TYPECODE_BDOUBLE;
    case 2010: {
        // Several spellings share dbType 2010, so the first word of the declaration picks the
        // code. The word ends at a space or '(': "float(20)" gives FLOAT, "int" has neither and is
        // taken whole, and "NUMBER(10,2)" falls through to NUMBER.
        std::string word = upper(text.substr(0, text.find_first_of(" (")));
        return word == "INTEGER" || word == "INT" ? VXL_TYPECODE_INTEGER
               : word == "FLOAT"                  ? VXL_TYPECODE_FLOAT
                                                  : VXL_TYPECODE_NUMBER;
    }
    case 2011: return VXL_TYPECODE_DATE;
    case 2012: return VXL_TYPECODE_TIMESTAMP;
    case 2013: return VXL_TYPECODE_TIMESTAMP_TZ;
    case 2014: return VXL_TYPECODE_TIMESTAMP_LTZ;
    case 2017: case 2018: return VXL_TYPECODE_CLOB;
    case 2019: return VXL_TYPECODE_BLOB;
    case 2020: return VXL_TYPECODE_BFILE;
    case 2022: return VXL_TYPECODE_BOOLEAN;
    default: return 0;
    }
}

// The canonical text of a scalar type, as the engine declarations write it.
std::string canonical(const VxlColumnType &type)
{
    std::string declared = vxlSqlType_engineDeclared(type);
    // Cuts the text at its last space, so one trailing word is dropped and earlier ones stay: "A B
    // C" would give "A B". Text without a space is kept whole.
    size_t space = declared.rfind(' ');
    return space == std::string::npos ? declared : declared.substr(0, space);
}

// Recursive descent over the token list t_, with i_ as the one cursor. run() picks the branch by
// keyword, object() and element() read the body through valueType(), and both finish in ended().
// Methods that return a status have already recorded the error and its position when they fail, so
// callers just pass the failure on. The text and the finder are held by reference and must outlive
// the parser.
class Parser {
public:
    Parser(VXLError *error, const std::string &text, const VxlTypeFinder &find, size_t *errorAt)
        : error_(error), text_(text), find_(find), errorAt_(errorAt) {}

    // Fills def as it goes, so after a failure def can already hold a kind, a limit or some
    // attributes and must not be used. The cursor starts at the first token and is not reset, so a
    // parser serves for one run.
    int run(VxlTypeDef &def)
    {
        size_t badAt = 0;
        if (!vxlBlockLexer_read(text_, t_, &badAt))
            return fail(badAt, vxlError_set(error_, VXL_ERR_NOT_ENDED));
        if (take("OBJECT"))
            return object(def);
        if (take("VARRAY") || (take("VARYING") && expect("ARRAY"))) {
            if (!expect("("))
                return VXL_ERROR;
            if (t_[i_].kind != VxlTokenKind::number)
                return fail(t_[i_].start, vxlError_set(error_, VXL_ERR_TYPE_LIMIT,
                                                       t_[i_].word.c_str()));
            const std::string &limit = t_[i_].word;
            // Checks for digits alone and at most 10 of them before std::stoll, which therefore
            // cannot throw or overflow. Anything else becomes 0 and fails the range test below:
            // "2147483647" passes, while "2147483648", "0" and "1.5" are all refused with the
            // limit as written.
            long long n = limit.find_first_not_of("0123456789") == std::string::npos &&
                                  limit.size() <= 10
                              ? std::stoll(limit)
                              : 0;
            if (n < 1 || n > 2147483647)
                return fail(t_[i_].start, vxlError_set(error_, VXL_ERR_TYPE_LIMIT, limit.c_str()));
            i_++;
            // The kind has to be set before element() runs, because element() reads it to decide
            // whether INDEX BY may follow.
            def.kind = VxlTypeKind::varray;
            def.limit = static_cast<uint32_t>(n);
            if (!expect(")") || !expect("OF"))
                return VXL_ERROR;
            return element(def);
        }
        if (take("TABLE")) {
            def.kind = VxlTypeKind::table;
            if (!expect("OF"))
                return VXL_ERROR;
            return element(def);
        }
        return fail(t_[i_].start, vxlError_set(error_, VXL_ERR_NOT_ENDED));
    }

private:
    // Moves the cursor on a match and leaves it in place otherwise, so alternatives can be tried
    // one after another.
    bool take(std::string_view word)
    {
        if (!t_[i_].is(word))
            return false;
        i_++;
        return true;
    }
    // Like take(), but a mismatch is recorded as an error at the current token. Callers therefore
    // return VXL_ERROR without setting anything further.
    bool expect(std::string_view word)
    {
        if (take(word))
            return true;
        fail(t_[i_].start, vxlError_set(error_, VXL_ERR_NOT_ENDED));
        return false;
    }
    // Stores the byte offset, if the caller asked for one, and hands the status back so that it
    // can be used directly in a return statement. It does not record an error itself; that happens
    // in the vxlError_set argument or, for a type lookup, in the finder.
    int fail(size_t at, int status)
    {
        if (errorAt_)
            *errorAt_ = at;
        return status;
    }
    // The name of an attribute or type: a word, quoted or not.
    bool name(std::string &out)
    {
        if (t_[i_].kind != VxlTokenKind::word)
            return false;
        out = t_[i_++].word;
        return true;
    }

    int object(VxlTypeDef &def)
    {
        def.kind = VxlTypeKind::object;
        if (!expect("("))
            return VXL_ERROR;
        // Names are compared exactly as the lexer delivers them. A repeated name fails at its
        // second occurrence, which keeps attributeIndex() unambiguous for parsed types.
        std::set<std::string> seen;
        // The body runs before the first comma is looked for, so at least one attribute is
        // required: "OBJECT ()" fails at the ')' where a name should be, and so does a list that
        // ends in a comma.
        do {
            VxlTypeAttr attr;
            size_t at = t_[i_].start;
            if (!name(attr.name))
                return fail(at, vxlError_set(error_, VXL_ERR_NOT_ENDED));
            if (!seen.insert(attr.name).second)
                return fail(at, vxlError_set(error_, VXL_ERR_TYPE_DUPLICATE_ATTR,
                                             attr.name.c_str(), def.name.c_str()));
            if (valueType(attr.type) != VXL_SUCCESS)
                return VXL_ERROR;
            def.attributes.push_back(std::move(attr));
        } while (take(","));
        if (!expect(")"))
            return VXL_ERROR;
        return ended();
    }

    int element(VxlTypeDef &def)
    {
        if (valueType(def.element) != VXL_SUCCESS)
            return VXL_ERROR;
        // Just a TABLE can become an index-by table. After a VARRAY element the word INDEX is left
        // unread and ended() rejects it. Both index words lead to the same kind, and
        // vxlTypeDef_source writes either as PLS_INTEGER.
        if (def.kind == VxlTypeKind::table && take("INDEX")) {
            if (!expect("BY"))
                return VXL_ERROR;
            if (!take("PLS_INTEGER") && !take("BINARY_INTEGER"))
                return fail(t_[i_].start, vxlError_set(error_, VXL_ERR_NOT_ENDED));
            def.kind = VxlTypeKind::itable;
        }
        return ended();
    }

    // Accepts one optional semicolon and then requires the end token, so trailing text is an error
    // at its first token and not silently ignored.
    int ended()
    {
        take(";");
        if (t_[i_].kind != VxlTokenKind::end)
            return fail(t_[i_].start, vxlError_set(error_, VXL_ERR_NOT_ENDED));
        return VXL_SUCCESS;
    }

    // A value type: up to the ',' or ')' that ends an attribute, or the
    // INDEX or end that ends an element.
    int valueType(VxlValueType &out)
    {
        size_t first = i_;
        // Depth counts open parentheses, so the comma in "NUMBER(10,2)" at depth 1 does not end
        // the type. The ')' after the 2 brings depth back to 0, and a further ')' met at depth 0
        // belongs to the enclosing OBJECT list and stops the loop unread.
        int depth = 0;
        while (t_[i_].kind != VxlTokenKind::end) {
            if (t_[i_].is("("))
                depth++;
            else if (t_[i_].is(")") && depth-- == 0)
                break;
            else if (depth == 0 && (t_[i_].is(",") || t_[i_].is("INDEX") || t_[i_].is(";")))
                break;
            i_++;
        }
        if (i_ == first)
            return fail(t_[i_].start, vxlError_set(error_, VXL_ERR_NOT_ENDED));
        size_t start = t_[first].start;
        // Takes the original bytes from the first token to the end of the last one, spacing
        // included, since the SQL type parser works on text and not on tokens.
        std::string text = text_.substr(start, t_[i_ - 1].stop - start);
        // One word, or word.word, can name a type. The token count is tested before the second and
        // third tokens are looked at, so the lookups stay within the value's own tokens.
        bool named = t_[first].kind == VxlTokenKind::word &&
                     (i_ - first == 1 || (i_ - first == 3 && t_[first + 1].is(".") &&
                                          t_[first + 2].kind == VxlTokenKind::word));
        // These two are settled before the SQL type parser is asked, and get a fixed 4-byte
        // integer description.
        if (named && (t_[first].is("PLS_INTEGER") || t_[first].is("BINARY_INTEGER")) &&
            i_ - first == 1) {
            out.typeCode = t_[first].is("PLS_INTEGER") ? VXL_TYPECODE_PLS_INTEGER
                                                       : VXL_TYPECODE_BINARY_INTEGER;
            out.dataType = VXL_TYPE_INTEGER;
            out.sizeInBytes = 4;
            out.declared = t_[first].word;
            return VXL_SUCCESS;
        }
        // SQL types are tried first, and just a text that is none of them is looked up as a type
        // name. A user type spelled like a valid SQL type is thus not reached from here.
        VxlColumnType column;
        if (!vxlSqlType_fromVarenta(text, column)) {
            // The database's types that need a size are no type names.
            bool sized = !t_[first].quoted && (t_[first].is("VARCHAR2") || t_[first].is("NVARCHAR2") ||
                                               t_[first].is("VARCHAR") || t_[first].is("RAW"));
            if (!named || sized)
                return fail(start, vxlError_set(error_, VXL_ERR_INVALID_DATATYPE, text.c_str()));
            std::string schema = i_ - first == 3 ? t_[first].word : "";
            std::string typeName = t_[i_ - 1].word;
            // The finder records its own error, so this failure adds the position alone. On
            // success out.type shares ownership of the definition, which keeps nested types alive
            // with the one being parsed.
            if (find_(schema, typeName, out.type) != VXL_SUCCESS || !out.type)
                return fail(start, VXL_ERROR);
            if (out.type->kind == VxlTypeKind::builtinRaw)
                return fail(start, vxlError_set(error_, VXL_ERR_TYPE_ATTR_TYPE, text.c_str()));
            out.typeCode = out.type->typeCode();
            out.dataType = out.typeCode;
            // Always written with the schema, even if the declaration left it out, so the stored
            // text does not depend on whose schema is current when it is read back.
            out.declared = quoted(out.type->schema) + "." + quoted(out.type->name);
            return VXL_SUCCESS;
        }
        out.typeCode = typeCodeOf(column, text);
        if (!out.typeCode)
            return fail(start, vxlError_set(error_, VXL_ERR_TYPE_ATTR_TYPE, text.c_str()));
        out.dataType = column.typeCode;
        out.charsetForm = column.charsetForm;
        out.sizeInBytes = column.sizeInBytes;
        out.sizeInChars = column.sizeInChars;
        out.precision = column.precision;
        out.scale = column.numberStar ? -127 : column.scale;
        if (out.typeCode == VXL_TYPECODE_VARCHAR2 || out.typeCode == VXL_TYPECODE_CHAR ||
            out.typeCode == VXL_TYPECODE_RAW) {
            // The length is kept for these three codes and stays 0 for all others, where the size
            // fields describe the value.
            out.maxLength = column.length;
            out.lengthInChars = column.charSemantics;
        }
        // The declared text must lead back to the same type code. For integers the code comes from
        // the written word, so the column's own canonical text is replaced by INTEGER below.
        out.declared = canonical(column);
        // INTEGER and FLOAT keep their own names, which the type codes tell.
        if (out.typeCode == VXL_TYPECODE_INTEGER)
            out.declared = "INTEGER";
        return VXL_SUCCESS;
    }

    VXLError *error_;
    const std::string &text_;
    const VxlTypeFinder &find_;
    size_t *errorAt_;
    std::vector<VxlToken> t_;
    size_t i_ = 0;
};

} // namespace

uint16_t VxlTypeDef::typeCode() const
{
    // All three collection kinds share one code here; collectionTypeCode() tells them apart.
    return kind == VxlTypeKind::object       ? VXL_TYPECODE_OBJECT
           : kind == VxlTypeKind::builtinRaw ? VXL_TYPECODE_RAW
                                             : VXL_TYPECODE_NAMEDCOLLECTION;
}

uint16_t VxlTypeDef::collectionTypeCode() const
{
    switch (kind) {
    case VxlTypeKind::varray: return VXL_TYPECODE_VARRAY;
    case VxlTypeKind::table: return VXL_TYPECODE_TABLE;
    case VxlTypeKind::itable: return VXL_TYPECODE_ITABLE;
    default: return 0;
    }
}

int VxlTypeDef::attributeIndex(const std::string &attributeName) const
{
    // A linear search with exact, case-sensitive comparison; the index is the position in
    // declaration order.
    for (size_t i = 0; i < attributes.size(); i++)
        if (attributes[i].name == attributeName)
            return static_cast<int>(i);
    return -1;
}

int vxlTypeDef_parse(VXLError *error, const std::string &declaration, const VxlTypeFinder &find,
                     VxlTypeDef &def, size_t *errorAt)
{
    return Parser(error, declaration, find, errorAt).run(def);
}

// Builds the text from the declared strings that valueType() stored, so nested types appear by
// name and are not expanded. An object with two attributes gives OBJECT ("X" NUMBER, "Y" NUMBER).
// vxlTypePin_pin compares this text to notice a replaced type, so a change in its format affects
// pinning as well as stored declarations.
std::string vxlTypeDef_source(const VxlTypeDef &def)
{
    switch (def.kind) {
    case VxlTypeKind::object: {
        std::string out = "OBJECT (";
        for (size_t i = 0; i < def.attributes.size(); i++)
            out += (i ? ", " : "") + quoted(def.attributes[i].name) + " " +
                   def.attributes[i].type.declared;
        return out + ")";
    }
    case VxlTypeKind::varray:
        return "VARRAY(" + std::to_string(def.limit) + ") OF " + def.element.declared;
    case VxlTypeKind::table: return "TABLE OF " + def.element.declared;
    case VxlTypeKind::itable: return "TABLE OF " + def.element.declared + " INDEX BY PLS_INTEGER";
    case VxlTypeKind::builtinRaw: return "RAW";
    }
    return "";
}

std::vector<std::string> vxlTypeDef_uses(const VxlTypeDef &def)
{
    // The set removes duplicates and sorts: two attributes of SCOTT.POINT_T give one entry. Types
    // used by those types are not followed.
    std::set<std::string> uses;
    for (const VxlTypeAttr &attr : def.attributes)
        if (attr.type.type)
            uses.insert(attr.type.type->fullName());
    if (def.element.type)
        uses.insert(def.element.type->fullName());
    return {uses.begin(), uses.end()};
}

std::shared_ptr<const VxlTypeDef> vxlTypeDef_builtinRaw()
{
    // Built on the first call, and later calls return the same pointer; the language makes this
    // initialization thread-safe. The database member stays null, as this type belongs to none.
    static const std::shared_ptr<const VxlTypeDef> raw = [] {
        auto def = std::make_shared<VxlTypeDef>();
        def->schema = "SYS";
        def->name = "RAW";
        def->kind = VxlTypeKind::builtinRaw;
        return def;
    }();
    return raw;
}
