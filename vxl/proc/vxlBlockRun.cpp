// vxlBlockRun.cpp - the interpreter: statements, loops, handlers, and the
// SQL of a block run on the session's active work.
#include "vxlBlockRun.h"

#include "vxlBlockErrors.h"
#include "vxlBlockRoutines.h"
#include "vxlCall.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlReturningReread.h"
#include "vxlSessionCore.h"
#include "vxlStmt.h"
#include "vxlStmtErrors.h"
#include "vxlStmtValues.h"
#include "vxlWork.h"

#include <cstring>

namespace {

// The stored form a bind of an external type gives its values.
VxlStoredForm formOfBind(uint16_t dataType)
{
    switch (dataType) {
    case VXL_TYPE_RAW:
    case VXL_TYPE_LONG_RAW:
    case VXL_TYPE_OBJECT: // an instance's stored form
        return VxlStoredForm::bytes;
    case VXL_TYPE_VARCHAR:
    case VXL_TYPE_CHAR:
    case VXL_TYPE_LONG:
        return VxlStoredForm::text;
    case VXL_TYPE_BOOLEAN:
        return VxlStoredForm::boolean;
    // Any type not listed above is taken as a number, so a new external type that holds text or
    // bytes needs its own case here, or its values get the wrong form in readElement.
    default:
        return VxlStoredForm::number;
    }
}

VxlErrorRecord &recordOf(VXLError *error)
{
    // When the handle is no VXLError, callers still get a record they can read and write. This
    // spare one belongs to the thread and keeps whatever was last put in it.
    static thread_local VxlErrorRecord none;
    VXLError *self = vxlHandle_as<VXLError>(error);
    return self ? self->errors : none;
}

} // namespace

VxlBlockEngines::~VxlBlockEngines()
{
    // Popping from the back destroys the newest statement first. The vector's own destructor
    // promises no order, so it cannot be left to do this.
    while (!made_.empty())
        made_.pop_back();
}

VxlStatement &VxlBlockEngines::make(VxlCall &call, VxlWork &work, std::string_view sql)
{
    // Statements are held through unique_ptr, so the references and raw pointers kept in the maps,
    // in scratch_ and in collection_ stay valid when the vector grows.
    made_.push_back(std::make_unique<VxlStatement>(call, work, sql));
    return *made_.back();
}

VxlStatement &VxlBlockEngines::kept(BySql &kept, VxlCall &call, VxlWork &work,
                                     const VxlBlockSql &sql, const std::string &text)
{
    // The key is the address of the SQL piece, not its text: two pieces with equal text get two
    // statements, and the block's tree must stay in place as long as this object is used.
    auto found = kept.find(&sql);
    // A statement that cannot be reset is replaced in the map by a fresh one. The old one stays in
    // made_ until the destructor, so pointers to it do not dangle meanwhile.
    if (found != kept.end() && found->second->reset())
        return *found->second;
    VxlStatement &engine = make(call, work, text);
    kept[&sql] = &engine;
    return engine;
}

VxlStatement &VxlBlockEngines::of(VxlCall &call, VxlWork &work, const VxlBlockSql &sql)
{
    // One SQL piece can own two statements at once, its main one and its reread, which is why
    // bySql_ and rereads_ are separate maps with the same keys.
    return kept(bySql_, call, work, sql, sql.translation.engineSql);
}

VxlStatement &VxlBlockEngines::reread(VxlCall &call, VxlWork &work, const VxlBlockSql &sql)
{
    return kept(rereads_, call, work, sql, sql.translation.returningReread);
}

VxlStatement &VxlBlockEngines::scratch(VxlCall &call, VxlWork &work)
{
    // The one scratch statement is reset at each request, so its previous result is gone. A caller
    // must take its value out before anything else asks for scratch, as readElement does.
    if (scratch_ && scratch_->reset())
        return *scratch_;
    scratch_ = &make(call, work, "SELECT ?1");
    return *scratch_;
}

VxlStatement &VxlBlockEngines::collection(VxlCall &call, VxlWork &work)
{
    if (collection_ && collection_->reset())
        return *collection_;
    collection_ = &make(call, work, "SELECT vxl_coll(?1, ?2, ?3, ?4)");
    return *collection_;
}

// vars_ has one entry for each slot of the program, and binds_, written_ and arrays_ one for each
// distinct bind, so slot numbers index them directly. The work is looked up once here and stays
// the same for the whole run.
VxlBlockRun::VxlBlockRun(VxlCall &call, VXLStmt &stmt, const VxlBlockProgram &program,
                         uint32_t element, VxlBlockEngines &engines)
    : call_(call), stmt_(stmt), program_(program), element_(element),
      work_(call.session().activeWork()), engines_(engines), vars_(program.slots),
      binds_(stmt.entry->text.distinct), written_(stmt.entry->text.distinct, false),
      arrays_(stmt.entry->text.distinct)
{
}

VxlBlockRun::~VxlBlockRun()
{
    // A cursor still held here is destroyed with the run. Code that hands one to the caller must
    // clear var.cursor first, or the caller is left with a destroyed handle.
    for (VxlBlockVar &var : vars_)
        if (var.cursor)
            vxlHandle_destroy(var.cursor);
}

VXLError *VxlBlockRun::error() const
{
    return call_.error();
}

VxlBlockSession &VxlBlockRun::session()
{
    VxlSessionCore &core = call_.session();
    // Made at the first use and owned by the session core, so what it holds outlives this run and
    // is found again by later blocks of the session.
    if (!core.blocks)
        core.blocks = std::make_shared<VxlBlockSession>();
    return *core.blocks;
}

int VxlBlockRun::execute()
{
    // Only an error that no handler took arrives here, and then the assigned binds are not written
    // to the caller's buffers. A RETURN is not an error, so its binds are written.
    if (unit(program_.main) == Flow::error)
        return VXL_ERROR;
    return writeBinds();
}

// ---- values ------------------------------------------------------------

VxlStatement &VxlBlockRun::scratch()
{
    return engines_.scratch(call_, work_);
}

int VxlBlockRun::readBind(uint32_t slot, VxlBlockValue &out)
{
    // The first read takes the value from the caller's buffer and keeps it. Later reads get the
    // kept value or the one the block has assigned since, so the block sees its own changes before
    // they reach the buffers.
    if (binds_[slot]) {
        out = *binds_[slot];
        return VXL_SUCCESS;
    }
    const VXLBind *bind = slot < stmt_.binds.size() ? stmt_.binds[slot] : nullptr;
    if (!bind)
        return vxlError_set(error(), VXL_ERR_NOT_ALL_BOUND);
    if (readElement(*bind, element_, out) != VXL_SUCCESS)
        return VXL_ERROR;
    binds_[slot] = out;
    return VXL_SUCCESS;
}

int VxlBlockRun::readElement(const VXLBind &bind, uint32_t index, VxlBlockValue &out)
{
    VxlStatement &engine = scratch();
    // The bind is sent through SELECT ?1, so the conversion from the external type is the one any
    // statement's bind gets. The result of row() is not looked at because status() tells a
    // failure.
    if (vxlStmtValues_bind(engine, 1, bind.buffers, index, stmt_.env, error()) != VXL_SUCCESS)
        return VXL_ERROR;
    engine.row();
    if (engine.status() != VXL_SUCCESS)
        return VXL_ERROR;
    out = vxlBlockValue_fromColumn(engine, 0);
    // The form comes from the bind's declared type and replaces the one taken from the column, so
    // RAW stays bytes and VARCHAR stays text when the value is used later.
    out.form = formOfBind(bind.buffers.dataType);
    return VXL_SUCCESS;
}

// Writes every bind the block assigned into its element of the caller's
// buffers, converted as a define converts a column. An array that does not
// fit fails the block before any bind is written.
int VxlBlockRun::writeBinds()
{
    // Every array is checked in a pass of its own before the loop below writes anything. Merging
    // the two loops would let early binds be written before a later array is found too large.
    for (size_t slot = 0; slot < binds_.size(); slot++)
        if (arrays_[slot].written &&
            checkArrayFits(static_cast<uint32_t>(slot), arrays_[slot]) != VXL_SUCCESS)
            return VXL_ERROR;
    for (size_t slot = 0; slot < binds_.size(); slot++) {
        if (arrays_[slot].written &&
            writeArray(static_cast<uint32_t>(slot), arrays_[slot]) != VXL_SUCCESS)
            return VXL_ERROR;
        // Binds that were only read also have a value in binds_, and written_ tells them apart.
        // assign sets both together, so a bind it marked has a value to dereference below.
        if (!written_[slot])
            continue;
        const VXLBind *bind = slot < stmt_.binds.size() ? stmt_.binds[slot] : nullptr;
        if (!bind)
            return vxlError_set(error(), VXL_ERR_NOT_ALL_BOUND);
        if (writeValue(*bind, *binds_[slot], element_) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    return VXL_SUCCESS;
}

int VxlBlockRun::writeValue(const VXLBind &bind, const VxlBlockValue &value, uint32_t index)
{
    VxlStatement &engine = scratch();
    vxlBlockValue_bind(engine, 1, value);
    engine.row();
    if (engine.status() != VXL_SUCCESS)
        return VXL_ERROR;
    int32_t warning = 0;
    if (vxlStmtValues_define(engine, 0, value.form, bind.buffers, index, stmt_.env, error(),
                             &warning) != VXL_SUCCESS)
        return VXL_ERROR;
    // The define reports a cut string only as a warning. In a block it becomes an error, so a
    // value that does not fit is not passed off as a success.
    if (warning == 1406)
        return vxlError_set(error(), VXL_ERR_VALUE, "character string buffer too small");
    return VXL_SUCCESS;
}

int VxlBlockRun::read(const VxlBlockRef &ref, VxlBlockValue &out)
{
    switch (ref.kind) {
    case VxlBlockRef::Kind::variable:
        out = vars_[ref.slot].value;
        return VXL_SUCCESS;
    case VxlBlockRef::Kind::bind:
        return readBind(ref.slot, out);
    case VxlBlockRef::Kind::field: {
        const VxlBlockVar &record = vars_[ref.slot];
        // fieldNames and fields run in parallel, filled by forQuery. The comparison is exact and
        // the names are stored in upper case, so ref.field must be upper case too. If two columns
        // share a name, the first is read.
        for (size_t i = 0; i < record.fieldNames.size(); i++)
            if (record.fieldNames[i] == ref.field) {
                out = record.fields[i];
                return VXL_SUCCESS;
            }
        return vxlError_set(error(), VXL_ERR_NO_SUCH_COLUMN, ref.field.c_str());
    }
    case VxlBlockRef::Kind::sqlcode: {
        // The innermost running handler decides; outside any handler the code is 0. Codes are
        // given negated, except no data found: 1422 reads as -1422, but 1403 reads as 100.
        int32_t code = handling_.empty() ? 0 : handling_.back().code;
        out = VxlBlockValue::ofInteger(code == 1403 ? 100 : -code);
        return VXL_SUCCESS;
    }
    case VxlBlockRef::Kind::sqlerrm:
        out = VxlBlockValue::ofText(handling_.empty() ? std::string("ZKV-00000: normal, successful completion")
                                                      : std::string(handling_.back().message));
        return VXL_SUCCESS;
    case VxlBlockRef::Kind::sqlAttribute:
    case VxlBlockRef::Kind::cursorAttribute:
        return readAttribute(ref, out);
    // Every kind without a case above goes to readArray, so a new kind of reference needs its own
    // case before this one.
    default:
        return readArray(ref, out);
    }
    return VXL_SUCCESS;
}

int VxlBlockRun::assign(const VxlBlockRef &ref, VxlBlockValue value)
{
    switch (ref.kind) {
    case VxlBlockRef::Kind::variable: {
        VxlBlockVar &var = vars_[ref.slot];
        if (var.type.kind != VxlBlockVarType::Kind::scalar)
            return vxlError_set(error(), VXL_ERR_VALUE, "a cursor or exception takes no value");
        // The value is converted in place before the NOT NULL test, so the test looks at exactly
        // what would be stored. On either failure the variable keeps its old value.
        if (var.type.typed && vxlBlockValue_convert(error(), var.type.column, value) != VXL_SUCCESS)
            return VXL_ERROR;
        if (var.notNull && value.isNull())
            return vxlError_set(error(), VXL_ERR_VALUE, "NOT NULL variable given a null");
        var.value = std::move(value);
        return VXL_SUCCESS;
    }
    case VxlBlockRef::Kind::bind:
        // The caller's buffer is not touched yet; writeBinds copies the value out once the whole
        // block has succeeded.
        binds_[ref.slot] = std::move(value);
        written_[ref.slot] = true;
        return VXL_SUCCESS;
    case VxlBlockRef::Kind::element:
        return assignElement(ref, std::move(value));
    default:
        return vxlError_set(error(), VXL_ERR_VALUE, "the target cannot be assigned");
    }
}

VxlStatement *VxlBlockRun::prepared(const VxlBlockSql &sql)
{
    // References are read first: reading one may step other statements.
    std::vector<VxlBlockValue> values(sql.refs.size());
    for (size_t i = 0; i < sql.refs.size(); i++)
        if (read(sql.refs[i], values[i]) != VXL_SUCCESS)
            return nullptr;
    VxlStatement *engine = &engines_.of(call_, work_, sql);
    if (engine->status() != VXL_SUCCESS) { // made now, and refused by the engine
        VxlErrorRecord &record = recordOf(error());
        // The engine's offset counts in the translated text. It is mapped first to the piece of
        // SQL as the user wrote it, then to the whole block, so the reported position points into
        // the block's source.
        record.offset = static_cast<uint32_t>(
            sql.blockOffset(sql.translation.userOffset(record.offset)));
        stmt_.parseOffset = static_cast<uint16_t>(record.offset);
        return nullptr;
    }
    if (engine->empty()) {
        vxlError_set(error(), VXL_ERR_INVALID_SQL);
        return nullptr;
    }
    // Engine parameters count from 1 and references from 0, so refs[0] is bound to ?1 and refs[2]
    // to ?3.
    for (size_t i = 0; i < values.size(); i++)
        vxlBlockValue_bind(*engine, static_cast<int>(i) + 1, values[i]);
    return engine->status() == VXL_SUCCESS ? engine : nullptr;
}

VxlStatement *VxlBlockRun::rereadFor(const VxlBlockSql &sql)
{
    VxlStatement *reread = &engines_.reread(call_, work_, sql);
    if (reread->status() != VXL_SUCCESS)
        return nullptr;
    // The positions are parameter numbers of the main statement and are kept as they are in the
    // reread: position 3 takes the value of refs[2] and binds it to ?3.
    for (uint32_t position : sql.translation.returningValues) {
        VxlBlockValue value;
        if (position == 0 || position > sql.refs.size() ||
            read(sql.refs[position - 1], value) != VXL_SUCCESS)
            return nullptr;
        vxlBlockValue_bind(*reread, static_cast<int>(position), value);
    }
    return reread->status() == VXL_SUCCESS ? reread : nullptr;
}

int VxlBlockRun::eval(const VxlBlockSql &sql, VxlBlockValue &out)
{
    // A lone reference or literal needs no engine statement, so simple assignments and conditions
    // skip binding and stepping altogether.
    if (sql.simple == VxlBlockSql::Simple::ref)
        return read(sql.refs[0], out);
    if (sql.simple == VxlBlockSql::Simple::literal) {
        out = sql.literal;
        return VXL_SUCCESS;
    }
    VxlStatement *engine = prepared(sql);
    if (!engine)
        return VXL_ERROR;
    if (!engine->row())
        return engine->status() != VXL_SUCCESS ? VXL_ERROR : vxlError_set(error(), VXL_ERR_NO_DATA_FOUND);
    out = vxlBlockValue_fromColumn(*engine, 0);
    // The column is read first, because the reset ends the row. The reset also leaves the
    // statement ready for the next round of a loop.
    engine->reset();
    return VXL_SUCCESS;
}

int VxlBlockRun::condition(const VxlBlockSql &sql, bool &out)
{
    VxlBlockValue value;
    if (eval(sql, value) != VXL_SUCCESS)
        return VXL_ERROR;
    out = vxlBlockValue_true(value);
    return VXL_SUCCESS;
}

// ---- declarations and statements ------------------------------------------

int VxlBlockRun::declare(const VxlBlockDecl &decl)
{
    VxlBlockVar &var = vars_[decl.slot];
    var = VxlBlockVar{};
    var.type = decl.type;
    if (!decl.type.ofTable.empty()) { // table.column%TYPE, as the table is now
        // The statement is prepared but never stepped, as only the column's declared type is
        // wanted. Asking at each run lets the variable follow a table whose column has changed.
        std::string probe = "SELECT \"" + decl.type.ofColumn + "\" FROM \"" + decl.type.ofTable +
                            "\" LIMIT 0";
        VxlStatement engine(call_, work_, probe);
        if (engine.status() != VXL_SUCCESS)
            return VXL_ERROR;
        var.type.typed = vxlSqlType_fromDeclared(engine.declaredType(0), var.type.column);
    }
    if (decl.hasInit) {
        VxlBlockValue value;
        if (eval(decl.init, value) != VXL_SUCCESS)
            return VXL_ERROR;
        VxlBlockRef self;
        self.slot = decl.slot;
        if (assign(self, std::move(value)) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    var.notNull = decl.notNull;
    return VXL_SUCCESS;
}

VxlBlockRun::Flow VxlBlockRun::unit(const VxlBlockUnit &unit)
{
    Flow flow = Flow::next;
    for (const VxlBlockDecl &decl : unit.decls)
        if (declare(decl) != VXL_SUCCESS) {
            flow = Flow::error;
            break;
        }
    if (flow == Flow::next)
        flow = list(unit.body);
    // Other flows pass through untouched, so an EXIT, CONTINUE or RETURN inside a nested block
    // still reaches the loop or routine around it.
    if (flow == Flow::error)
        return handle(unit);
    return flow;
}

// Runs the handler of the unit that takes the error recorded now; a stop
// of the call (break, time limit, the session's end) is taken by none.
VxlBlockRun::Flow VxlBlockRun::handle(const VxlBlockUnit &unit)
{
    if (unit.handlers.empty() || call_.stopped())
        return Flow::error;
    // A copy is needed because the live record is cleared before the handler's body runs. The copy
    // serves SQLCODE, SQLERRM and a plain RAISE; meanwhile.
    VxlErrorRecord record = recordOf(error());
    // The first handler that fits wins, in source order. A declared exception is matched by its
    // slot alone, since all of them share one error code; while one is raised, the code lists are
    // ignored.
    for (const VxlBlockHandler &h : unit.handlers) {
        bool takes = h.others;
        for (int32_t code : h.codes)
            takes = takes || (code == record.code && raisedException_ < 0);
        for (uint32_t slot : h.exceptions)
            takes = takes || raisedException_ == slot;
        if (!takes)
            continue;
        // Handlers can nest, so these two stacks grow and shrink together, and the back of each
        // belongs to the innermost handler. Both must be popped whatever the body's flow is.
        handling_.push_back(record);
        handlingRaised_.push_back(raisedException_);
        raisedException_ = -1;
        recordOf(error()) = VxlErrorRecord{};
        Flow flow = list(h.body);
        handling_.pop_back();
        handlingRaised_.pop_back();
        return flow;
    }
    return Flow::error;
}

VxlBlockRun::Flow VxlBlockRun::list(const std::vector<VxlBlockStmt> &list)
{
    for (const VxlBlockStmt &s : list) {
        if (call_.stopped()) {
            call_.stopError();
            return Flow::error;
        }
        Flow flow = statement(s);
        if (flow != Flow::next)
            return flow;
    }
    return Flow::next;
}

// The body of a loop: false in `stop` to go on with the next round.
VxlBlockRun::Flow VxlBlockRun::loopBody(const std::vector<VxlBlockStmt> &body, bool &stop)
{
    Flow flow = list(body);
    // stop must be worked out before the flow is rewritten below. EXIT gives stop with next,
    // CONTINUE gives next without stop, and RETURN or an error gives stop with its flow kept, so
    // that outer loops end too.
    stop = flow != Flow::next && flow != Flow::continueLoop;
    if (flow == Flow::exitLoop || flow == Flow::continueLoop)
        flow = Flow::next;
    return flow;
}

VxlBlockRun::Flow VxlBlockRun::statement(const VxlBlockStmt &s)
{
    auto check = [](int result) { return result == VXL_SUCCESS ? Flow::next : Flow::error; };
    switch (s.kind) {
    case VxlBlockStmt::Kind::null:
        return Flow::next;
    case VxlBlockStmt::Kind::assign: {
        VxlBlockValue value;
        if (eval(s.exprs[0], value) != VXL_SUCCESS)
            return Flow::error;
        return check(assign(s.target, std::move(value)));
    }
    case VxlBlockStmt::Kind::ifThen:
        for (size_t i = 0; i < s.exprs.size(); i++) {
            bool holds = false;
            if (condition(s.exprs[i], holds) != VXL_SUCCESS)
                return Flow::error;
            if (holds)
                return list(s.bodies[i]);
        }
        // One body more than there are conditions means an ELSE: with two conditions and three
        // bodies, the third runs when neither condition holds.
        return s.bodies.size() > s.exprs.size() ? list(s.bodies.back()) : Flow::next;
    case VxlBlockStmt::Kind::loop:
    case VxlBlockStmt::Kind::whileLoop:
        for (;;) {
            if (s.kind == VxlBlockStmt::Kind::whileLoop) {
                bool holds = false;
                if (condition(s.exprs[0], holds) != VXL_SUCCESS)
                    return Flow::error;
                if (!holds)
                    return Flow::next;
            } else if (call_.stopped()) { // a loop of no statement with SQL still stops
                call_.stopError();
                return Flow::error;
            }
            bool stop = false;
            Flow flow = loopBody(s.bodies[0], stop);
            if (stop)
                return flow;
        }
    case VxlBlockStmt::Kind::forRange: {
        VxlBlockValue low, high;
        int64_t from = 0, to = 0;
        // Both bounds are evaluated once, before the first round, so changes the body makes to
        // their variables do not alter the number of rounds.
        if (eval(s.exprs[0], low) != VXL_SUCCESS || eval(s.exprs[1], high) != VXL_SUCCESS)
            return Flow::error;
        if (!vxlBlockValue_integer(low, from) || !vxlBlockValue_integer(high, to))
            return check(vxlError_set(error(), VXL_ERR_VALUE, "a loop's bounds must be numbers"));
        VxlBlockVar &var = vars_[s.slot];
        var.type.kind = VxlBlockVarType::Kind::scalar;
        // The counter is a local, copied into the loop variable at the start of each round. Bounds
        // 1 and 3 give 1, 2, 3, or 3, 2, 1 with REVERSE; bounds 5 and 1 give no round either way.
        for (int64_t i = s.reverse ? to : from; s.reverse ? i >= from : i <= to; s.reverse ? i-- : i++) {
            vars_[s.slot].value = VxlBlockValue::ofInteger(i);
            bool stop = false;
            Flow flow = loopBody(s.bodies[0], stop);
            if (stop)
                return flow;
        }
        return Flow::next;
    }
    case VxlBlockStmt::Kind::forQuery: {
        Flow flow = Flow::next;
        if (forQuery(s, flow) != VXL_SUCCESS)
            return Flow::error;
        return flow;
    }
    case VxlBlockStmt::Kind::exitLoop:
    case VxlBlockStmt::Kind::continueLoop: {
        // An EXIT or CONTINUE without a WHEN has no expression and is taken at once.
        bool holds = true;
        if (!s.exprs.empty() && condition(s.exprs[0], holds) != VXL_SUCCESS)
            return Flow::error;
        if (!holds)
            return Flow::next;
        return s.kind == VxlBlockStmt::Kind::exitLoop ? Flow::exitLoop : Flow::continueLoop;
    }
    case VxlBlockStmt::Kind::selectInto:
        return check(selectInto(s));
    case VxlBlockStmt::Kind::dml:
        return check(dml(s));
    case VxlBlockStmt::Kind::open:
        return check(open(s));
    case VxlBlockStmt::Kind::fetch:
        return check(fetch(s));
    case VxlBlockStmt::Kind::close:
        return check(close(s));
    case VxlBlockStmt::Kind::raise:
        return check(raise(s));
    case VxlBlockStmt::Kind::call:
        return check(callProcedure(s));
    case VxlBlockStmt::Kind::collectionMethod:
        return check(collectionMethod(s));
    case VxlBlockStmt::Kind::commit:
        if (vxlWork_inTransaction(work_))
            return check(vxlWork_commit(call_, work_));
        return Flow::next;
    case VxlBlockStmt::Kind::rollback:
        if (vxlWork_inTransaction(work_))
            vxlWork_rollback(work_);
        return Flow::next;
    case VxlBlockStmt::Kind::block:
        return unit(*s.block);
    case VxlBlockStmt::Kind::returnFrom:
        if (!s.exprs.empty()) {
            VxlBlockValue value;
            if (eval(s.exprs[0], value) != VXL_SUCCESS)
                return Flow::error;
            // The value waits in returned_ while the returnFrom flow unwinds the enclosing loops
            // and blocks.
            returned_ = std::move(value);
        }
        return Flow::returnFrom;
    }
    return Flow::next;
}

int VxlBlockRun::selectInto(const VxlBlockStmt &s)
{
    VxlStatement *engine = prepared(s.sql);
    if (!engine)
        return VXL_ERROR;
    // Set after prepared, whose references may still read the previous statement's count. It stays
    // 0 if the query fails or gives no row or too many.
    sqlRowCount_ = 0;
    if (!engine->row())
        return engine->status() != VXL_SUCCESS ? VXL_ERROR : vxlError_set(error(), VXL_ERR_NO_DATA_FOUND);
    // Columns are counted only once there is a row, so a query without rows reports no data found
    // even when its targets do not match.
    if (engine->columns() < static_cast<int>(s.targets.size()))
        return vxlError_set(error(), VXL_ERR_NOT_ENOUGH_VALUES);
    if (engine->columns() > static_cast<int>(s.targets.size()))
        return vxlError_set(error(), VXL_ERR_TOO_MANY_VALUES);
    std::vector<VxlBlockValue> values;
    for (int i = 0; i < engine->columns(); i++)
        values.push_back(vxlBlockValue_fromColumn(*engine, i));
    // A second step is the only way to learn of a second row. The first row's values are taken
    // before it, and the targets are assigned after it, so they are untouched when there are too
    // many rows.
    bool more = engine->row();
    if (engine->status() != VXL_SUCCESS)
        return VXL_ERROR;
    engine->reset();
    if (more)
        return vxlError_set(error(), VXL_ERR_TOO_MANY_ROWS);
    sqlRowCount_ = 1;
    for (size_t i = 0; i < values.size(); i++)
        if (assign(s.targets[i], std::move(values[i])) != VXL_SUCCESS)
            return VXL_ERROR;
    return VXL_SUCCESS;
}

int VxlBlockRun::dml(const VxlBlockStmt &s)
{
    VxlStatement *engine = prepared(s.sql);
    if (!engine)
        return VXL_ERROR;
    if (s.targets.empty()) {
        if (engine->run() != VXL_SUCCESS)
            return VXL_ERROR;
        sqlRowCount_ = engine->changes();
        // sqlRowCount_ holds the last statement's count, while the handle's rowCount adds up over
        // the block: updates of 3 and then 2 rows leave 2 in the first and add 5 to the second.
        stmt_.rowCount += static_cast<uint64_t>(engine->changes());
        engine->reset();
        return VXL_SUCCESS;
    }
    // RETURNING ... INTO: the row the change gave (one row).
    std::vector<VxlBlockValue> values;
    int rows = 0;
    auto take = [&](VxlStatement &row) {
        // Every row is counted but only the first is kept, so the check for too many rows can be
        // made after the statement has run to its end.
        if (rows++ == 0)
            for (int i = 0; i < static_cast<int>(s.targets.size()) && i < row.columns(); i++)
                values.push_back(vxlBlockValue_fromColumn(row, i));
    };
    if (!s.sql.translation.returningReread.empty()) { // an INSERT or UPDATE: as stored
        VxlStatement *reread = rereadFor(s.sql);
        if (!reread || vxlReturningReread_rows(*engine, *reread, s.sql.translation.returningRowidSlot,
                                               error(), take) != VXL_SUCCESS)
            return VXL_ERROR;
    } else {
        while (engine->row())
            take(*engine);
        if (engine->status() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    sqlRowCount_ = engine->changes();
    stmt_.rowCount += static_cast<uint64_t>(engine->changes());
    engine->reset();
    if (rows > 1)
        return vxlError_set(error(), VXL_ERR_TOO_MANY_ROWS);
    // When the change touched no row, values is empty and each target is given an empty value
    // instead of keeping its old one.
    for (size_t i = 0; i < s.targets.size(); i++)
        if (assign(s.targets[i], i < values.size() ? std::move(values[i]) : VxlBlockValue{}) !=
            VXL_SUCCESS)
            return VXL_ERROR;
    return VXL_SUCCESS;
}

int VxlBlockRun::forQuery(const VxlBlockStmt &s, Flow &flow)
{
    VxlStatement *engine = prepared(s.sql);
    if (!engine)
        return VXL_ERROR;
    VxlBlockVar &record = vars_[s.slot];
    record.fieldNames.clear();
    for (int i = 0; i < engine->columns(); i++) {
        std::string name = engine->columnName(i) ? engine->columnName(i) : "";
        // Upper case matches the way read compares field names. The names are collected once,
        // before the first row, and the fields are filled anew for each row.
        for (char &c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        record.fieldNames.push_back(name);
    }
    // The body may run this very query again (a nested loop over the same
    // text is its own piece of SQL, so this only guards recursion).
    while (engine->row()) {
        vars_[s.slot].fields.clear();
        for (int i = 0; i < engine->columns(); i++)
            vars_[s.slot].fields.push_back(vxlBlockValue_fromColumn(*engine, i));
        bool stop = false;
        flow = loopBody(s.bodies[0], stop);
        if (stop)
            break;
    }
    // The body's error comes first. An EXIT has already been turned into next by loopBody, so it
    // falls through to the reset, which closes a query that may have rows left.
    if (flow == Flow::error)
        return VXL_ERROR;
    if (engine->status() != VXL_SUCCESS)
        return VXL_ERROR;
    engine->reset();
    return VXL_SUCCESS;
}

int VxlBlockRun::raise(const VxlBlockStmt &s)
{
    if (s.userException) {
        // All declared exceptions raise the same error code, so the slot is recorded beside it for
        // handle to tell them apart.
        raisedException_ = s.slot;
        return vxlError_set(error(), VXL_ERR_USER_EXCEPTION);
    }
    if (s.name.empty()) { // RAISE; the error being handled
        if (handling_.empty())
            return vxlError_set(error(), VXL_ERR_BLOCK_COMPILE, 1u, 1u, "RAISE; outside a handler");
        // The saved record and slot are put back as they were, so an outer handler sees the
        // original error. VXL_ERROR is returned directly, because vxlError_set would overwrite the
        // record.
        recordOf(error()) = handling_.back();
        raisedException_ = handlingRaised_.back();
        return VXL_ERROR;
    }
    static const std::map<std::string, std::pair<int32_t, const char *>, std::less<>> named = {
        {"NO_DATA_FOUND", {1403, "no data found"}},
        {"TOO_MANY_ROWS", {1422, "exact fetch returns more than requested number of rows"}},
        {"ZERO_DIVIDE", {1476, "divisor is equal to zero"}},
        {"DUP_VAL_ON_INDEX", {1, "unique constraint violated"}},
        {"VALUE_ERROR", {6502, "numeric or value error"}},
        {"INVALID_NUMBER", {1722, "invalid number"}},
    };
    // The codes here are the ones handlers match and SQLCODE reports: RAISE NO_DATA_FOUND records
    // 1403, is taken by a handler listing 1403, and reads as 100 there.
    const auto &condition = named.at(s.name);
    return vxlError_set(error(), condition.first, "%s", condition.second);
}

int VxlBlockRun::callProcedure(const VxlBlockStmt &s)
{
    bool found = false;
    // Built-in procedures are tried first, so a stored procedure with the same name as one is not
    // reached by this call.
    int result = vxlBlockBuiltin_call(*this, s, found);
    if (found)
        return result;
    std::shared_ptr<const VxlBlockRoutine> routine;
    if (vxlBlockRoutines_find(call_, s.name, routine) != VXL_SUCCESS)
        return VXL_ERROR;
    // A stored function is refused here with the same error as an unknown name, since a call
    // statement has nowhere to put its value.
    if (!routine || routine->function)
        return vxlError_set(error(), VXL_ERR_UNKNOWN_PROCEDURE, s.name.c_str());
    return callRoutine(*routine, s);
}
