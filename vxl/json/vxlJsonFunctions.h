// vxlJsonFunctions.h - the SQL functions of JSON (vxlJsonFunctions.cpp),
// registered on every engine connection: vxl_store_json (vxlJsonBind.h)
// and JSON_VALUE(document, path).
#ifndef VXL_JSON_FUNCTIONS_H
#define VXL_JSON_FUNCTIONS_H

struct sqlite3;

// The engine's status (SQLITE_OK on success).
int vxlJsonFunctions_register(sqlite3 *db);

#endif // VXL_JSON_FUNCTIONS_H
