// vxlSequence.cpp - sequence DDL, and NEXTVAL and CURRVAL from the
// process-wide records of the sequences.
#include "vxlSequence.h"

#include "vxlCall.h"
#include "vxlDatabase.h"
#include "vxlEngine.h"
#include "vxlSessionCore.h"
#include "vxlTranslate.h"
#include "vxlWork.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#define VXL_ERR_NO_SEQUENCE        2289, "sequence %s does not exist"
#define VXL_ERR_SEQUENCE_USED      955, "name %s is already used by an existing object"
#define VXL_ERR_CURRVAL_UNDEFINED  8002, "sequence %s.CURRVAL is not yet defined in this session"
#define VXL_ERR_SEQUENCE_EXHAUSTED 8004, "sequence %s.NEXTVAL exceeds %s and cannot be instantiated"
#define VXL_ERR_INCREMENT_ZERO     4002, "INCREMENT must be a nonzero integer"
#define VXL_ERR_MIN_NOT_BELOW_MAX  4004, "MINVALUE must be less than MAXVALUE"
#define VXL_ERR_START_BELOW_MIN    4006, "START WITH cannot be less than MINVALUE"
#define VXL_ERR_START_ABOVE_MAX    4008, "START WITH cannot be more than MAXVALUE"
#define VXL_ERR_ALTER_START        2283, "cannot alter starting sequence number"

namespace {

struct Definition {
    int64_t next = 1;
    int64_t increment = 1;
    int64_t minimum = 1;
    int64_t maximum = std::numeric_limits<int64_t>::max();
    bool cycle = false;
    int64_t cache = 20;
    bool exhausted = false; // the next value is beyond what 64 bits hold (a null row value)
};

// The row's next value: none when it is beyond what 64 bits hold.
using RowValue = std::optional<int64_t>;

// Values a process reserved for itself: `left` values from `next` on, by
// the increment the sequence had then.
struct Block {
    int64_t next;
    uint64_t left;
    int64_t increment;
};

// What the process knows of a sequence: its definition and the blocks
// it may still give values from. `rowEnd` is the next value it wrote to
// the row with its last reservation; in a database of this process alone
// (in memory) nothing is reserved in the row and `shared` is false.
struct Record {
    Definition definition;
    std::deque<Block> blocks;
    bool shared = true;
    RowValue rowEnd;
};

using SequenceKey = std::pair<const VxlDatabase *, std::string>;

// The row values a write transaction must leave behind when it ends: a
// reservation made in it (the row stood at `before`), or values given in
// it, which an identity column's trigger may have written back to the row
// as `stale`; `end` is the reservation's next value.
struct Pending {
    bool reservedHere = false;
    RowValue before;
    RowValue stale;
    RowValue end;
};

// The sequences in use, each session's current values, and the row
// values of the write transactions open.
struct Registry {
    std::mutex lock;
    std::map<SequenceKey, Record> sequences;
    std::map<std::tuple<const VxlDatabase *, uint64_t, std::string>, int64_t> current;
    std::map<std::pair<const VxlWork *, std::string>, Pending> pending;
};

Registry &registry()
{
    static Registry *instance = new Registry; // outlives every session
    return *instance;
}

const char *const COLUMNS = "NEXT_VALUE, INCREMENT_BY, MIN_VALUE, MAX_VALUE, CYCLE_FLAG, CACHE_SIZE";

// Reads a sequence's row; false when it has none.
bool load(VxlCall &call, VxlWork &work, const std::string &name, Definition &out)
{
    VxlStatement row(call, work, std::string("SELECT ") + COLUMNS + " FROM \"VXL$SEQUENCE\" WHERE NAME = ?1");
    row.bind(1, name);
    if (!row.row())
        return false;
    out.exhausted = row.type(0) == SQLITE_NULL;
    out.next = out.exhausted ? 0 : row.integer(0);
    out.increment = row.integer(1);
    out.minimum = row.integer(2);
    out.maximum = row.integer(3);
    out.cycle = row.integer(4) != 0;
    out.cache = row.integer(5);
    return true;
}

RowValue rowValue(const Definition &d)
{
    return d.exhausted ? RowValue() : RowValue(d.next);
}

VxlStatement &bindValue(VxlStatement &statement, int index, const RowValue &value)
{
    return value ? statement.bind(index, *value) : statement.bindNull(index);
}

int store(VxlCall &call, VxlWork &work, const std::string &name, const Definition &d, bool insert)
{
    VxlStatement statement(call, work,
                           insert ? std::string("INSERT INTO \"VXL$SEQUENCE\" (NAME, ") + COLUMNS +
                                        ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
                                  : "UPDATE \"VXL$SEQUENCE\" SET NEXT_VALUE = ?2, INCREMENT_BY = ?3, "
                                    "MIN_VALUE = ?4, MAX_VALUE = ?5, CYCLE_FLAG = ?6, CACHE_SIZE = ?7 "
                                    "WHERE NAME = ?1");
    statement.bind(1, name);
    bindValue(statement, 2, rowValue(d)).bind(3, d.increment).bind(4, d.minimum);
    statement.bind(5, d.maximum).bind(6, int64_t{d.cycle}).bind(7, d.cache);
    return statement.run();
}

// Moves the row's next value from `from` to `to`, where it still stands
// at `from` (or at `alsoFrom`): the statement runs on the work's write
// transaction, or without a call in its own once a rollback ended that.
int moveRow(VxlWork &work, VxlCall *call, const std::string &name, const RowValue &to,
            const RowValue &from, const RowValue &alsoFrom = RowValue())
{
    const char *sql = "UPDATE \"VXL$SEQUENCE\" SET NEXT_VALUE = ?2 WHERE NAME = ?1 "
                      "AND (NEXT_VALUE IS ?3 OR NEXT_VALUE IS ?4)";
    VxlStatement update = call ? VxlStatement(*call, work, sql) : VxlStatement(work, nullptr, nullptr, sql);
    update.bind(1, name);
    bindValue(update, 2, to);
    bindValue(update, 3, from);
    bindValue(update, 4, alsoFrom ? alsoFrom : from);
    return update.run();
}

// The options of CREATE or ALTER SEQUENCE applied to a definition.
int apply(VXLError *error, const std::map<std::string, std::string> &options, Definition &d,
          bool create)
{
    auto given = [&](const char *option) { return options.find(option) != options.end(); };
    auto number = [&](const char *option, int64_t absent) {
        auto found = options.find(option);
        return found == options.end() || found->second.empty()
                   ? absent
                   : std::strtoll(found->second.c_str(), nullptr, 10);
    };
    if (!create && given("START"))
        return vxlError_set(error, VXL_ERR_ALTER_START);
    int64_t before = d.increment;
    d.increment = number("INCREMENT", d.increment);
    if (!create) // the next value follows the last one given by the new increment
        d.next += d.increment - before;
    if (d.increment == 0)
        return vxlError_set(error, VXL_ERR_INCREMENT_ZERO);
    bool up = d.increment > 0;
    if (given("MINVALUE") || create)
        d.minimum = number("MINVALUE", up ? 1 : std::numeric_limits<int64_t>::min());
    if (given("MAXVALUE") || create)
        d.maximum = number("MAXVALUE", up ? std::numeric_limits<int64_t>::max() : -1);
    if (given("CYCLE"))
        d.cycle = options.at("CYCLE") == "1";
    if (given("CACHE"))
        d.cache = number("CACHE", 0);
    if (d.minimum >= d.maximum)
        return vxlError_set(error, VXL_ERR_MIN_NOT_BELOW_MAX);
    if (create)
        d.next = number("START", up ? d.minimum : d.maximum);
    if (create && d.next < d.minimum)
        return vxlError_set(error, VXL_ERR_START_BELOW_MIN);
    if (create && d.next > d.maximum)
        return vxlError_set(error, VXL_ERR_START_ABOVE_MAX);
    return VXL_SUCCESS;
}

// Forgets the record of a sequence, which is then read again from its row,
// and what the work's transaction would have written back to its row.
void forget(const VxlWork &work, const std::string &name)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    r.sequences.erase({work.database, name});
    r.pending.erase({&work, name});
}

int ddl(VxlCall &call, VxlWork &work, const VxlTranslation &t)
{
    using Ddl = VxlTranslation::SequenceDdl;
    Definition d;
    bool exists = load(call, work, t.sequence, d);
    if (t.sequenceDdl == Ddl::create) {
        if (exists)
            return vxlError_set(call.error(), VXL_ERR_SEQUENCE_USED, t.sequence.c_str());
        if (apply(call.error(), t.sequenceOptions, d, true) != VXL_SUCCESS)
            return VXL_ERROR;
        forget(work, t.sequence);
        return store(call, work, t.sequence, d, true);
    }
    if (!exists)
        return vxlError_set(call.error(), VXL_ERR_NO_SEQUENCE, t.sequence.c_str());
    if (t.sequenceDdl == Ddl::drop) {
        VxlStatement drop(call, work, "DELETE FROM \"VXL$SEQUENCE\" WHERE NAME = ?1");
        drop.bind(1, t.sequence);
        if (drop.run() != VXL_SUCCESS)
            return VXL_ERROR;
        forget(work, t.sequence);
        work.dropped.push_back(t.sequence); // its grants go once that commits
        return VXL_SUCCESS;
    }
    // ALTER: from the next value the process would give, unless another
    // process reserved values after the process's last reservation (the
    // writer of the DDL keeps others from reserving meanwhile).
    {
        Registry &r = registry();
        std::lock_guard guard(r.lock);
        auto known = r.sequences.find({work.database, t.sequence});
        const Record *record = known == r.sequences.end() ? nullptr : &known->second;
        if (record && !record->blocks.empty() && (!record->shared || record->rowEnd == rowValue(d))) {
            d.next = record->blocks.front().next;
            d.exhausted = false;
        } else if (record && !record->shared) { // the row did not move: the record did
            d.next = record->definition.next;
            d.exhausted = record->definition.exhausted;
        }
    }
    if (apply(call.error(), t.sequenceOptions, d, false) != VXL_SUCCESS ||
        store(call, work, t.sequence, d, false) != VXL_SUCCESS)
        return VXL_ERROR;
    forget(work, t.sequence);
    return VXL_SUCCESS;
}

void raise(sqlite3_context *context, int32_t code, const char *format, const std::string &name,
           const char *limit = nullptr)
{
    VxlErrorRecord record;
    if (limit)
        vxlError_record(record, code, format, name.c_str(), limit);
    else
        vxlError_record(record, code, format, name.c_str());
    sqlite3_result_error(context, record.message, static_cast<int>(record.length));
}

// The values of a sequence's next block from its definition `d` (the
// row as read): from the row's next value on (the first limit when it
// cycles past the last), as many as the cache holds but none beyond the
// limit; the row's next value then follows the block. A process alone on
// its database takes every value up to the limit at once. False when the
// sequence is past its limit and does not cycle.
bool nextBlock(Definition &d, bool shared, Block &block)
{
    bool up = d.increment > 0;
    int64_t value = d.next;
    bool beyond = d.exhausted || (up ? value > d.maximum : value < d.minimum);
    if (beyond && !d.cycle)
        return false;
    if (beyond)
        value = up ? d.minimum : d.maximum;
    __int128 step = d.increment;
    __int128 room = up ? (__int128{d.maximum} - value) / step : (__int128{value} - d.minimum) / -step;
    __int128 count = room + 1;
    if (shared && count > std::max<int64_t>(d.cache, 1))
        count = std::max<int64_t>(d.cache, 1);
    if (count > std::numeric_limits<uint64_t>::max()) // every value of 64 bits
        count = std::numeric_limits<uint64_t>::max();
    __int128 after = __int128{value} + count * step;
    block = {value, static_cast<uint64_t>(count), d.increment};
    d.exhausted = after > std::numeric_limits<int64_t>::max() || after < std::numeric_limits<int64_t>::min();
    d.next = d.exhausted ? 0 : static_cast<int64_t>(after);
    return true;
}

const char *limitOf(const Definition &d)
{
    return d.increment > 0 ? "MAXVALUE" : "MINVALUE";
}

// Reserves the next block of a sequence for the process: moves its row's
// next value past it in a write transaction, the work's own while it
// holds the writer lock, else a short one on a connection of the
// library's own, which waits for the writer lock with the call. `d` is the
// definition read with it; `before` the row's next value before.
int reserve(VxlCall &call, VxlWork &work, const std::string &name, Definition &d, Block &block,
            RowValue &before)
{
    bool shared = !work.database->inMemory();
    std::unique_ptr<VxlWork> own;
    VxlWork *on = &work;
    if (shared && !work.writer) {
        own = std::make_unique<VxlWork>();
        if (vxlWork_open(call.error(), *work.database, *own, VxlConnectionUse::library) != VXL_SUCCESS ||
            vxlWork_beginWrite(call, *own) != VXL_SUCCESS)
            return VXL_ERROR;
        on = own.get();
    }
    if (!load(call, *on, name, d))
        return vxlError_set(call.error(), VXL_ERR_NO_SEQUENCE, name.c_str());
    before = rowValue(d);
    if (!nextBlock(d, shared, block))
        return vxlError_set(call.error(), VXL_ERR_SEQUENCE_EXHAUSTED, name.c_str(), limitOf(d));
    if (shared && moveRow(*on, &call, name, rowValue(d), before) != VXL_SUCCESS)
        return VXL_ERROR;
    return own ? vxlWork_commit(call, *own) : VXL_SUCCESS;
}

void nextValue(sqlite3_context *context, int, sqlite3_value **args)
{
    auto *work = static_cast<VxlWork *>(sqlite3_user_data(context));
    const unsigned char *text = sqlite3_value_text(args[0]);
    std::string name(text ? reinterpret_cast<const char *>(text) : "");
    if (!work) { // a connection of the library's own, which takes no values
        raise(context, VXL_ERR_NO_SEQUENCE, name);
        return;
    }
    Registry &r = registry();
    SequenceKey key(work->database, name);
    for (;;) {
        {
            std::lock_guard guard(r.lock);
            auto found = r.sequences.find(key);
            if (found != r.sequences.end() && !found->second.shared && found->second.blocks.empty()) {
                // Alone on the database: the record knows where the row stands.
                Block block{};
                if (!nextBlock(found->second.definition, false, block)) {
                    raise(context, VXL_ERR_SEQUENCE_EXHAUSTED, name, limitOf(found->second.definition));
                    return;
                }
                found->second.blocks.push_back(block);
            }
            if (found != r.sequences.end() && !found->second.blocks.empty()) {
                Record &record = found->second;
                Block &block = record.blocks.front();
                int64_t value = block.next;
                if (--block.left == 0)
                    record.blocks.pop_front();
                else
                    block.next += block.increment;
                if (work->writer && record.shared) {
                    // An identity column's trigger writes the value after
                    // this one to the row, which the commit moves on again.
                    Pending &pending = r.pending[{work, name}];
                    work->sequencesPending = true;
                    int64_t after = 0;
                    pending.stale = __builtin_add_overflow(value, record.definition.increment, &after)
                                        ? RowValue()
                                        : RowValue(after);
                    pending.end = record.rowEnd;
                }
                if (work->session)
                    r.current[{work->database, work->session->id(), name}] = value;
                sqlite3_result_int64(context, value);
                return;
            }
        }
        // No value left: the next block, reserved without the registry's
        // lock (the writer lock may be waited for).
        Definition d;
        Block block{};
        RowValue before;
        if (!work->call) {
            raise(context, VXL_ERR_NO_SEQUENCE, name);
            return;
        }
        if (reserve(*work->call, *work, name, d, block, before) != VXL_SUCCESS) {
            if (const VXLError *error = work->call->error())
                sqlite3_result_error(context, error->errors.message, static_cast<int>(error->errors.length));
            else
                raise(context, VXL_ERR_NO_SEQUENCE, name);
            return;
        }
        std::lock_guard guard(r.lock);
        Record &record = r.sequences[key];
        record.definition = d;
        record.shared = !work->database->inMemory();
        record.rowEnd = rowValue(d);
        record.blocks.push_back(block);
        if (record.shared && work->writer) {
            Pending &pending = r.pending[{work, name}];
            work->sequencesPending = true;
            if (!pending.reservedHere)
                pending.before = before;
            pending.reservedHere = true;
            pending.end = record.rowEnd;
        }
    }
}

void currentValue(sqlite3_context *context, int, sqlite3_value **args)
{
    auto *work = static_cast<VxlWork *>(sqlite3_user_data(context));
    const unsigned char *text = sqlite3_value_text(args[0]);
    std::string name(text ? reinterpret_cast<const char *>(text) : "");
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    auto found = work && work->session ? r.current.find({work->database, work->session->id(), name})
                                       : r.current.end();
    if (found == r.current.end()) {
        raise(context, VXL_ERR_CURRVAL_UNDEFINED, name);
        return;
    }
    sqlite3_result_int64(context, found->second);
}

} // namespace

void vxlSequence_forgetOwned(const VxlDatabase &database, const std::string &owner)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    for (auto at = r.sequences.lower_bound({&database, owner + "."});
         at != r.sequences.end() && at->first.first == &database &&
         at->first.second.compare(0, owner.size() + 1, owner + ".") == 0;) {
        if (at->first.second.find('.', owner.size() + 1) == std::string::npos)
            at = r.sequences.erase(at);
        else
            ++at;
    }
}

int vxlSequence_after(VxlCall &call, VxlWork &work, const VxlTranslation &translation)
{
    if (translation.sequenceDdl != VxlTranslation::SequenceDdl::none)
        return ddl(call, work, translation);
    return VXL_SUCCESS;
}

namespace {

// The row values the work's transaction leaves behind, `taken` out of the
// registry (which then holds none of the work's).
std::vector<std::pair<std::string, Pending>> pendingOf(VxlWork &work, bool taken)
{
    std::vector<std::pair<std::string, Pending>> rows;
    if (!work.sequencesPending)
        return rows;
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    for (auto at = r.pending.lower_bound({&work, std::string()}); at != r.pending.end() && at->first.first == &work;) {
        rows.emplace_back(at->first.second, at->second);
        at = taken ? r.pending.erase(at) : std::next(at);
    }
    work.sequencesPending = !taken;
    return rows;
}

} // namespace

int vxlSequence_beforeCommit(VxlCall &call, VxlWork &work)
{
    if (!vxlWork_changed(work))
        return VXL_SUCCESS;
    for (const auto &[name, row] : pendingOf(work, false))
        if (moveRow(work, &call, name, row.end, row.reservedHere ? row.before : row.stale, row.stale) !=
            VXL_SUCCESS)
            return VXL_ERROR;
    return VXL_SUCCESS;
}

void vxlSequence_rolledBack(VxlWork &work)
{
    // The reservations the rollback took back are made again, on their own.
    for (const auto &[name, row] : pendingOf(work, true))
        if (row.reservedHere)
            moveRow(work, nullptr, name, row.end, row.before);
}

void vxlSequence_committed(VxlWork &work)
{
    pendingOf(work, true);
}

void vxlSequence_databaseClosed(const VxlDatabase &database)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    for (auto at = r.sequences.lower_bound({&database, std::string()});
         at != r.sequences.end() && at->first.first == &database;)
        at = r.sequences.erase(at);
    for (auto at = r.current.lower_bound({&database, 0, std::string()});
         at != r.current.end() && std::get<0>(at->first) == &database;)
        at = r.current.erase(at);
}

void vxlSequence_sessionEnded(const VxlDatabase &database, uint64_t session)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    for (auto at = r.current.lower_bound({&database, session, std::string()});
         at != r.current.end() && std::get<0>(at->first) == &database &&
         std::get<1>(at->first) == session;)
        at = r.current.erase(at);
}

int vxlSequence_registerOn(sqlite3 *db, VxlWork *work)
{
    // Not deterministic: each call gives another value.
    int status = sqlite3_create_function(db, "vxl_nextval", 1, SQLITE_UTF8, work, nextValue,
                                         nullptr, nullptr);
    if (status == SQLITE_OK)
        status = sqlite3_create_function(db, "vxl_currval", 1, SQLITE_UTF8, work, currentValue,
                                         nullptr, nullptr);
    return status;
}

int vxlSequence_register(VXLError *error, VxlWork &work)
{
    if (vxlSequence_registerOn(work.db, &work) != SQLITE_OK)
        return vxlEngine_error(error, work.db);
    return VXL_SUCCESS;
}
