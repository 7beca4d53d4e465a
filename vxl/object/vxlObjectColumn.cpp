// vxlObjectColumn.cpp - finding the object type of a query column.
#include "vxlObjectColumn.h"

#include "vxlEngine.h"
#include "vxlObjectStore.h"
#include "vxlTypeCatalog.h"

#include <sqlite3.h>

bool vxlObjectColumn_typeOf(VxlDatabase &database, const VxlStatement &engine, int index,
                            std::string &schema, std::string &name,
                            std::shared_ptr<const VxlTypeDef> &def)
{
    // A declared type decides alone. The value is examined only for a column without one, such as
    // an expression, and only on a started statement whose current value is a BLOB; a null there
    // is not recognized.
    const char *declared = engine.declaredType(index);
    bool found = declared && vxlTypeCatalog_fromMarker(declared, schema, name);
    if (!found && !declared && engine.started() && engine.type(index) == SQLITE_BLOB) {
        size_t size = 0;
        const void *data = engine.blob(index, size);
        found = vxlObjectStore_typeOf(std::string_view(static_cast<const char *>(data), size),
                                      schema, name);
    }
    // A failed load does not change the result: the caller still gets true with schema and name,
    // and an empty `def`. The null error handle means no message is wanted.
    if (found && vxlTypeCatalog_load(nullptr, database, schema, name, def) != VXL_SUCCESS)
        def.reset();
    return found;
}
