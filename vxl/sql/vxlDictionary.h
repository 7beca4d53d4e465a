// vxlDictionary.h - the dictionary views users list their objects with:
// USER_TABLES, USER_TAB_COLUMNS, USER_OBJECTS, ALL_TABLES,
// ALL_TAB_COLUMNS and ALL_OBJECTS.
//
// Each is a query over the engine's record of the schema, which users do
// not read themselves: the name translator puts it where the view is
// named (a FROM item without a schema), made for the scope of the
// statement, so it lists only what that user owns (USER_...) or may see
// (ALL_...: its own objects, the tables and views granted to it, every
// schema's for an administrative user or one holding SELECT ANY). A statement is made
// anew when the grants or the current schema change, and the views list
// objects made after it was made too.
#ifndef VXL_DICTIONARY_H
#define VXL_DICTIONARY_H

#include "vxlInternal.h"

#include <string>

struct VxlNameScope;
struct VxlWork;

// The engine query of the dictionary view NAME (in the catalog's case) for
// the scope; false when NAME is no dictionary view.
bool vxlDictionary_view(const VxlNameScope &scope, const std::string &name, std::string &query);

// The SQL function the views read names and declared types with, on a
// session's connection.
int vxlDictionary_register(VXLError *error, VxlWork &work);

#endif // VXL_DICTIONARY_H
