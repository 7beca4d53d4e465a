// vxlSqlTypeFunctions.h - what every engine connection needs to run the
// database's SQL on the columns the translator creates:
//   collation vxl_number            NUMBER columns: orders decimal text by value;
//   vxl_number(v, p, s, column)     the check of a NUMBER(p,s) column: ZKV-01722
//                                   for text that is no number, ZKV-01438 for a
//                                   value beyond the precision;
//   vxl_size(v, max, chars, column) the check of a sized character or RAW
//                                   column: ZKV-12899 with the sizes;
//   nvl(a, b), nvl2(a, b, c), decode(x, s1, r1, ... [, default]);
//   vxl_sysdate(), vxl_systimestamp()  SYSDATE / CURRENT_DATE and
//                                   SYSTIMESTAMP / CURRENT_TIMESTAMP in the
//                                   stored forms of DATE and TIMESTAMP WITH
//                                   TIME ZONE.
// Every connection has them, the library's own too, since a change the
// library replays into a user's table runs that table's checks.
#ifndef VXL_SQL_TYPE_FUNCTIONS_H
#define VXL_SQL_TYPE_FUNCTIONS_H

struct sqlite3;

// The engine's status (SQLITE_OK on success).
int vxlSqlTypeFunctions_register(sqlite3 *db);

#endif // VXL_SQL_TYPE_FUNCTIONS_H
