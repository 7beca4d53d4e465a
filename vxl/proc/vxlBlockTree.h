// vxlBlockTree.h - a procedural block as the parser leaves it: declarations,
// statements and handlers, with every piece of SQL already translated into
// engine SQL whose placeholders stand for the block's variables and binds.
// A tree is made once per statement-cache entry and only read afterwards,
// so several executions (one at a time) share it.
#ifndef VXL_BLOCK_TREE_H
#define VXL_BLOCK_TREE_H

#include "vxlBlockValue.h"
#include "vxlSqlType.h"
#include "vxlTranslate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VxlBlockSql;

// What a name in a statement or expression stands for.
struct VxlBlockRef {
    enum class Kind : uint8_t {
        variable, // a local variable, constant or parameter: slot
        bind,     // a placeholder of the statement: slot = position - 1
        field,    // a column of a loop's record: slot, field
        sqlcode,  // the number of the error being handled
        sqlerrm,  // its message
        element,  // :arr(index) of an array bind: slot, index
        count,    // :arr.COUNT, FIRST, LAST, NEXT(index), PRIOR(index),
        first,    // EXISTS(index), LIMIT
        last,
        next,
        prior,
        exists,
        limit,
        sqlAttribute,    // SQL%ROWCOUNT, %FOUND, %NOTFOUND, %ISOPEN of the last SQL: field
        cursorAttribute, // the same of a cursor variable: slot, field
    };
    Kind kind = Kind::variable;
    uint32_t slot = 0;
    std::string field;
    std::shared_ptr<VxlBlockSql> index;
};

// A piece of SQL of the block: an expression ("SELECT expr"), a query, or
// DML. Each reference is one engine parameter, ?1 being refs[0].
struct VxlBlockSql {
    VxlTranslation translation; // engineSql and its map to the piece's text
    std::vector<VxlBlockRef> refs;
    size_t start = 0;      // of the piece in the block's text
    size_t prefix = 0;     // bytes the library wrote before the user's text
    // Expressions that are one name or one literal need no engine.
    enum class Simple : uint8_t { none, ref, literal } simple = Simple::none;
    VxlBlockValue literal;
    std::vector<size_t> pieceStarts; // byte of the piece's text where each piece of the block begins
    std::vector<size_t> pieceAt;     // and where that piece stands in the block
    // The byte of the block's text that byte `at` of the piece stands for.
    size_t blockOffset(size_t at) const;
};

// What a declared name holds.
struct VxlBlockVarType {
    enum class Kind : uint8_t { scalar, cursor, exception, record } kind = Kind::scalar;
    VxlColumnType column;        // of a scalar
    bool typed = false;          // scalar with a known type (else it takes any value)
    std::string ofTable, ofColumn; // name%TYPE of a table's column, read at run time
};

struct VxlBlockDecl {
    uint32_t slot = 0;
    VxlBlockVarType type;
    bool constant = false;
    bool notNull = false;
    bool hasInit = false;
    VxlBlockSql init;
};

struct VxlBlockUnit;

struct VxlBlockStmt {
    enum class Kind : uint8_t {
        null, assign, ifThen, loop, whileLoop, forRange, forQuery, exitLoop, continueLoop,
        selectInto, dml, open, raise, call, commit, rollback, block, returnFrom, fetch, close,
        collectionMethod,
    };
    Kind kind = Kind::null;
    VxlBlockRef target;                    // assign, open, fetch, close
    std::vector<VxlBlockRef> targets;      // INTO of select and RETURNING
    std::vector<VxlBlockSql> exprs;        // assign: value; if: conditions; for: bounds; exit: when; call: arguments
    std::vector<std::vector<VxlBlockStmt>> bodies; // if: one per condition, then else; loops: one
    VxlBlockSql sql;                       // the query or DML
    std::string name;                      // call: the procedure; raise: the exception (empty: re-raise);
                                           // collectionMethod: DELETE, EXTEND or TRIM (its argument in exprs)
    uint32_t slot = 0;                     // for: the loop's variable or record; raise: a declared exception
    bool reverse = false;
    bool userException = false;            // raise of a declared exception
    std::shared_ptr<VxlBlockUnit> block;   // a nested block
};

struct VxlBlockHandler {
    std::vector<int32_t> codes;       // named conditions
    std::vector<uint32_t> exceptions; // slots of declared exceptions
    bool others = false;
    std::vector<VxlBlockStmt> body;
};

struct VxlBlockUnit {
    std::vector<VxlBlockDecl> decls;
    std::vector<VxlBlockStmt> body;
    std::vector<VxlBlockHandler> handlers;
};

struct VxlBlockProgram {
    VxlBlockUnit main;
    uint32_t slots = 0; // variables of every scope
    // The tables whose column types its SQL was translated with (as
    // VxlTranslation::columnSignature), and the engine's schema version
    // they were last seen at: the block is parsed anew when they change.
    std::string columnSignature;
    mutable int64_t schemaVersion = 0;
};

// A stored procedure or function: its parameters are the first variables
// of its program.
struct VxlBlockRoutine {
    struct Param {
        enum class Mode : uint8_t { in, out, inOut } mode = Mode::in;
        uint32_t slot = 0;
        VxlBlockVarType type;
        bool hasDefault = false;
        VxlBlockSql defaultValue;
    };
    std::string name;
    std::string owner; // whose rights it runs with
    bool function = false;
    std::vector<Param> params;
    VxlBlockVarType returnType;
    VxlBlockProgram program;
};

#endif // VXL_BLOCK_TREE_H
