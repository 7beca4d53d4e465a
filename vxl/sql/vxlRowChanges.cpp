// vxlRowChanges.cpp - noting the rows a transaction changes, their images
// in a record, and completing a record.
#define SQLITE_ENABLE_PREUPDATE_HOOK // declares the hook the system library has
#include "vxlRowChanges.h"

#include "vxlCall.h"
#include "vxlChangeCapture.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlWork.h"

#include <sqlite3.h>

#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Opens every record as a length-prefixed text. decode refuses a record that starts with anything
// else, so a changed layout needs a new value here, or old records would be read as the new
// layout.
constexpr char MAGIC[] = "VXLPREP1";

// One value of a row, exactly as the engine keeps it.
struct Cell {
    // The engine's type code. Only the member that goes with it is filled and the others keep
    // their defaults, which lets operator== compare all of them.
    int type = SQLITE_NULL;
    int64_t integer = 0;
    double real = 0;
    std::string bytes;

    // Strict equality: an integer 1 and a real 1.0 differ by type, and reals are compared by their
    // bits, so 0.0 and -0.0 differ although == would call them equal.
    bool operator==(const Cell &other) const
    {
        return type == other.type && integer == other.integer &&
               std::memcmp(&real, &other.real, sizeof real) == 0 && bytes == other.bytes;
    }
};

// A row at one moment. A row that does not exist is an image with `present` false and no cells, so
// an insert has an absent `before`, a delete an absent `after`, and two absent images are equal.
struct Image {
    bool present = false;
    std::vector<Cell> cells;
    bool operator==(const Image &other) const = default;
};

struct Row {
    int64_t rowid = 0;
    Image before, after;
};

// The order of `columns` is the order of the cells in every image of `rows`; the SQL built from it
// and the parameters bound to it rely on that.
struct Table {
    std::string name;
    std::string rowidName; // a name of the row id no column hides
    std::vector<std::string> columns;
    std::vector<Row> rows;
};

// Doubles the quotes inside a name: a"b becomes "a""b". An engine name with a dot, such as
// OWNER.NAME, stays one identifier this way instead of being read as schema and table.
std::string quoted(const std::string &name)
{
    std::string text = "\"";
    for (char c : name)
        text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
}

// With columns A and B, the suffix " = ?" gives "A" = ?, "B" = ?, the list an UPDATE sets; with
// empty prefix and suffix it is a plain column list.
std::string columnList(const Table &table, const char *prefix, const char *suffix)
{
    std::string list;
    for (size_t i = 0; i < table.columns.size(); i++)
        list += (i ? ", " : "") + std::string(prefix) + quoted(table.columns[i]) + suffix;
    return list;
}

// ---- the record's bytes -------------------------------------------------

class Writer {
public:
    // Eight bytes in the machine's own byte order, so a record can be read only where that order
    // is the same. Signed values are cast to unsigned and back, which keeps negative row ids.
    void number(uint64_t value) { out_.append(reinterpret_cast<const char *>(&value), 8); }
    // The length goes first, so the bytes may hold anything, zero bytes included; the same form
    // serves names, text and blobs.
    void text(const std::string &value)
    {
        number(value.size());
        out_ += value;
    }
    void image(const Image &image)
    {
        // An absent image is this flag alone. The number of cells is not written: the reader takes
        // it from the table's column count, so an image must have exactly one cell for each
        // column.
        number(image.present);
        if (!image.present)
            return;
        for (const Cell &cell : image.cells) {
            number(static_cast<uint64_t>(cell.type));
            if (cell.type == SQLITE_INTEGER)
                number(static_cast<uint64_t>(cell.integer));
            else if (cell.type == SQLITE_FLOAT)
                out_.append(reinterpret_cast<const char *>(&cell.real), sizeof cell.real);
            else if (cell.type != SQLITE_NULL)
                text(cell.bytes);
        }
    }
    std::string &result() { return out_; }

private:
    std::string out_;
};

// Reads what Writer wrote, in the same order. The first read that does not fit clears ok_ for
// good, and later reads give zeros or empty texts, so callers test ok() in their loops and atEnd()
// at the end rather than after each read. It keeps a reference to the record, which must outlive
// it.
class Reader {
public:
    explicit Reader(const std::string &in) : in_(in) {}
    bool ok() const { return ok_; }
    // Bytes left over after the last table count as damage too.
    bool atEnd() const { return ok_ && at_ == in_.size(); }
    uint64_t number()
    {
        uint64_t value = 0;
        take(&value, 8);
        return value;
    }
    std::string text()
    {
        uint64_t size = number();
        // at_ never passes the size of the record, so the subtraction cannot wrap; at_ + size
        // could, with a huge length from a damaged record.
        if (!ok_ || size > in_.size() - at_) {
            ok_ = false;
            return "";
        }
        std::string value = in_.substr(at_, size);
        at_ += size;
        return value;
    }
    Image image(size_t columns)
    {
        Image image;
        image.present = number() != 0;
        // An unknown type clears ok_, because the length of such a cell, and so the start of the
        // next one, cannot be known.
        for (size_t i = 0; image.present && ok_ && i < columns; i++) {
            Cell cell;
            cell.type = static_cast<int>(number());
            if (cell.type == SQLITE_INTEGER)
                cell.integer = static_cast<int64_t>(number());
            else if (cell.type == SQLITE_FLOAT)
                take(&cell.real, sizeof cell.real);
            else if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB)
                cell.bytes = text();
            else if (cell.type != SQLITE_NULL)
                ok_ = false;
            image.cells.push_back(std::move(cell));
        }
        return image;
    }

private:
    // Leaves `value` untouched when too few bytes are left, so number() then returns its initial
    // 0.
    void take(void *value, size_t size)
    {
        if (!ok_ || size > in_.size() - at_) {
            ok_ = false;
            return;
        }
        std::memcpy(value, in_.data() + at_, size);
        at_ += size;
    }

    const std::string &in_;
    size_t at_ = 0;
    bool ok_ = true;
};

// The layout: MAGIC, the number of tables, then for each table its name, row id name, counted
// columns and counted rows, each row being its id, the image before and the image after. decode
// reads exactly this order, so the two must change together.
std::string encode(const std::vector<Table> &tables)
{
    Writer writer;
    writer.text(MAGIC);
    writer.number(tables.size());
    for (const Table &table : tables) {
        writer.text(table.name);
        writer.text(table.rowidName);
        writer.number(table.columns.size());
        for (const std::string &column : table.columns)
            writer.text(column);
        writer.number(table.rows.size());
        for (const Row &row : table.rows) {
            writer.number(static_cast<uint64_t>(row.rowid));
            writer.image(row.before);
            writer.image(row.after);
        }
    }
    return std::move(writer.result());
}

// On false, `tables` may hold part of the record and must not be used. The counts come from the
// record, so nothing is reserved by them: a count far too large just ends the loop at the first
// read past the end.
bool decode(const std::string &record, std::vector<Table> &tables)
{
    Reader reader(record);
    if (reader.text() != MAGIC)
        return false;
    uint64_t count = reader.number();
    while (reader.ok() && count-- > 0) {
        Table table;
        table.name = reader.text();
        table.rowidName = reader.text();
        uint64_t columns = reader.number();
        while (reader.ok() && table.columns.size() < columns)
            table.columns.push_back(reader.text());
        uint64_t rows = reader.number();
        while (reader.ok() && table.rows.size() < rows) {
            Row row;
            row.rowid = static_cast<int64_t>(reader.number());
            row.before = reader.image(table.columns.size());
            row.after = reader.image(table.columns.size());
            table.rows.push_back(std::move(row));
        }
        tables.push_back(std::move(table));
    }
    return reader.atEnd();
}

// ---- rows of tables -----------------------------------------------------

// Reads one row by its row id with a statement "SELECT columns ... WHERE
// rowid = ?1".
int readImage(VxlStatement &select, int64_t rowid, Image &image)
{
    // Starts as absent, so a row that is not found gives success with `present` false; only a
    // failure of the engine gives an error.
    image = Image{};
    if (!select.reset())
        return VXL_ERROR;
    select.bind(1, rowid);
    if (select.row()) {
        image.present = true;
        for (int i = 0; i < select.columns(); i++) {
            Cell cell;
            cell.type = select.type(i);
            if (cell.type == SQLITE_INTEGER) {
                cell.integer = select.integer(i);
            } else if (cell.type == SQLITE_FLOAT) {
                cell.real = select.real(i);
            } else if (cell.type != SQLITE_NULL) {
                size_t size = 0;
                // Text and blobs are both copied as raw bytes with their length; the cell's type
                // keeps them apart. An empty blob may come as a null pointer, hence the "" in its
                // place.
                const void *data = select.blob(i, size);
                cell.bytes.assign(data ? static_cast<const char *>(data) : "", size);
            }
            image.cells.push_back(std::move(cell));
        }
        select.row(); // to its end
    }
    return select.status();
}

// Names `main` so that a temporary table of the same name is not read instead. The cells come back
// in the order of table.columns.
std::string selectSql(const Table &table)
{
    return "SELECT " + columnList(table, "", "") + " FROM main." + quoted(table.name) +
           " WHERE " + table.rowidName + " = ?1";
}

// Binds the cells to consecutive parameters from `first`: three cells with `first` 2 go to
// parameters 2, 3 and 4. Each is bound with its own type, so that a blob does not turn into text.
void bindCells(VxlStatement &statement, const Image &image, int first)
{
    for (size_t i = 0; i < image.cells.size(); i++) {
        const Cell &cell = image.cells[i];
        int index = first + static_cast<int>(i);
        if (cell.type == SQLITE_INTEGER)
            statement.bind(index, cell.integer);
        else if (cell.type == SQLITE_FLOAT)
            statement.bind(index, cell.real);
        else if (cell.type == SQLITE_TEXT)
            statement.bind(index, std::string_view(cell.bytes));
        else if (cell.type == SQLITE_BLOB)
            statement.bindBlob(index, cell.bytes.data(), cell.bytes.size());
        else
            statement.bindNull(index);
    }
}

// The whole schema as a connection sees it.
int schemaText(VxlCall &call, VxlWork &work, std::string &text)
{
    // The fixed order makes two connections that see the same schema give the same text. The sql
    // of an index the engine made for a constraint is null and counts as empty.
    VxlStatement select(call, work,
                        "SELECT type, name, tbl_name, sql FROM main.sqlite_schema "
                        "ORDER BY type, name");
    while (select.row())
        for (int i = 0; i < 4; i++)
            text += std::string(select.text(i) ? select.text(i) : "") + '\n';
    return select.status();
}

int cannotPrepare(VxlCall &call, const std::string &label, const std::string &reason)
{
    return vxlError_set(call.error(), VXL_ERR_CANNOT_PREPARE, label.c_str(), reason.c_str());
}

// The columns a row image holds (every column that is stored and not
// generated) and a name of the row id; reasons a table cannot be recorded
// go into `problem`.
int describe(VxlCall &call, VxlWork &committed, Table &table, std::string &problem)
{
    // `wr` is 1 for a WITHOUT ROWID table, whose rows cannot be found by a row id.
    VxlStatement kind(call, committed, "SELECT wr FROM pragma_table_list WHERE schema = 'main' "
                                       "AND name = ?1");
    kind.bind(1, std::string_view(table.name));
    bool found = kind.row();
    if (kind.status() != VXL_SUCCESS)
        return VXL_ERROR;
    // A table that cannot be recorded is reported through `problem` with VXL_SUCCESS; capture
    // makes the error from it. VXL_ERROR here means that a query failed.
    if (!found || kind.integer(0) != 0) {
        problem = "table " + table.name + (found ? " keeps no row ids" : " no longer exists");
        return VXL_SUCCESS;
    }
    std::vector<std::string> all;
    VxlStatement columns(call, committed, "SELECT name, hidden FROM pragma_table_xinfo(?1)");
    columns.bind(1, std::string_view(table.name));
    while (columns.row()) {
        // `all` takes the generated columns too, since any column can hide a row id name. The
        // images leave them out: the engine computes them and refuses to have them written.
        all.push_back(columns.text(0) ? columns.text(0) : "");
        if (columns.integer(1) == 0)
            table.columns.push_back(all.back());
    }
    if (columns.status() != VXL_SUCCESS)
        return VXL_ERROR;
    // The engine knows the row id by three names, and a column of the same name, in any case,
    // takes its place. A table with a column ROWID is read by _rowid_.
    for (const char *name : {"rowid", "_rowid_", "oid"}) {
        bool hidden = false;
        for (const std::string &column : all)
            hidden = hidden || strcasecmp(column.c_str(), name) == 0;
        if (!hidden) {
            table.rowidName = name;
            return VXL_SUCCESS;
        }
    }
    problem = "the columns of table " + table.name + " hide its row id";
    return VXL_SUCCESS;
}

} // namespace

// The engine keeps one such hook for a connection, so this replaces the one set before. It holds
// `this`, so the object must not move while it is set. `complete` is false when the transaction
// had changes before noting began.
VxlRowChanges::VxlRowChanges(VxlWork &work, bool complete) : work_(work), complete_(complete)
{
    sqlite3_preupdate_hook(work_.db, onChange, this);
}

VxlRowChanges::~VxlRowChanges()
{
    vxlChangeCapture_watch(work_); // the connection's own hook again
}

// The engine calls this before it changes each row. Only the ids are noted; capture reads the
// values later, so a row changed many times is recorded once, with its final state.
void VxlRowChanges::onChange(void *context, sqlite3 *, int op, const char *schema,
                             const char *table, long long oldRowid, long long newRowid)
{
    auto *self = static_cast<VxlRowChanges *>(context);
    // Notifications see these rows too: this hook stands in for theirs.
    vxlChangeCapture_note(self->work_, op, schema, table, oldRowid, newRowid);
    // Temporary tables go with the connection; the engine's own tables
    // follow from the others.
    if (std::strcmp(schema, "main") != 0 || strncasecmp(table, "sqlite_", 7) == 0)
        return;
    // Keeps the entry of the last table, so a statement that changes many rows of one table looks
    // it up once. last_ points into rows_, whose entries must stay in place as others are added.
    if (!self->last_ || self->last_->first != table)
        self->last_ = &*self->rows_.try_emplace(table).first;
    // Moving row 5 to the free id 9 gives row 5 only an image before and row 9 only one after, so
    // it is replayed as a delete and an insert. An id noted needlessly does no harm: its images
    // are equal and capture drops it.
    self->last_->second.insert(oldRowid); // an update that moves a row touches both ids
    self->last_->second.insert(newRowid);
}

// Reads each noted row twice: through `committed`, which must still see the database without this
// transaction, and through the transaction's own connection. `record` is set only on success.
int VxlRowChanges::capture(VxlCall &call, VxlWork &committed, const std::string &label,
                           std::string &record)
{
    // Rows changed before the hook was set are not in rows_, and the record would silently lack
    // them.
    if (!complete_)
        return cannotPrepare(call, label, "it holds changes made before it became global");
    std::string before, after;
    if (schemaText(call, committed, before) != VXL_SUCCESS ||
        schemaText(call, work_, after) != VXL_SUCCESS)
        return VXL_ERROR;
    // The record holds rows only and could not repeat a change of the schema. Equal schemas also
    // mean that the columns describe reads from `committed` fit both connections.
    if (before != after)
        return cannotPrepare(call, label, "it changed the schema");
    std::vector<Table> tables;
    for (const auto &[name, rowids] : rows_) {
        Table table;
        table.name = name;
        std::string problem;
        if (describe(call, committed, table, problem) != VXL_SUCCESS)
            return VXL_ERROR;
        if (!problem.empty())
            return cannotPrepare(call, label, problem);
        std::string sql = selectSql(table);
        VxlStatement old(call, committed, sql), now(call, work_, sql);
        for (int64_t rowid : rowids) {
            Row row;
            row.rowid = rowid;
            if (readImage(old, rowid, row.before) != VXL_SUCCESS ||
                readImage(now, rowid, row.after) != VXL_SUCCESS)
                return VXL_ERROR;
            // A row that ended as it began, such as one inserted and deleted again, is left out.
            // check relies on the two images of a recorded row being different.
            if (!(row.before == row.after))
                table.rows.push_back(std::move(row));
        }
        if (!table.rows.empty())
            tables.push_back(std::move(table));
    }
    record = encode(tables);
    return VXL_SUCCESS;
}

namespace {

// Writes the images after; the rows are checked already.
int write(VxlCall &call, VxlWork &work, const std::vector<Table> &tables)
{
    // Deletes first, then updates, then inserts, so that rows the
    // transaction freed a unique value of come before the rows that take it.
    for (int pass = 0; pass < 3; pass++) {
        for (const Table &table : tables) {
            std::string target = "main." + quoted(table.name);
            // One placeholder for the row id, then one for each column: two columns give "?, ?,
            // ?".
            std::string placeholders = "?";
            for (size_t i = 0; i < table.columns.size(); i++)
                placeholders += ", ?";
            // Plain ? parameters are numbered from left to right. With two columns the UPDATE sets
            // from 1 and 2 and finds its row by 3, which is the columns + 1 bound below.
            std::string sql =
                pass == 0 ? "DELETE FROM " + target + " WHERE " + table.rowidName + " = ?1"
                : pass == 1
                    ? "UPDATE " + target + " SET " + columnList(table, "", " = ?") + " WHERE " +
                          table.rowidName + " = ?"
                    : "INSERT INTO " + target + " (" + table.rowidName + ", " +
                          columnList(table, "", "") + ") VALUES (" + placeholders + ")";
            VxlStatement statement(call, work, sql);
            for (const Row &row : table.rows) {
                // Each recorded row falls into exactly one pass, as its images differ and so are
                // never both absent.
                bool take = pass == 0   ? row.before.present && !row.after.present
                            : pass == 1 ? row.before.present && row.after.present
                                        : !row.before.present && row.after.present;
                if (!take)
                    continue;
                if (!statement.reset())
                    return VXL_ERROR;
                int columns = static_cast<int>(table.columns.size());
                if (pass == 0) {
                    statement.bind(1, row.rowid);
                } else if (pass == 1) {
                    bindCells(statement, row.after, 1);
                    statement.bind(columns + 1, row.rowid);
                } else {
                    // The row id is given explicitly, so the row gets the id it had in the
                    // transaction; under another id, a later check would not find it.
                    statement.bind(1, row.rowid);
                    bindCells(statement, row.after, 2);
                }
                if (statement.run() != VXL_SUCCESS)
                    return VXL_ERROR;
            }
            // Catches a failure of the statement itself even when no row of the table belonged to
            // this pass.
            if (statement.status() != VXL_SUCCESS)
                return VXL_ERROR;
        }
    }
    return VXL_SUCCESS;
}

// Compares every row with its images (which differ: rows the transaction
// left as they were are not in the record): `applied` when all are as
// after, the transaction having been committed before. A row neither as
// before nor as after, or rows as after beside rows as before, changed
// since the prepare.
int check(VxlCall &call, VxlWork &work, const std::vector<Table> &tables,
          const std::string &label, bool &applied)
{
    // The first row found not as before, kept for the message: whether it is a conflict is known
    // only once all rows are read.
    const Table *changedTable = nullptr;
    int64_t changedRow = 0;
    bool anyAsBefore = false;
    for (const Table &table : tables) {
        VxlStatement select(call, work, selectSql(table));
        for (const Row &row : table.rows) {
            Image now;
            if (readImage(select, row.rowid, now) != VXL_SUCCESS)
                return VXL_ERROR;
            bool asBefore = now == row.before;
            anyAsBefore = anyAsBefore || asBefore;
            if (!asBefore && !changedTable) {
                changedTable = &table;
                changedRow = row.rowid;
            }
            // A row in neither state ends the check at once.
            if (!asBefore && !(now == row.after))
                return vxlError_set(call.error(), VXL_ERR_PREPARED_CONFLICT, label.c_str(),
                                    static_cast<long long>(row.rowid), table.name.c_str());
        }
    }
    // A mix of both states: with row 1 as before and row 2 as after, the error names row 2.
    if (anyAsBefore && changedTable)
        return vxlError_set(call.error(), VXL_ERR_PREPARED_CONFLICT, label.c_str(),
                            static_cast<long long>(changedRow), changedTable->name.c_str());
    // A record without rows also counts as applied, there being nothing to write.
    applied = !anyAsBefore;
    return VXL_SUCCESS;
}

} // namespace

// Can be repeated with the same record: a second call finds every row as after, writes nothing and
// succeeds, as long as the rows have not changed since.
int vxlRowChanges_apply(VxlCall &call, VxlWork &work, const std::string &record,
                        const std::string &label)
{
    std::vector<Table> tables;
    // Decoded before the transaction begins, so a damaged record leaves the database untouched.
    if (!decode(record, tables))
        return vxlError_set(call.error(), VXL_ERR_PREPARED_RECORD, label.c_str(), "read",
                            "it is damaged");
    // Begun before check, so that the rows are compared and written in one transaction.
    if (vxlWork_beginWrite(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    bool applied = false;
    // Puts off foreign key checks to the commit, since the passes may delete a parent before its
    // child or insert a child before its parent. The engine drops the setting when the transaction
    // ends, so it has to be set inside it.
    int result = VxlStatement(call, work, "PRAGMA defer_foreign_keys = ON").run();
    if (result == VXL_SUCCESS)
        result = check(call, work, tables, label, applied);
    if (result == VXL_SUCCESS && !applied)
        result = write(call, work, tables);
    if (result == VXL_SUCCESS && !applied)
        result = vxlWork_commit(call, work);
    // Ends the transaction when a step failed, the commit included, and also when the rows were
    // already as after and there is nothing to commit.
    if (result != VXL_SUCCESS || applied)
        vxlWork_rollback(work);
    return result;
}
