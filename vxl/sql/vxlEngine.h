// vxlEngine.h - the one path from the library to the database engine
// (SQLite): opening connections, statements, and what engine failures
// become.
//
// Nothing else in the library prepares, steps or executes engine
// statements. A statement (VxlStatement) runs on a work for a call:
//   - while it lives, the work's waits for locks and its long steps stop
//     with the call (break, time limit, the session's end), which is then
//     the error it reports;
//   - before its first step, a statement that changes anything takes the
//     database's writer lock and opens the work's write transaction
//     (vxlWork_beginWrite), so no writer ever meets "database is locked";
//   - a failure is recorded once, as the database's own error: the table
//     in vxlEngine.cpp maps the engine's conditions to numbers and texts
//     ("ZKV-00942: table or view ... does not exist"), with ZKV-21750 only
//     for conditions it does not know, and the position in the SQL text the
//     engine blamed goes into the error record's parse offset.
#ifndef VXL_ENGINE_H
#define VXL_ENGINE_H

#include "vxlChangeCapture.h"
#include "vxlInternal.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;
class VxlCall;
struct VxlWork;

// How a connection is used: by sessions (their SQL is kept away from the
// catalog), or by the library alone (the catalog's own connection).
enum class VxlConnectionUse { session, library };

// Opens a connection to the existing database file at `path`, set up as
// every connection of the library is (defensive mode, foreign keys, no
// attached files, a busy timeout until a work watches it).
int vxlEngine_open(VXLError *error, const std::string &path, bool inMemory,
                   VxlConnectionUse use, sqlite3 **db);

// Turns a newly made database file to write-ahead logging.
int vxlEngine_setUpNew(VXLError *error, sqlite3 *db);

// Makes the work's connection stop its waits and long steps with the call
// of the statement running on it.
void vxlEngine_watch(VxlWork &work);

// Records the last failure of a connection outside a statement (setting
// the connection up), mapped as statements map theirs.
int vxlEngine_error(VXLError *error, sqlite3 *db);

class VxlStatement {
public:
    // Prepares the statement that starts at byte `start` of `sql` on the
    // work, for the call. Without a call (rolling back a work nobody is
    // calling on) the statement must change nothing and cannot be stopped.
    VxlStatement(VxlWork &work, VxlCall *call, VXLError *error, std::string_view sql,
                 size_t start = 0);
    VxlStatement(VxlCall &call, VxlWork &work, std::string_view sql, size_t start = 0);
    ~VxlStatement();
    VxlStatement(const VxlStatement &) = delete;
    VxlStatement &operator=(const VxlStatement &) = delete;

    // VXL_SUCCESS, or VXL_ERROR once anything failed (recorded on the
    // error handle); failure() is then the database's error number.
    int status() const { return status_; }
    int32_t failure() const { return failure_; }
    // True when the text at `start` held only white space or comments.
    bool empty() const { return !stmt_ && status_ == VXL_SUCCESS; }
    // Where the text after this statement starts.
    size_t end() const { return end_; }

    // Text and bytes are copied, unless `lasting` (they stay put for the
    // call) and the statement borrows values (borrowValues).
    VxlStatement &bind(int index, std::string_view text, bool lasting = false);
    VxlStatement &bind(int index, int64_t value);
    VxlStatement &bindBlob(int index, const void *data, size_t size, bool lasting = false);
    VxlStatement &bind(int index, double value);
    VxlStatement &bindNull(int index);
    // While a statement borrows values, lasting text and bytes bound to it
    // are read in place rather than copied, and reset() leaves the
    // values bound: for runs that each bind every parameter again and end
    // within the call, whose callers' buffers stay put meanwhile. The end
    // of borrowing unbinds every value, so that nothing borrowed outlives
    // the call.
    void borrowValues(bool borrow);

    // Steps once: true with a row, false at the end or on a failure.
    bool row();
    // Standing on a row, reads up to `rows` more rows ahead (copies of
    // their values), which row() then hands out before it steps again. A
    // query that ends meanwhile is reset at once, so that it holds no read
    // of the database while its rows wait for the caller. A row that fails
    // to be read ends the reading: the rows before it are handed out, then
    // row() reports the failure (a break or time limit fails at once).
    int readAhead(uint32_t rows);
    // Runs a statement to its end.
    int run();
    // Makes a statement that ran ready to run again with new values (it
    // unbinds the old ones, unless it borrows them); false for one that
    // failed, which stays failed.
    bool reset();
    // Rows the last run changed.
    int64_t changes() const;

    // A statement kept between calls (a prepared statement of a session):
    // each later call on it enters it first and leaves it when it returns,
    // so that its waits and steps stop with that call and its failures are
    // recorded there.
    void enter(VxlCall &call);
    void leave();
    // Forgets the failure of the last run, so that the statement can run
    // again with other values (the iterations of a batch).
    void forgetFailure();
    // The highest numbered parameter (?N) of the text.
    int parameters() const;
    // Whether a row is being read: stepped, and not yet at the end.
    bool started() const { return stepped_; }
    // The name a column has in the result, and the type its declaration
    // gave it (none for an expression).
    const char *columnName(int column) const;
    const char *declaredType(int column) const;
    // True when the column is a table's column declared NOT NULL or in its key.
    bool notNull(int column) const;

    int columns() const;
    // A column the library added at the end of a query for itself: the
    // rowid of `table`'s rows, which LOB locators fetched from that table
    // address. It is left out of columns().
    void setRowidColumn(std::string table);
    int rowidColumn() const { return rowidColumn_; }
    const std::string &rowidTable() const { return rowidTable_; }
    // The schema, table and column a result column reads (none for an
    // expression).
    const char *originSchema(int column) const;
    const char *originTable(int column) const;
    const char *originColumn(int column) const;
    // The engine connection it runs on (LOBs read rows beside it).
    sqlite3 *connection() const;
    // Its engine text with the values bound now written in place (a query
    // registered for change notification runs again from it).
    std::string expandedSql() const;
    VxlWork &work() const { return work_; }
    // How often the engine made the statement again since it was prepared,
    // because the schema it reads changed (a table dropped and re-created).
    int reprepares() const;
    // The engine's type of a column of the current row (SQLITE_INTEGER ...).
    int type(int column) const;
    double real(int column) const;
    // A column of the current row; a null value reads as none / 0 / empty.
    const char *text(int column) const;
    int64_t integer(int column) const;
    const void *blob(int column, size_t &size) const;
    std::string_view textView(int column) const;

private:
    int fail();
    void dropAhead();
    void deferFailure();
    // Values of the current row come from the copies (or are null once the
    // query ended while reading ahead and its last row was handed out).
    bool copied() const { return aheadOn_ || finished_; }
    sqlite3_value *current(int column) const;

    VxlWork &work_;
    VxlCall *call_;
    VxlCall *outerCall_;
    // A change's notes for notifications when its run began: a failed run
    // is undone by the engine, and its notes go too.
    VxlCaptureMark captureMark_; // the call watching the work before this statement (or call)
    VXLError *error_;
    std::string_view sql_; // the caller's text, alive while the statement is
    size_t start_;
    size_t end_;
    sqlite3_stmt *stmt_ = nullptr;
    bool stepped_ = false;
    bool borrowing_ = false;
    int status_ = VXL_SUCCESS;
    int32_t failure_ = 0;
    int rowidColumn_ = -1;
    std::string rowidTable_;
    // Rows read ahead, `width` values each: ahead_[aheadRow_] is the current
    // row while aheadRow_ < aheadRows_ (the engine's own row otherwise).
    std::vector<sqlite3_value *> ahead_;
    size_t aheadRow_ = 0;
    size_t aheadRows_ = 0;
    bool aheadOn_ = false;   // rows are handed out of ahead_
    bool finished_ = false;  // the query ended while reading ahead
    std::unique_ptr<VxlErrorRecord> deferred_; // the failure that ended it, once the rows are out
    int32_t deferredFailure_ = 0;
};

// Borrowed values (VxlStatement::borrowValues) for the length of a scope.
class VxlBorrowedValues {
public:
    explicit VxlBorrowedValues(VxlStatement &statement) : statement_(statement)
    {
        statement_.borrowValues(true);
    }
    ~VxlBorrowedValues() { statement_.borrowValues(false); }
    VxlBorrowedValues(const VxlBorrowedValues &) = delete;
    VxlBorrowedValues &operator=(const VxlBorrowedValues &) = delete;

private:
    VxlStatement &statement_;
};

// Runs every statement of a text the library wrote itself, for the call.
int vxlEngine_run(VxlCall &call, VxlWork &work, std::string_view sql);

#endif // VXL_ENGINE_H
