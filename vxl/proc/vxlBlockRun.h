// vxlBlockRun.h - one execution of a block's tree: its variables, the
// values of its binds, and the engine statements of its SQL.
#ifndef VXL_BLOCK_RUN_H
#define VXL_BLOCK_RUN_H

#include "vxlBlock.h"
#include "vxlBlockTree.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

class VxlStatement;
struct VxlWork;

// A variable of the running block.
struct VxlBlockVar {
    VxlBlockValue value;
    VxlBlockVarType type;
    bool notNull = false;
    std::vector<std::string> fieldNames; // a loop's record: its columns
    std::vector<VxlBlockValue> fields;
    VXLStmt *cursor = nullptr; // a cursor variable's open query, until handed on
    int8_t found = -1;         // its last FETCH gave a row (1), none (0), or none yet
};

// The engine statements of a block's SQL, made at their first use and
// shared by the iterations of one execute. They go in the reverse of the
// order they were made, so that the work's watched call is left as it was
// found.
class VxlBlockEngines {
public:
    VxlBlockEngines() = default;
    ~VxlBlockEngines();
    VxlBlockEngines(const VxlBlockEngines &) = delete;
    VxlBlockEngines &operator=(const VxlBlockEngines &) = delete;

    // The statement of a piece of SQL, ready to bind (made when it has none
    // or its last run failed); check its status.
    VxlStatement &of(VxlCall &call, VxlWork &work, const VxlBlockSql &sql);
    // The statement reading the rows a piece's RETURNING gives again, as
    // stored (its translation's returningReread).
    VxlStatement &reread(VxlCall &call, VxlWork &work, const VxlBlockSql &sql);
    // SELECT ?1, which moves values through the conversions of binds.
    VxlStatement &scratch(VxlCall &call, VxlWork &work);
    // SELECT vxl_coll(method, collection, index, value) (vxlCollFunction.h).
    VxlStatement &collection(VxlCall &call, VxlWork &work);

private:
    using BySql = std::map<const VxlBlockSql *, VxlStatement *>;
    VxlStatement &make(VxlCall &call, VxlWork &work, std::string_view sql);
    // The statement of `kept` for sql, made from `text` when it has none or
    // its last run failed.
    VxlStatement &kept(BySql &kept, VxlCall &call, VxlWork &work, const VxlBlockSql &sql,
                       const std::string &text);

    std::vector<std::unique_ptr<VxlStatement>> made_;
    BySql bySql_;
    BySql rereads_;
    VxlStatement *scratch_ = nullptr;
    VxlStatement *collection_ = nullptr;
};

class VxlBlockRun {
public:
    VxlBlockRun(VxlCall &call, VXLStmt &stmt, const VxlBlockProgram &program, uint32_t element,
                VxlBlockEngines &engines);
    ~VxlBlockRun();
    VxlBlockRun(const VxlBlockRun &) = delete;
    VxlBlockRun &operator=(const VxlBlockRun &) = delete;

    // Runs the block and writes the binds it assigned.
    int execute();

    // For the built-in procedures.
    VxlCall &call() { return call_; }
    VXLError *error() const;
    int eval(const VxlBlockSql &sql, VxlBlockValue &out);
    int assign(const VxlBlockRef &ref, VxlBlockValue value);
    VxlBlockSession &session();
    // Hands the query open in a cursor variable to the caller as the
    // block's next implicit result.
    int returnResult(const VxlBlockRef &ref);

    // Runs a stored routine as a block of its own, nested in this one (or
    // in none), with its arguments' values; OUT and IN OUT values come back
    // in `args`, a function's value in `returned`.
    static int runRoutine(VxlCall &call, VXLStmt &stmt, const VxlBlockRoutine &routine,
                          std::vector<VxlBlockValue> &args, VxlBlockValue *returned);

private:
    enum class Flow { next, exitLoop, continueLoop, returnFrom, error };

    Flow unit(const VxlBlockUnit &unit);
    Flow list(const std::vector<VxlBlockStmt> &list);
    Flow statement(const VxlBlockStmt &s);
    Flow handle(const VxlBlockUnit &unit);
    Flow loopBody(const std::vector<VxlBlockStmt> &body, bool &stop);

    int declare(const VxlBlockDecl &decl);
    int read(const VxlBlockRef &ref, VxlBlockValue &out);
    int readBind(uint32_t slot, VxlBlockValue &out);
    // Element `index` of a bind's buffers, as a value.
    int readElement(const VXLBind &bind, uint32_t index, VxlBlockValue &out);
    int writeBinds();
    // Arrays bound to the block (vxlBlockArray.cpp).
    struct BindArray {
        bool loaded = false;
        bool written = false;
        std::vector<VxlBlockValue> values; // elements 1 to COUNT
    };
    int loadArray(uint32_t slot, BindArray *&array);
    int readArray(const VxlBlockRef &ref, VxlBlockValue &out);
    int assignElement(const VxlBlockRef &ref, VxlBlockValue value);
    // ZKV-06513 when the block's collection holds more than the bind's maximum.
    int checkArrayFits(uint32_t slot, const BindArray &array);
    // :c.DELETE, EXTEND or TRIM of an array or collection bind.
    int collectionMethod(const VxlBlockStmt &s);
    // A collection (an object bind of a collection type) in place of an
    // array: a method of vxl_coll on the bind's value, changing methods
    // making the bind's new value.
    bool isCollection(uint32_t slot) const;
    int collectionCall(uint32_t slot, const char *method, const VxlBlockValue &index,
                       const VxlBlockValue &value, VxlBlockValue &out);
    int writeArray(uint32_t slot, const BindArray &array);
    int writeValue(const VXLBind &bind, const VxlBlockValue &value, uint32_t index);
    int condition(const VxlBlockSql &sql, bool &out);

    // The engine statement of a piece of SQL with its references bound,
    // ready to step; none on a failure (recorded).
    VxlStatement *prepared(const VxlBlockSql &sql);
    // The statement reading the rows of sql's RETURNING again, the values
    // of its expressions' references bound; null on a failure.
    VxlStatement *rereadFor(const VxlBlockSql &sql);
    VxlStatement &scratch();
    int selectInto(const VxlBlockStmt &s);
    int dml(const VxlBlockStmt &s);
    int forQuery(const VxlBlockStmt &s, Flow &flow);
    int raise(const VxlBlockStmt &s);
    int open(const VxlBlockStmt &s);
    int fetch(const VxlBlockStmt &s);
    int close(const VxlBlockStmt &s);
    int readAttribute(const VxlBlockRef &ref, VxlBlockValue &out);
    // Opens a query into a statement handle, as if it had been executed.
    int openInto(VXLStmt &target, const VxlBlockSql &sql);
    VXLStmt *boundQuery(const VxlBlockRef &ref);
    int callProcedure(const VxlBlockStmt &s);
    int callRoutine(const VxlBlockRoutine &routine, const VxlBlockStmt &s);

    VxlCall &call_;
    VXLStmt &stmt_;
    const VxlBlockProgram &program_;
    const uint32_t element_;
    VxlWork &work_;
    VxlBlockEngines &engines_;
    std::vector<VxlBlockVar> vars_;
    std::vector<std::optional<VxlBlockValue>> binds_; // read or assigned
    std::vector<bool> written_;
    std::vector<BindArray> arrays_;
    std::vector<VxlErrorRecord> handling_;  // errors whose handlers run (SQLCODE, RAISE;)
    std::vector<int64_t> handlingRaised_;   // and the declared exceptions they were
    int64_t raisedException_ = -1;          // slot of the declared exception raised
    std::optional<VxlBlockValue> returned_; // RETURN value of a function
    int64_t sqlRowCount_ = -1;              // rows of the last SQL statement (SQL%ROWCOUNT)
};

// Runs a stored function for SQL that calls it, in the call running it.
int vxlBlockRun_function(VxlCall &call, const VxlBlockRoutine &routine,
                         const std::vector<VxlBlockValue> &args, VxlBlockValue &returned);

// Runs a built-in procedure; false in *found when `s` names none.
int vxlBlockBuiltin_call(VxlBlockRun &run, const VxlBlockStmt &s, bool &found);

#endif // VXL_BLOCK_RUN_H
