// vxlEngine.cpp - engine connections and statements.
#include "vxlEngine.h"

#include "vxlCall.h"
#include "vxlDbErrors.h"
#include "vxlEngineError.h"
#include "vxlSqlTypeFunctions.h"
#include "vxlWork.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <memory>
#include <new>
#include <chrono>
#include <thread>

namespace {

// Until a work watches the connection: how long a lock held elsewhere may
// keep it waiting.
constexpr int DEFAULT_BUSY_TIMEOUT_MS = 5000;
// Virtual machine steps between two looks at the running call.
constexpr int PROGRESS_STEPS = 1000;
// How long a lock held by another process may keep a work waiting.
constexpr int BUSY_LIMIT_MS = 30000;

// Stops a long statement when its call stops.
int onProgress(void *context)
{
    // The call is looked up on each tick because statements change it as they begin and end.
    // Between calls it is null and nothing is interrupted. A nonzero result makes SQLite abandon
    // the running step.
    VxlCall *call = static_cast<VxlWork *>(context)->call;
    return call && call->stopped() ? 1 : 0;
}

// A lock another connection holds briefly (a reader of another session, or
// another process): wait a little and try again, unless the call stops.
int onBusy(void *context, int attempts)
{
    // The waits run 1, 2, 4, 8 and 16 ms, then 20 ms each. The limit counts every attempt as 20
    // ms, so SQLite is told to give up once attempts passes 1500, after about 30 seconds.
    int delayMs = attempts < 5 ? 1 << attempts : 20;
    if (attempts * 20 > BUSY_LIMIT_MS)
        return 0;
    // Waiting through the call lets a stop cut the pause short; the 0 returned then ends the wait
    // for the lock.
    if (VxlCall *call = static_cast<VxlWork *>(context)->call)
        return call->pause(static_cast<uint32_t>(delayMs)) == VXL_SUCCESS ? 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return 1;
}

bool configure(sqlite3 *db, int option, int value)
{
    // SQLite reports the setting that is in force after the call, and success alone doesn't prove
    // the change took. Starting from -1 keeps an unwritten result from matching 0 or 1.
    int applied = -1;
    return sqlite3_db_config(db, option, value, &applied) == SQLITE_OK && applied == value;
}

int setUp(sqlite3 *db, bool inMemory, VxlConnectionUse use)
{
    // The busy timeout comes first, so that no later step of the set-up
    // fails at once on a lock another connection holds.
    sqlite3_busy_timeout(db, DEFAULT_BUSY_TIMEOUT_MS);
    bool library = use == VxlConnectionUse::library;
    if (!configure(db, SQLITE_DBCONFIG_DEFENSIVE, 1) ||
        !configure(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1) ||
        !configure(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0) ||
        // The library's own statements never run what users defined.
        !configure(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, library ? 0 : 1) ||
        !configure(db, SQLITE_DBCONFIG_ENABLE_VIEW, library ? 0 : 1))
        return SQLITE_ERROR;
    // With no attached databases allowed, ATTACH fails and a statement can't reach another
    // database file through this connection.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    // The columns of the database's types check and compare their values
    // with these on every connection that may touch them.
    if (int status = vxlSqlTypeFunctions_register(db); status != SQLITE_OK)
        return status;
    // Durability does not apply to a database that goes with the process.
    if (inMemory)
        return sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

} // namespace

// On failure the error is recorded, the connection is closed and *db is null, so the caller has
// nothing to release.
int vxlEngine_open(VXLError *error, const std::string &path, bool inMemory, VxlConnectionUse use,
                   sqlite3 **db)
{
    *db = nullptr;
    // Without the create flag, a missing file is an error instead of a new, empty database.
    int status = sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
    if (status == SQLITE_OK)
        status = setUp(*db, inMemory, use);
    if (status == SQLITE_OK)
        return VXL_SUCCESS;
    // The message is read from the connection, so it must be recorded before the close. SQLite
    // usually hands out a connection even when opening fails, which is why it is closed here too.
    vxlEngine_recordFailure(error, *db);
    sqlite3_close(*db);
    *db = nullptr;
    return VXL_ERROR;
}

// WAL mode is stored in the database file, so it is set when the database is made and not in setUp
// for each connection.
int vxlEngine_setUpNew(VXLError *error, sqlite3 *db)
{
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return vxlEngine_error(error, db);
    return VXL_SUCCESS;
}

// SQLite keeps one busy handler per connection, so this replaces the fixed timeout from setUp.
// Both handlers hold the address of work, which must stay valid as long as the connection can run
// statements.
void vxlEngine_watch(VxlWork &work)
{
    sqlite3_progress_handler(work.db, PROGRESS_STEPS, onProgress, &work);
    sqlite3_busy_handler(work.db, onBusy, &work);
}

int vxlEngine_error(VXLError *error, sqlite3 *db)
{
    vxlEngine_recordFailure(error, db);
    return VXL_ERROR;
}

// Prepares the first statement found from start on, and makes call the work's current one until
// the destructor restores the previous call. Nested statements must therefore end in reverse
// order. A failure is kept in the status, and later binds and steps then do nothing.
VxlStatement::VxlStatement(VxlWork &work, VxlCall *call, VXLError *error, std::string_view sql,
                           size_t start)
    : work_(work), call_(call), outerCall_(work.call), error_(error), sql_(sql), start_(start),
      end_(sql.size())
{
    if (call)
        work_.call = call;
    // A start beyond the end gives an empty text; substr would throw otherwise.
    std::string_view text = sql.substr(std::min(start, sql.size()));
    const char *tail = nullptr;
    work.viewOwners.clear();
    if (sqlite3_prepare_v2(work.db, text.data(), static_cast<int>(text.size()), &stmt_, &tail) !=
        SQLITE_OK) {
        fail();
        return;
    }
    // The end is an offset into the whole sql, not into the part prepared. In "DELETE FROM a;
    // DELETE FROM b" the first statement ends at 14, just after the semicolon, and the next is
    // prepared from there. Text of only white space or comments succeeds with a null stmt_.
    end_ = start_ + static_cast<size_t>(tail - text.data());
    // The check comes after preparing, which changes no data, and before any step. It is given
    // just this statement's text, without what follows.
    if (stmt_ && work.refuses && work.refuses(text.substr(0, end_ - start_))) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        status_ = vxlError_set(error_, VXL_ERR_INSUFFICIENT_PRIVILEGES);
        failure_ = 1031;
    }
}

VxlStatement::VxlStatement(VxlCall &call, VxlWork &work, std::string_view sql, size_t start)
    : VxlStatement(work, &call, call.error(), sql, start)
{
}

VxlStatement::~VxlStatement()
{
    dropAhead();
    sqlite3_finalize(stmt_);
    work_.call = outerCall_;
}

// When the call was stopped, SQLite only reports an interrupted step, so the call's own error is
// recorded in its place. Otherwise the connection's error is recorded along with the statement's
// text and start.
int VxlStatement::fail()
{
    status_ = VXL_ERROR;
    if (call_ && call_->stopped()) {
        call_->stopError();
        const VXLError *self = vxlHandle_as<VXLError>(error_);
        failure_ = self ? self->errors.code : VXL_ERROR;
    } else {
        failure_ = vxlEngine_recordFailure(error_, work_.db, sql_, start_);
    }
    return VXL_ERROR;
}

// Once something has failed, further binds are skipped, so a chain of binds keeps its first error.
// A borrowed text must stay in place and unchanged until it is bound anew or the bindings are
// cleared.
VxlStatement &VxlStatement::bind(int index, std::string_view text, bool lasting)
{
    if (status_ == VXL_SUCCESS && stmt_ &&
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          lasting && borrowing_ ? SQLITE_STATIC : SQLITE_TRANSIENT) != SQLITE_OK)
        fail();
    return *this;
}

void VxlStatement::borrowValues(bool borrow)
{
    // Borrowed bindings point into the caller's memory, which may go once borrowing ends, so they
    // are cleared before the flag changes.
    if (borrowing_ && !borrow && stmt_)
        sqlite3_clear_bindings(stmt_);
    borrowing_ = borrow;
}

VxlStatement &VxlStatement::bind(int index, int64_t value)
{
    if (status_ == VXL_SUCCESS && stmt_ && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        fail();
    return *this;
}

VxlStatement &VxlStatement::bindBlob(int index, const void *data, size_t size, bool lasting)
{
    if (status_ == VXL_SUCCESS && stmt_ &&
        sqlite3_bind_blob(stmt_, index, data, static_cast<int>(size),
                          lasting && borrowing_ ? SQLITE_STATIC : SQLITE_TRANSIENT) != SQLITE_OK)
        fail();
    return *this;
}

VxlStatement &VxlStatement::bind(int index, double value)
{
    if (status_ == VXL_SUCCESS && stmt_ && sqlite3_bind_double(stmt_, index, value) != SQLITE_OK)
        fail();
    return *this;
}

VxlStatement &VxlStatement::bindNull(int index)
{
    if (status_ == VXL_SUCCESS && stmt_ && sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        fail();
    return *this;
}

// Moves to the next row, first through the copies made by readAhead and then through the engine.
// False means the rows are finished or something failed; the status tells which.
bool VxlStatement::row()
{
    if (aheadOn_) {
        // The first copy is the row the caller already has, so the index moves before the test.
        // After readAhead(2) there are three copies: two more calls return true, and the third
        // drops them and steps the engine.
        if (++aheadRow_ < aheadRows_)
            return true;
        dropAhead(); // the engine stands on the last row read ahead
        if (deferred_) { // the rows before a failure came first
            status_ = VXL_ERROR;
            failure_ = deferredFailure_;
            if (VXLError *self = vxlHandle_as<VXLError>(error_))
                self->errors = *deferred_;
            deferred_.reset();
            return false;
        }
    }
    // A finished statement has been reset, and another step would run it again from the start, so
    // finished_ has to stop it here.
    if (status_ != VXL_SUCCESS || !stmt_ || finished_)
        return false;
    // Done once per run, before the first step: a statement that writes notes its place in the
    // change capture and makes sure the work holds the write. If that can't begin, no step is
    // taken.
    if (!stepped_) {
        stepped_ = true;
        // Transaction control changes nothing by itself and passes here.
        if (!sqlite3_stmt_readonly(stmt_)) {
            captureMark_ = vxlChangeCapture_mark(work_);
            assert((work_.writer || call_) && "a change runs for a call");
            if (!work_.writer && (!call_ || vxlWork_beginWrite(*call_, work_) != VXL_SUCCESS)) {
                const VXLError *self = vxlHandle_as<VXLError>(error_);
                status_ = VXL_ERROR;
                failure_ = self ? self->errors.code : VXL_ERROR;
                return false;
            }
        }
    }
    int step = sqlite3_step(stmt_);
    if (step == SQLITE_ROW)
        return true;
    if (step != SQLITE_DONE) {
        // The mark from before the first step tells the capture where this statement's changes
        // began.
        if (!sqlite3_stmt_readonly(stmt_))
            vxlChangeCapture_undo(work_, captureMark_);
        fail();
    }
    return false;
}

// Needs a current row, so row() must have returned true just before. Copies that row and up to
// rows more, after which the column readers serve the copies.
int VxlStatement::readAhead(uint32_t rows)
{
    if (status_ != VXL_SUCCESS || !stmt_ || !stepped_ || aheadOn_ || finished_ || rows == 0)
        return status_;
    size_t width = static_cast<size_t>(sqlite3_column_count(stmt_));
    // Copies the row the engine stands on; memory running out ends the call.
    auto keep = [&] {
        for (size_t column = 0; column < width; column++) {
            // The empty slot is added before the value is duplicated, so if the vector can't grow
            // there is no copy to leak. dropAhead can free a slot left null.
            ahead_.push_back(nullptr);
            ahead_.back() = sqlite3_value_dup(sqlite3_column_value(stmt_, static_cast<int>(column)));
            if (!ahead_.back())
                throw std::bad_alloc();
        }
        aheadRows_++;
    };
    // The reservation is capped so that a huge request doesn't take memory up front: 1000 rows of
    // 3 columns reserve 3 * 65 = 195 slots, and the vector grows if more arrive.
    ahead_.reserve(width * (std::min<size_t>(rows, 64) + 1));
    aheadOn_ = true; // from here the copies are the current row
    keep();
    for (uint32_t read = 0; read < rows; read++) {
        int step = sqlite3_step(stmt_);
        if (step == SQLITE_ROW) {
            keep();
            continue;
        }
        // The rows read before an ordinary failure are still good, so the error waits until they
        // have been handed out.
        if (step != SQLITE_DONE && (!call_ || !call_->stopped())) {
            deferFailure();
        } else if (step != SQLITE_DONE) {
            return fail(); // a break or time limit stops the execute itself
        }
        finished_ = true;
        // The reset lets go of the engine's cursors while the copies are handed out. It comes
        // after deferFailure, which reads the error from the connection.
        sqlite3_reset(stmt_);
        break;
    }
    return status_;
}

// Lets fail() write the error as usual, moves the record aside and puts the earlier one back. The
// caller sees success until row() runs out of copies and brings the failure forward.
void VxlStatement::deferFailure()
{
    VXLError *self = vxlHandle_as<VXLError>(error_);
    VxlErrorRecord before = self ? self->errors : VxlErrorRecord{};
    fail();
    deferred_ = std::make_unique<VxlErrorRecord>(self ? self->errors : VxlErrorRecord{});
    deferredFailure_ = failure_;
    if (self)
        self->errors = before;
    status_ = VXL_SUCCESS;
    failure_ = 0;
}

// Leaves deferred_ and finished_ alone, because row() still has to look at them after the copies
// are gone.
void VxlStatement::dropAhead()
{
    for (sqlite3_value *value : ahead_)
        sqlite3_value_free(value);
    ahead_.clear();
    aheadRow_ = aheadRows_ = 0;
    aheadOn_ = false;
}

sqlite3_value *VxlStatement::current(int column) const
{
    if (!aheadOn_)
        return nullptr; // finished, the last row handed out
    // The copies lie row after row in one vector. With 3 rows of 4 columns it holds 12 values, and
    // row 2, column 1 (both from 0) is at index 9.
    size_t width = ahead_.size() / aheadRows_;
    return ahead_[aheadRow_ * width + static_cast<size_t>(column)];
}

int VxlStatement::run()
{
    while (row()) {
    }
    return status_;
}

// Makes the statement ready to run again. It refuses after a failure, which forgetFailure has to
// clear first. Borrowed bindings stay in place; copied ones are cleared to null.
bool VxlStatement::reset()
{
    dropAhead();
    deferred_.reset();
    finished_ = false;
    if (!stmt_ || status_ != VXL_SUCCESS)
        return false;
    sqlite3_reset(stmt_);
    if (!borrowing_)
        sqlite3_clear_bindings(stmt_);
    stepped_ = false;
    return true;
}

// SQLite counts for the whole connection, so read this before another statement on it changes
// rows.
int64_t VxlStatement::changes() const
{
    return sqlite3_changes64(work_.db);
}

// Takes a kept statement into a new call, so that errors, stops and waits go to that call. Each
// enter is paired with a leave, which puts the work's previous call back.
void VxlStatement::enter(VxlCall &call)
{
    call_ = &call;
    error_ = call.error();
    outerCall_ = work_.call;
    work_.call = &call;
    // A failure of an earlier call stays with that call.
    forgetFailure();
}

void VxlStatement::forgetFailure()
{
    // A statement that never prepared keeps its failure, since there is nothing to run. Unlike
    // reset, this leaves the bindings as they are.
    if (stmt_ && status_ != VXL_SUCCESS) {
        dropAhead();
        deferred_.reset();
        finished_ = false;
        status_ = VXL_SUCCESS;
        failure_ = 0;
        sqlite3_reset(stmt_);
        stepped_ = false;
    }
}

void VxlStatement::leave()
{
    work_.call = outerCall_;
    outerCall_ = nullptr;
}

int VxlStatement::parameters() const
{
    return stmt_ ? sqlite3_bind_parameter_count(stmt_) : 0;
}

const char *VxlStatement::columnName(int column) const
{
    return sqlite3_column_name(stmt_, column);
}

const char *VxlStatement::declaredType(int column) const
{
    return sqlite3_column_decltype(stmt_, column);
}

bool VxlStatement::notNull(int column) const
{
    const char *table = sqlite3_column_table_name(stmt_, column);
    const char *origin = sqlite3_column_origin_name(stmt_, column);
    const char *schema = sqlite3_column_database_name(stmt_, column);
    int notNull = 0, primaryKey = 0;
    // An expression has no origin column, so it answers false, meaning only that nulls can't be
    // ruled out.
    if (!table || !origin ||
        sqlite3_table_column_metadata(work_.db, schema, table, origin, nullptr, nullptr, &notNull,
                                      &primaryKey, nullptr) != SQLITE_OK)
        return false;
    return notNull != 0 || primaryKey != 0; // a key column never holds a null
}

std::string_view VxlStatement::textView(int column) const
{
    if (copied()) {
        sqlite3_value *value = current(column);
        const char *text = value ? reinterpret_cast<const char *>(sqlite3_value_text(value)) : nullptr;
        return text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value)))
                    : std::string_view();
    }
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    // The text is fetched before its length, because fetching may convert the value and the length
    // must be that of the converted form. The view points into the engine's memory and doesn't
    // outlast the next step.
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string_view();
}

int VxlStatement::columns() const
{
    if (!stmt_)
        return 0;
    int all = sqlite3_column_count(stmt_);
    // The rowid column is the last one and is not shown to callers.
    return rowidColumn_ >= 0 ? all - 1 : all;
}

void VxlStatement::setRowidColumn(std::string table)
{
    // Call this once per statement. With 4 columns it marks column 3 and columns() then gives 3; a
    // second call would mark column 2.
    rowidColumn_ = columns() - 1;
    rowidTable_ = std::move(table);
}

sqlite3 *VxlStatement::connection() const
{
    return work_.db;
}

std::string VxlStatement::expandedSql() const
{
    if (!stmt_)
        return std::string();
    char *expanded = sqlite3_expanded_sql(stmt_);
    // SQLite gives null when memory runs out or the expanded text would be too long; the text with
    // its placeholders is used then.
    std::string text = expanded ? expanded : sqlite3_sql(stmt_);
    sqlite3_free(expanded);
    return text;
}

const char *VxlStatement::originSchema(int column) const
{
    return sqlite3_column_database_name(stmt_, column);
}

const char *VxlStatement::originTable(int column) const
{
    return sqlite3_column_table_name(stmt_, column);
}

const char *VxlStatement::originColumn(int column) const
{
    return sqlite3_column_origin_name(stmt_, column);
}

int VxlStatement::reprepares() const
{
    // The 0 leaves the counter running, so this is the total since the statement was prepared.
    return stmt_ ? sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0) : 0;
}

int VxlStatement::type(int column) const
{
    if (copied()) {
        sqlite3_value *value = current(column);
        // After the last copy has been handed out there is no current value; the type then reads
        // as null, and the other readers give zero or nothing.
        return value ? sqlite3_value_type(value) : SQLITE_NULL;
    }
    return sqlite3_column_type(stmt_, column);
}

double VxlStatement::real(int column) const
{
    if (copied()) {
        sqlite3_value *value = current(column);
        return value ? sqlite3_value_double(value) : 0;
    }
    return sqlite3_column_double(stmt_, column);
}

const char *VxlStatement::text(int column) const
{
    if (copied()) {
        sqlite3_value *value = current(column);
        return value ? reinterpret_cast<const char *>(sqlite3_value_text(value)) : nullptr;
    }
    return reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
}

int64_t VxlStatement::integer(int column) const
{
    if (copied()) {
        sqlite3_value *value = current(column);
        return value ? sqlite3_value_int64(value) : 0;
    }
    return sqlite3_column_int64(stmt_, column);
}

const void *VxlStatement::blob(int column, size_t &size) const
{
    if (copied()) {
        sqlite3_value *value = current(column);
        const void *data = value ? sqlite3_value_blob(value) : nullptr;
        size = value ? static_cast<size_t>(sqlite3_value_bytes(value)) : 0;
        return data;
    }
    const void *data = sqlite3_column_blob(stmt_, column);
    size = static_cast<size_t>(sqlite3_column_bytes(stmt_, column));
    return data;
}

// Each statement is prepared only after the one before it has run, so it can use a table that one
// created. The first failure ends the run. Trailing white space prepares to nothing, and its end
// moves the loop to the end of the text.
int vxlEngine_run(VxlCall &call, VxlWork &work, std::string_view sql)
{
    for (size_t at = 0; at < sql.size();) {
        VxlStatement statement(call, work, sql, at);
        if (statement.run() != VXL_SUCCESS)
            return VXL_ERROR;
        at = statement.end();
    }
    return VXL_SUCCESS;
}
