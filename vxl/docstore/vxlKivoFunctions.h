// vxlKivoFunctions.h - the SQL function of every engine connection that
// the document store's statements and indexes use: vxl_kivo_text(v), the
// JSON text of a JSON column's stored value (text passes as it is, null
// and values that are no JSON give null).
#ifndef VXL_KIVO_FUNCTIONS_H
#define VXL_KIVO_FUNCTIONS_H

struct sqlite3;

int vxlKivoFunctions_register(sqlite3 *db);

#endif // VXL_KIVO_FUNCTIONS_H
