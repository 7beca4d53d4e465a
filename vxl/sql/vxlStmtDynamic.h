// vxlStmtDynamic.h - values that pass through the caller's callbacks:
// dynamic binds (VXL_DATA_AT_EXEC: the in callback gives each iteration's
// value, in one piece or several), dynamic defines (VXL_DYNAMIC_FETCH: the
// callback hands out where each piece of a fetched value goes), and the
// rows RETURNING ... INTO gives, delivered through the out callbacks.
//
// A value is handed out piece after piece: the first call of a value says
// VXL_PIECE_ONE, later ones VXL_PIECE_NEXT. Each piece fills the buffer
// the callback gave (its length holds the buffer's size and receives the
// bytes written). A text or bytes value that does not fit goes on in the
// next piece, unless the callback gave a return code to report a cut in:
// then the value is cut there (1406), as in a buffer of fixed size.
#ifndef VXL_STMT_DYNAMIC_H
#define VXL_STMT_DYNAMIC_H

#include "vxlStmt.h"

#include <string>
#include <string_view>
#include <vector>

#define VXL_ERR_CALLBACK_FAILED 21804, "the callback of placeholder or column %u ended the call with %d"
#define VXL_ERR_NOT_DYNAMIC     21805, "the %s of position %u was not made with a dynamic mode"

// A copy of an engine statement's current row, read as the statement reads
// it: the rows RETURNING gives are all read before the first is delivered,
// since the first delivery says how many came.
class VxlRowCopy {
public:
    explicit VxlRowCopy(const VxlStatement &engine);

    int type(int column) const { return cells_[static_cast<size_t>(column)].type; }
    double real(int column) const { return cells_[static_cast<size_t>(column)].real; }
    int64_t integer(int column) const { return cells_[static_cast<size_t>(column)].integer; }
    const void *blob(int column, size_t &size) const;
    std::string_view textView(int column) const { return cells_[static_cast<size_t>(column)].bytes; }

private:
    struct Cell {
        int type;
        int64_t integer;
        double real;
        std::string bytes; // a blob's bytes, or the text of any other value
    };
    std::vector<Cell> cells_;
};

// Binds iteration `iteration` of a dynamic bind to engine placeholder
// `slot`: the value its in callback gives.
int vxlStmtDynamic_bind(VxlStatement &engine, int slot, VXLBind &bind, uint32_t iteration,
                        VXLEnv *env, VXLError *error);

// Writes column `column` of the current row into row `index` of a dynamic
// define, through its callback.
int vxlStmtDynamic_define(const VxlStatement &engine, int column, VxlStoredForm form,
                          VXLDefine &define, uint32_t index, VXLEnv *env, VXLError *error,
                          int32_t *warning);

// Runs iteration `iteration` of a DML statement with RETURNING ... INTO
// (its binds are bound): every row it returns goes to the binds of the
// INTO placeholders, row r of the iteration as index r of their out
// callbacks, after each bind's VXL_ATTR_ROWS_RETURNED says how many came.
// A bind without callbacks takes the iteration's first row in its element
// `iteration`. With `reread` (an INSERT or UPDATE) the engine gives each
// row's rowid last, and the rows delivered are read again by it once the
// statement and its triggers ran (its other values bound): as stored.
int vxlStmtDynamic_returning(VxlStatement &engine, VxlStatement *reread, VXLStmt &stmt,
                             uint32_t iteration, VXLError *error, int32_t *warning);

#endif // VXL_STMT_DYNAMIC_H
