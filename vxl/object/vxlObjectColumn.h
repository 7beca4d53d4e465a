// vxlObjectColumn.h - query columns of object and collection types: a
// table column declared with such a type, or an expression whose value is
// a stored form of one (a constructor's).
#ifndef VXL_OBJECT_COLUMN_H
#define VXL_OBJECT_COLUMN_H

#include "vxlObjectRecords.h"

class VxlStatement;
class VxlDatabase;

// Whether column `index` is of an object or collection type, and which
// (schema, name, and its definition when the type is still there).
bool vxlObjectColumn_typeOf(VxlDatabase &database, const VxlStatement &engine, int index,
                            std::string &schema, std::string &name,
                            std::shared_ptr<const VxlTypeDef> &def);

#endif // VXL_OBJECT_COLUMN_H
