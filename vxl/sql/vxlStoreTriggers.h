// vxlStoreTriggers.h - what a table's column types change in the values
// stored, which the engine's columns cannot do themselves: NUMBER(p,s)
// values rounded to their scale, CHAR(n) and NCHAR(n) values blank-padded
// to their length.
//
// Each table with such columns has two engine triggers, "VXL$STORE$<table>$I"
// (after insert) and "...$U" (after an update of those columns), which
// write the stored form back into the row when it differs from the value
// given (vxl_store_number, vxl_store_char). They are made from the table's
// declared types after every CREATE TABLE and ALTER TABLE, and dropped
// before an ALTER TABLE (a column a trigger names cannot be dropped).
#ifndef VXL_STORE_TRIGGERS_H
#define VXL_STORE_TRIGGERS_H

#include <string>

class VxlCall;
struct VxlWork;
struct sqlite3;

struct VxlTranslation;

// Around a statement of the translation: before an ALTER TABLE its table's
// store triggers go; after a CREATE TABLE or ALTER TABLE they are made anew
// from the table's columns.
int vxlStoreTriggers_before(VxlCall &call, VxlWork &work, const VxlTranslation &translation,
                            bool alter);
int vxlStoreTriggers_after(VxlCall &call, VxlWork &work, const VxlTranslation &translation);

// vxl_store_number(v, scale): v rounded half away from zero to `scale`
// places, as canonical text; vxl_store_char(v, length, chars): v padded
// with blanks to `length` characters (chars 1) or bytes. Other values pass
// unchanged. The engine's status.
int vxlStoreFunctions_register(sqlite3 *db);

#endif // VXL_STORE_TRIGGERS_H
