// vxlSqlArith.h - the engine functions behind the database's arithmetic
// operators (vxlTranslateArith.h writes them).
#ifndef VXL_SQL_ARITH_H
#define VXL_SQL_ARITH_H

struct sqlite3;

// Creates vxl_div, vxl_add and vxl_sub on a connection; the engine's status.
int vxlSqlArith_register(sqlite3 *db);

#endif // VXL_SQL_ARITH_H
