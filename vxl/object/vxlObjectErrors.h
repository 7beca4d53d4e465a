// vxlObjectErrors.h - the messages of object and collection types and of
// their instances (docs/vxl.md, "Object types and instances").
#ifndef VXL_OBJECT_ERRORS_H
#define VXL_OBJECT_ERRORS_H

// Each macro expands to two arguments, the error number and its printf format, so a call reads
// vxlError_set(error, VXL_ERR_NO_SUCH_TYPE, name). The values that follow must match the
// placeholders in number, order and type.
#define VXL_ERR_NO_SUCH_TYPE          4043, "object %s does not exist"
#define VXL_ERR_TYPE_HAS_DEPENDENTS   2303, "cannot drop or replace a type with type or table dependents: %s is used by %s"
#define VXL_ERR_TYPE_DUPLICATE_ATTR   22309, "attribute %s of type %s is declared twice"
#define VXL_ERR_TYPE_NO_ATTRIBUTES    22310, "type %s declares no attributes"
// The limit is a %s, so it is passed as text. The upper bound 2147483647 is the largest int32_t,
// the type that indexes the elements of an instance.
#define VXL_ERR_TYPE_LIMIT            22311, "the limit %s of a VARRAY must be a whole number from 1 to 2147483647"
#define VXL_ERR_TYPE_ATTR_TYPE        22312, "%s is not a type an attribute or element can have"
#define VXL_ERR_TYPE_MODE             22313, "the environment was not created with VXL_MODE_OBJECT"
#define VXL_ERR_UNKNOWN_INSTANCE      21602, "the address is not an instance the library allocated"
#define VXL_ERR_DEPENDENT_INSTANCE    22314, "the instance is part of another instance and is freed with it"
#define VXL_ERR_WRONG_TYPE_CODE       22315, "type code %u does not match type %s"
#define VXL_ERR_NOT_AN_OBJECT         22316, "%s is not an object type"
#define VXL_ERR_NOT_A_COLLECTION      22317, "%s is not a collection type"
// vxlInstance_copy also raises this when the target lies inside the source; the second %s is then
// filled with "a part of it" instead of a type name.
#define VXL_ERR_OTHER_INSTANCE_TYPE   22318, "an instance of %s is given where one of %s is expected"
#define VXL_ERR_NO_SUCH_ATTRIBUTE     22305, "attribute %s of type %s does not exist"
#define VXL_ERR_INDEX_OUTSIDE         22165, "index %d must be in the range of %d to %d"
#define VXL_ERR_COLLECTION_EMPTY      22166, "the collection is empty"
#define VXL_ERR_TRIM_TOO_MANY         22167, "a trim of %d elements must not exceed the %d elements there are"
#define VXL_ERR_VARRAY_DELETE         22160, "an element of a VARRAY cannot be deleted (index %d)"
#define VXL_ERR_NO_SUCH_ELEMENT       22161, "element %d does not exist"
#define VXL_ERR_VALUE_NONE            22319, "no value is given for a non-null %s"
// Both sizes are %u and must be passed as unsigned int, hence the cast of the size_t length in
// vxlSlot_setBytes. They count characters or bytes, whichever the type's limit counts.
#define VXL_ERR_ATTRIBUTE_SIZE        12899, "value too large for %s (actual: %u, maximum: %u)"
#define VXL_ERR_OBJECT_LOB_ROW        22321, "a LOB of a table row cannot be put into an object or collection; copy it into a temporary LOB first"
#define VXL_ERR_OBJECT_LOB_TYPE       22322, "a LOB of another type is given for %s"
#define VXL_ERR_COLL_UNINITIALIZED    6531, "reference to uninitialized collection"
#define VXL_ERR_SUBSCRIPT_LIMIT       6532, "subscript outside of limit"
#define VXL_ERR_SUBSCRIPT_COUNT       6533, "subscript beyond count"
#define VXL_ERR_COLL_METHOD           22323, "%s is not a method of %s"
// The first %s is the full type name, the second the reason the stored bytes were refused.
#define VXL_ERR_STORED_OBJECT         22320, "the stored value of a column of type %s cannot be read: %s"

#endif // VXL_OBJECT_ERRORS_H
