// vxlBlockParser.h - a procedural block's text to its tree (vxlBlockTree.h).
#ifndef VXL_BLOCK_PARSER_H
#define VXL_BLOCK_PARSER_H

#include "vxlBlockTree.h"
#include "vxlInternal.h"
#include "vxlStmtText.h"

#include <string_view>

struct VxlNameScope;

// Parses an anonymous block ([DECLARE ...] BEGIN ... END;) or a CALL of a
// procedure; placeholders are numbered as `text` numbers them. A text that
// is no valid block fails with ZKV-06550, naming the line and column, with
// the byte it was found at as the error's offset (in *offset too).
// The names of objects in its SQL resolve for `names` (vxlNames.h), and its
// SQL reads the column types of its tables through `columns`.
int vxlBlockParser_parse(VXLError *error, std::string_view sql, const VxlStmtText &text,
                         VxlBlockProgram &program, uint32_t *offset, const VxlNameScope *names,
                         const VxlColumnReader *columns);

// Parses a routine's text from PROCEDURE or FUNCTION on (what follows
// CREATE [OR REPLACE]), failing as a block does.
int vxlBlockParser_parseRoutine(VXLError *error, std::string_view sql, VxlBlockRoutine &routine,
                                uint32_t *offset, const VxlNameScope *names,
                                const VxlColumnReader *columns);

#endif // VXL_BLOCK_PARSER_H
