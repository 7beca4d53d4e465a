// vxlSequence.cpp - sequence DDL, and NEXTVAL and CURRVAL from the
// process-wide records of the sequences.
#include "vxlSequence.h"

#include "vxlCall.h"
#include "vxlEngine.h"
#include "vxlSessionCore.h"
#include "vxlTranslate.h"
#include "vxlWork.h"

#include <sqlite3.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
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
    bool exhausted = false; // the next value is beyond what 64 bits hold
    // Values given, and how many of them the row has seen committed.
    uint64_t given = 0, saved = 0;
};

using SequenceKey = std::pair<const VxlDatabase *, std::string>;

// The sequences in use, and each session's current values.
struct Registry {
    std::mutex lock;
    std::map<SequenceKey, Definition> sequences;
    std::map<std::tuple<const VxlDatabase *, uint64_t, std::string>, int64_t> current;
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
    out.next = row.integer(0);
    out.increment = row.integer(1);
    out.minimum = row.integer(2);
    out.maximum = row.integer(3);
    out.cycle = row.integer(4) != 0;
    out.cache = row.integer(5);
    out.exhausted = false;
    return true;
}

int store(VxlCall &call, VxlWork &work, const std::string &name, const Definition &d, bool insert)
{
    VxlStatement statement(call, work,
                           insert ? std::string("INSERT INTO \"VXL$SEQUENCE\" (NAME, ") + COLUMNS +
                                        ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
                                  : "UPDATE \"VXL$SEQUENCE\" SET NEXT_VALUE = ?2, INCREMENT_BY = ?3, "
                                    "MIN_VALUE = ?4, MAX_VALUE = ?5, CYCLE_FLAG = ?6, CACHE_SIZE = ?7 "
                                    "WHERE NAME = ?1");
    statement.bind(1, name).bind(2, d.next).bind(3, d.increment).bind(4, d.minimum);
    statement.bind(5, d.maximum).bind(6, int64_t{d.cycle}).bind(7, d.cache);
    return statement.run();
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

// Forgets the record of a sequence, which is then read again from its row.
void forget(const VxlWork &work, const std::string &name)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    r.sequences.erase({work.database, name});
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
    // ALTER: from the next value the record would give.
    {
        Registry &r = registry();
        std::lock_guard guard(r.lock);
        auto known = r.sequences.find({work.database, t.sequence});
        if (known != r.sequences.end())
            d.next = known->second.next;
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
    std::lock_guard guard(r.lock);
    SequenceKey key(work->database, name);
    auto found = r.sequences.find(key);
    if (found == r.sequences.end()) {
        Definition d;
        if (!work->call || !load(*work->call, *work, name, d)) {
            raise(context, VXL_ERR_NO_SEQUENCE, name);
            return;
        }
        found = r.sequences.emplace(key, d).first;
    }
    Definition &d = found->second;
    int64_t value = d.next;
    bool beyond = d.exhausted || (d.increment > 0 ? value > d.maximum : value < d.minimum);
    if (beyond && !d.cycle) {
        raise(context, VXL_ERR_SEQUENCE_EXHAUSTED, name, d.increment > 0 ? "MAXVALUE" : "MINVALUE");
        return;
    }
    if (beyond)
        value = d.increment > 0 ? d.minimum : d.maximum;
    // The next value may lie beyond the limit: the one after the last.
    d.exhausted = __builtin_add_overflow(value, d.increment, &d.next);
    d.given++;
    if (work->session)
        r.current[{work->database, work->session->id(), name}] = value;
    sqlite3_result_int64(context, value);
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

int vxlSequence_beforeCommit(VxlCall &call, VxlWork &work, VxlSequenceFlush &written)
{
    written.rows.clear();
    if (!vxlWork_changed(work))
        return VXL_SUCCESS;
    {
        Registry &r = registry();
        std::lock_guard guard(r.lock);
        for (auto at = r.sequences.lower_bound({work.database, std::string()});
             at != r.sequences.end() && at->first.first == work.database; ++at)
            if (at->second.given != at->second.saved)
                written.rows.push_back({at->first.second, at->second.next, at->second.given});
    }
    for (const VxlSequenceFlush::Row &row : written.rows) {
        VxlStatement update(call, work, "UPDATE \"VXL$SEQUENCE\" SET NEXT_VALUE = ?2 WHERE NAME = ?1");
        update.bind(1, row.name).bind(2, row.next);
        if (update.run() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    return VXL_SUCCESS;
}

void vxlSequence_committed(const VxlWork &work, const VxlSequenceFlush &written)
{
    if (written.rows.empty())
        return;
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    for (const VxlSequenceFlush::Row &row : written.rows) {
        auto found = r.sequences.find({work.database, row.name});
        if (found != r.sequences.end() && found->second.saved < row.given)
            found->second.saved = row.given;
    }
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
