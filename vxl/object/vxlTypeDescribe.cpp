// vxlTypeDescribe.cpp - VXLDescribeAny, the describe handle and the
// parameters it gives.
//
// A describe makes the type's parameter, and with it the parameters of
// the attribute list, of each attribute and of the element, all owned by
// the describe handle (the caller frees none of them). A parameter of an
// object or collection attribute or element refers to that type
// (VXL_ATTR_REF_TDO), which is pinned and described in turn.
#include "vxlTypeDescribe.h"

#include "vxlCall.h"
#include "vxlDbErrors.h"
#include "vxlSessionHandles.h"
#include "vxlObjectErrors.h"
#include "vxlTypeCatalog.h"
#include "vxlTypePin.h"

namespace {

// One node of the tree a describe hands out. A type node owns its list node and, for a collection,
// its element node; the list node owns the attribute nodes. Which members are filled depends on
// role, so check the role before using value or name.
struct VxlTypeParam : VxlHandle {
    static constexpr uint32_t TYPE = VXL_DTYPE_PARAM;

    enum class Role { type, attribute, element, list };
    Role role = Role::type;
    std::shared_ptr<const VxlTypeDef> def; // the type described, or that declares the attribute
    // Points into *def and is not owned. The def held by the same node keeps it valid.
    const VxlValueType *value = nullptr;   // of an attribute or element
    std::string name;                      // of an attribute
    VXLTypeRef *ref = nullptr;             // of the type, or of an attribute's or element's type
    VxlTypeParam *list = nullptr;          // of a type: its attributes
    VxlTypeParam *element = nullptr;       // of a collection type
    std::vector<VxlTypeParam *> entries;   // of a list

    // Frees the whole subtree, so destroying the type node is enough to release the list, the
    // attributes, the element and their references.
    ~VxlTypeParam()
    {
        vxlObjectRecord_free(ref, VXL_INTERNAL_TYPE_REF);
        freeParam(list);
        freeParam(element);
        for (VxlTypeParam *entry : entries)
            freeParam(entry);
    }
    // Defined after typeParamKind, which it compares against and which in turn needs this struct
    // to be complete.
    static void freeParam(VxlTypeParam *param);
};

// Holds the result of the latest successful describe, or null before the first one. The tree goes
// with the handle, and so do the pointers a caller obtained from it.
struct VXLDescribeRecord : VxlHandle {
    static constexpr uint32_t TYPE = VXL_HTYPE_DESCRIBE;

    VxlTypeParam *param = nullptr;

    ~VXLDescribeRecord() { VxlTypeParam::freeParam(param); }
};

// Hands out the string's own buffer without copying. The string must therefore live as long as the
// parameter, which holds for members of the parameter and of its definition but not for a
// temporary. The length is in bytes and may be left out.
int getText(const std::string &text, void *value, uint32_t *valueLength)
{
    *static_cast<const char **>(value) = text.c_str();
    if (valueLength)
        *valueLength = static_cast<uint32_t>(text.size());
    return VXL_SUCCESS;
}

int paramAttrGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
                 VXLError *error);
// The address of this object identifies type parameters: freeParam() and
// vxlTypeDescribe_listEntry() compare against it before they cast. Of the two kinds in these
// functions just describeKind is registered; parameters are created by makeParam(), which passes
// this kind itself.
const VxlKind typeParamKind = vxlKindOf<VxlTypeParam>(true, "type parameter", paramAttrGet, nullptr);

// Accepts null, so destructors and error paths can call it on members that were not filled in. A
// record that is not a live type parameter is left alone.
void VxlTypeParam::freeParam(VxlTypeParam *param)
{
    if (param && vxlHandle_check(param, VXL_DTYPE_PARAM) == param && param->kind == &typeParamKind)
        vxlHandle_destroy(param);
}

// Answers for the type itself, from its definition and the child nodes. Pointers written to value
// still belong to the describe handle.
int typeAttrGet(const VxlTypeParam &p, uint32_t attribute, void *value, uint32_t *valueLength,
                VXLError *error)
{
    const VxlTypeDef &def = *p.def;
    switch (attribute) {
    case VXL_ATTR_NAME: return getText(def.name, value, valueLength);
    case VXL_ATTR_SCHEMA_NAME: return getText(def.schema, value, valueLength);
    case VXL_ATTR_TYPE_NAME: return getText(def.name, value, valueLength);
    // Both attributes give the same code, so each collection kind answers NAMEDCOLLECTION here and
    // shows its exact kind through VXL_ATTR_COLLECTION_TYPECODE.
    case VXL_ATTR_TYPECODE:
    case VXL_ATTR_DATA_TYPE: return vxlAttr_getScalar<uint16_t>(def.typeCode(), value, valueLength);
    case VXL_ATTR_NUM_TYPE_ATTRS:
        return vxlAttr_getScalar<uint16_t>(static_cast<uint16_t>(def.attributes.size()), value,
                                           valueLength);
    // The list node is made for collections as well, where it has no entries, so this pointer is
    // not null for a finished type node.
    case VXL_ATTR_LIST_TYPE_ATTRS:
        *static_cast<void **>(value) = p.list;
        return VXL_SUCCESS;
    case VXL_ATTR_COLLECTION_TYPECODE:
        return vxlAttr_getScalar<uint16_t>(def.collectionTypeCode(), value, valueLength);
    // typeParam() makes an element node for collection types alone, so null here means the type is
    // not a collection.
    case VXL_ATTR_COLLECTION_ELEMENT:
        if (!p.element)
            return vxlError_set(error, VXL_ERR_NOT_A_COLLECTION, def.fullName().c_str());
        *static_cast<void **>(value) = p.element;
        return VXL_SUCCESS;
    // The limit is set for a VARRAY; the other kinds report 0.
    case VXL_ATTR_NUM_ELEMS: return vxlAttr_getScalar<uint32_t>(def.limit, value, valueLength);
    case VXL_ATTR_REF_TDO:
        *static_cast<void **>(value) = p.ref;
        return VXL_SUCCESS;
    default: return vxlAttr_invalid(&p, attribute, error);
    }
}

// Serves attributes and elements alike. An element has an empty name, because typeParam() passes
// "" for it.
int valueAttrGet(const VxlTypeParam &p, uint32_t attribute, void *value, uint32_t *valueLength,
                 VXLError *error)
{
    const VxlValueType &v = *p.value;
    // Static because getText() returns a pointer into the string: a scalar has no schema, and its
    // empty name must still outlive this call.
    static const std::string none;
    switch (attribute) {
    case VXL_ATTR_NAME: return getText(p.name, value, valueLength);
    case VXL_ATTR_TYPECODE: return vxlAttr_getScalar<uint16_t>(v.typeCode, value, valueLength);
    case VXL_ATTR_DATA_TYPE: return vxlAttr_getScalar<uint16_t>(v.dataType, value, valueLength);
    case VXL_ATTR_DATA_SIZE:
        return vxlAttr_getScalar<uint16_t>(static_cast<uint16_t>(v.sizeInBytes), value, valueLength);
    case VXL_ATTR_CHAR_SIZE:
        return vxlAttr_getScalar<uint16_t>(static_cast<uint16_t>(v.sizeInChars), value, valueLength);
    case VXL_ATTR_PRECISION: return vxlAttr_getScalar<int16_t>(v.precision, value, valueLength);
    case VXL_ATTR_SCALE: return vxlAttr_getScalar<int8_t>(v.scale, value, valueLength);
    case VXL_ATTR_CHARSET_FORM: return vxlAttr_getScalar<uint8_t>(v.charsetForm, value, valueLength);
    // Constant: attributes and elements are reported as nullable whatever their type.
    case VXL_ATTR_IS_NULL: return vxlAttr_getScalar<uint8_t>(1, value, valueLength);
    case VXL_ATTR_SCHEMA_NAME: return getText(v.type ? v.type->schema : none, value, valueLength);
    // A scalar answers with its declared text, such as NUMBER(10,2), and an object or collection
    // with its bare type name. Both arms are const strings that live in the definition, so the
    // conditional makes no temporary whose buffer would be gone on return.
    case VXL_ATTR_TYPE_NAME: return getText(v.type ? v.type->name : v.declared, value, valueLength);
    case VXL_ATTR_REF_TDO:
        // valueParam() creates a reference for object and collection values alone, so a scalar
        // ends in this error.
        if (!p.ref)
            return vxlError_set(error, VXL_ERR_NOT_AN_OBJECT, v.declared.c_str());
        *static_cast<void **>(value) = p.ref;
        return VXL_SUCCESS;
    default: return vxlAttr_invalid(&p, attribute, error);
    }
}

int paramAttrGet(const VxlHandle *handle, uint32_t attribute, void *value, uint32_t *valueLength,
                 VXLError *error)
{
    const auto &p = *static_cast<const VxlTypeParam *>(handle);
    // A list node answers no attributes of its own; its entries are reached by position through
    // vxlTypeDescribe_listEntry().
    switch (p.role) {
    case VxlTypeParam::Role::type: return typeAttrGet(p, attribute, value, valueLength, error);
    case VxlTypeParam::Role::list: return vxlAttr_invalid(&p, attribute, error);
    default: return valueAttrGet(p, attribute, value, valueLength, error);
    }
}

int describeAttrGet(const VxlHandle *handle, uint32_t attribute, void *value,
                    uint32_t *valueLength, VXLError *error)
{
    const auto &d = *static_cast<const VXLDescribeRecord *>(handle);
    // The handle has one readable attribute, the root parameter. The pointer stays valid until the
    // next successful describe on this handle or until the handle is freed.
    if (attribute != VXL_ATTR_PARAM)
        return vxlAttr_invalid(handle, attribute, error);
    if (!d.param)
        return vxlError_set(error, VXL_ERR_NO_SUCH_TYPE, "(none described)");
    *static_cast<void **>(value) = d.param;
    (void)valueLength;
    return VXL_SUCCESS;
}

const VxlKind describeKind =
    vxlKindOf<VXLDescribeRecord>(false, "describe", describeAttrGet, nullptr);
const VxlKindRegistration registration(describeKind);

// Creates a bare node that shares the definition. It returns null on failure without recording an
// error; VXLDescribeAny turns that into VXL_ERR_OUT_OF_MEMORY.
VxlTypeParam *makeParam(VXLEnv *env, VxlTypeParam::Role role,
                        const std::shared_ptr<const VxlTypeDef> &def)
{
    VxlHandle *record = nullptr;
    if (vxlHandle_create(env, typeParamKind, 0, nullptr, &record) != VXL_SUCCESS)
        return nullptr;
    record->libraryOwned = true;
    auto *param = static_cast<VxlTypeParam *>(record);
    param->role = role;
    param->def = def;
    return param;
}

// The parameter of an attribute or element of `def`.
VxlTypeParam *valueParam(VXLEnv *env, VxlTypeParam::Role role,
                         const std::shared_ptr<const VxlTypeDef> &def, const VxlValueType &value,
                         const std::string &name)
{
    VxlTypeParam *param = makeParam(env, role, def);
    if (!param)
        return nullptr;
    // Stores the address and not a copy, so value must be a member of *def. Passing a local
    // VxlValueType would leave a dangling pointer.
    param->value = &value;
    param->name = name;
    // Scalars skip the reference and keep ref null. If creating one fails, the half-made node is
    // freed here, as no parent owns it yet.
    if (value.type && !(param->ref = vxlTypeRef_create(env, value.type))) {
        VxlTypeParam::freeParam(param);
        return nullptr;
    }
    return param;
}

// The parameter of a type with those of its attributes and element; none
// when out of memory (nothing left behind).
VxlTypeParam *typeParam(VXLEnv *env, const std::shared_ptr<const VxlTypeDef> &def)
{
    VxlTypeParam *param = makeParam(env, VxlTypeParam::Role::type, def);
    if (!param)
        return nullptr;
    // Evaluated left to right and stopped at the first failure. Each piece is attached to param as
    // soon as it exists, so the single freeParam() at the end releases whatever was made.
    bool made = (param->ref = vxlTypeRef_create(env, def)) &&
                (param->list = makeParam(env, VxlTypeParam::Role::list, def));
    for (size_t i = 0; made && i < def->attributes.size(); i++) {
        VxlTypeParam *entry = valueParam(env, VxlTypeParam::Role::attribute, def,
                                         def->attributes[i].type, def->attributes[i].name);
        // Assigns and tests at once: made turns false on the first entry that fails, which also
        // skips the element step and leads to the cleanup below.
        if (!(made = entry != nullptr))
            break;
        param->list->entries.push_back(entry);
    }
    if (made && def->collection())
        made = (param->element = valueParam(env, VxlTypeParam::Role::element, def, def->element,
                                            "")) != nullptr;
    if (!made) {
        VxlTypeParam::freeParam(param);
        return nullptr;
    }
    return param;
}

} // namespace

int vxlTypeDescribe_listEntry(const VxlHandle *list, VXLError *error, void **param,
                              uint32_t position)
{
    if (list->kind != &typeParamKind)
        return VXL_INVALID_HANDLE;
    const auto *p = static_cast<const VxlTypeParam *>(list);
    if (p->role != VxlTypeParam::Role::list)
        return VXL_INVALID_HANDLE;
    // Positions count from 1, so position 1 is entries[0] and 0 is out of range. With two
    // attributes, position 3 fails and the error carries both 3 and 2. An empty list refuses all
    // positions.
    if (position == 0 || position > p->entries.size())
        return vxlError_set(error, VXL_ERR_INVALID_POSITION, position,
                            static_cast<uint32_t>(p->entries.size()));
    *param = p->entries[position - 1];
    return VXL_SUCCESS;
}

int VXLDescribeAny(VXLSvcCtx *svc, VXLError *error, void *object, uint32_t objectLength,
                   uint8_t objectForm, uint8_t infoLevel, uint8_t objectType,
                   VXLDescribe *describe)
{
    (void)infoLevel;
    // Handles are checked before anything else, since later failures are recorded in error and
    // that needs a valid error handle.
    if (!vxlHandle_as<VXLSvcCtx>(svc) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    // The type number is checked first and the kind afterwards; the cast result is not used until
    // both have passed.
    auto *record = static_cast<VXLDescribeRecord *>(vxlHandle_check(describe, VXL_HTYPE_DESCRIBE));
    if (!record || record->kind != &describeKind)
        return VXL_INVALID_HANDLE;
    if (!object)
        return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, "object");
    if (objectType != VXL_PTYPE_UNKNOWN && objectType != VXL_PTYPE_TYPE)
        return vxlError_set(error, VXL_ERR_INVALID_TYPE, objectType, "describe object");
    if (vxlTypePin_checkMode(record->env, error) != VXL_SUCCESS)
        return VXL_ERROR;
    return vxlGuard(error, [&] {
        std::shared_ptr<const VxlTypeDef> def;
        if (objectForm == VXL_OTYPE_PTR) {
            // A pinned type already carries its definition, so this form makes no database call
            // and ignores objectLength.
            const VXLType *type = vxlHandle_as<VXLType>(object);
            if (!type)
                return VXL_INVALID_HANDLE;
            def = type->def;
        } else if (objectForm == VXL_OTYPE_NAME) {
            // Looking up a name needs a call on the session. The call object is destroyed at the
            // end of this branch, before the parameter tree is built, and def keeps the result
            // alive on its own.
            VxlCall call(VxlFunction::describeAny, error);
            if (call.enter(svc) != VXL_SUCCESS)
                return VXL_ERROR;
            if (vxlTypeCatalog_findWritten(
                    call, std::string(static_cast<const char *>(object), objectLength), def) !=
                VXL_SUCCESS)
                return VXL_ERROR;
        } else
            return vxlError_set(error, VXL_ERR_INVALID_TYPE, objectForm, "describe form");
        VxlTypeParam *param = typeParam(record->env, def);
        if (!param)
            return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
        // The old tree is freed after the new one is complete, so a failed describe leaves the
        // previous result usable. After a successful one, pointers taken from the earlier result
        // are invalid.
        VxlTypeParam::freeParam(record->param);
        record->param = param;
        return VXL_SUCCESS;
    });
}
