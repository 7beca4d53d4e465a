// vxlNotifyHub.cpp - registrations, matching commits against them, time
// groups and timeouts, and the delivery thread.
#include "vxlNotifyHub.h"

#include "vxlDatabase.h"
#include "vxlGrants.h"
#include "vxlNames.h"
#include "vxlNotifyDescriptors.h"
#include "vxlNotifyQuery.h"
#include "vxlNotifyRemote.h"
#include "vxlQueueStore.h"
#include "vxlRowid.h"
#include "vxlStmtLastRow.h"
#include "vxlWork.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Something that happened in a database, in the order it happened.
struct Event {
    enum class Kind { commit, enqueue, instance } kind = Kind::commit;
    // Compared by address with each registration's database in match(), and used as the key of the
    // runner connections.
    VxlDatabase *database = nullptr;
    std::vector<uint8_t> xid;
    std::vector<VxlChangedTable> tables;   // commit
    std::set<uint64_t> changedQueries;     // commit: registered queries whose result changed
    std::string queue;                     // enqueue
    std::vector<std::string> consumers;
    uint32_t instanceEvent = 0;            // instance
};

// A notification ready for its callback; a final one is delivered although
// its registration ended (its deregistration, or the one a purge-on-
// notification registration ends with).
struct Job {
    VxlRegistrationRef registration;
    VxlNote note;
    bool final = false;
};

// A file database the delivery thread polls for other processes' commits:
// for registrations (which read its change log) or waiting dequeues.
struct Watched {
    // Set by vxlNotifyHub_add, so the entry shares ownership of the database. An entry made by a
    // VxlDequeueWatch alone leaves it empty.
    std::shared_ptr<VxlDatabase> database;
    // The two counts are the reasons to poll. unwatch() erases the entry when both reach zero.
    int registrations = 0;
    int dequeues = 0;
    // How far the change log has been read. The first registration sets it, so commits made before
    // that are not reported.
    int64_t lastSeq = 0;
    int64_t dataVersion = -1;
};

// Commits, enqueues and instance changes enter as events. The delivery thread turns each event
// into notes in match(), queueNote() holds a note in a time group or makes it a job, and deliver()
// runs the job's callback. Where both mutexes are needed, runnerLock_ is taken before lock, and
// new code must keep that order or risk a deadlock.
class Hub {
public:
    // Guards the lists below and the changing state of each registration, such as registered,
    // group, tables and queries. It is not recursive and is released around callbacks and query
    // runs, so state read before such a gap must be checked again after it.
    std::mutex lock;
    std::condition_variable wake; // work for the thread
    std::condition_variable idle; // a callback returned
    std::vector<VxlRegistrationRef> registrations;
    std::deque<Event> events;
    std::deque<Job> jobs;
    bool started = false;
    bool exiting = false;
    // Kept in step with the registrations list by vxlNotifyHub_add and end(). It is atomic so that
    // vxlNotifyHub_watching can read it without the lock.
    std::atomic<int> changeRegistrations{0};
    std::atomic<int> anyRegistrations{0}; // read without the lock by post()
    std::atomic<uint64_t> ids{0};
    std::atomic<uint64_t> transactions{0};
    std::map<VxlDatabase *, Watched> watched;

    int start(VXLError *error);
    void checkQueries(Event &event);
    void unwatch(VxlDatabase *database, bool registration);
    void end(const VxlRegistrationRef &registration);
    void queueNote(const VxlRegistrationRef &registration, VxlNote note, bool final,
                   Clock::time_point now);

private:
    void run();
    void deliver(std::unique_lock<std::mutex> &held);
    void match(const Event &event);
    void matchCommit(const Event &event, const VxlRegistrationRef &registration, VxlNote &note);
    void expire(Clock::time_point now);
    std::optional<Clock::time_point> nextTimer() const;
    void pollOthers();
    VxlWork *runner(VxlDatabase &database);

    // Connections that run registered queries again, under runnerLock_.
    std::mutex runnerLock_;
    // Keyed by database address and filled by runner() on first use. Committing threads and the
    // delivery thread share these connections, hence the separate lock.
    std::map<VxlDatabase *, std::unique_ptr<VxlWork>> runners_;
    VXLEnv *env_ = nullptr;
    VXLError *error_ = nullptr;
};

// Never destroyed: the delivery thread may outlive every static object.
Hub &hub()
{
    static Hub *instance = new Hub;
    return *instance;
}

// Once the process exits nothing more is delivered.
struct ExitStop {
    ~ExitStop()
    {
        // The hub is still valid here because it is never destroyed. Setting the flag makes run()
        // return at its next round, and waking idle frees a vxlNotifyHub_remove that waits for a
        // callback which may not return any more.
        Hub &h = hub();
        std::lock_guard guard(h.lock);
        h.exiting = true;
        h.wake.notify_all();
        h.idle.notify_all();
    }
} exitStop;

// The id of a committed transaction: this process and a count of its commits.
std::vector<uint8_t> nextXid()
{
    uint64_t number = hub().transactions.fetch_add(1) + 1;
    uint32_t process = static_cast<uint32_t>(getpid());
    // 12 bytes in the machine's byte order: 4 of the process id, then 8 of the count. The first id
    // carries the count 1, since fetch_add returns the value before the addition. pollOthers()
    // draws from the same count for commits of other processes.
    std::vector<uint8_t> xid(sizeof process + sizeof number);
    std::memcpy(xid.data(), &process, sizeof process);
    std::memcpy(xid.data() + sizeof process, &number, sizeof number);
    return xid;
}

bool isChange(const VxlRegistration &registration)
{
    // Any other namespace is handled as a queue subscription throughout this code.
    return registration.nameSpace == VXL_SUBSCR_NAMESPACE_DBCHANGE;
}

// The table notes of a commit that a registration may be told of: tables
// it registered, readable with the rights they were read with, with the
// operations it reports.
std::vector<VxlTableNote> tableNotes(const VxlRegistration &registration,
                                     const std::vector<VxlChangedTable> &changed,
                                     const std::map<std::string, std::string> &tables,
                                     const VxlGrants *grants)
{
    std::vector<VxlTableNote> notes;
    // Zero here means that no particular operation was asked for, and then every operation is
    // reported. VXL_OPCODE_ALLROWS is masked out because it describes the extent of a change and
    // not an operation.
    uint32_t reported = registration.operations & ~VXL_OPCODE_ALLROWS;
    for (const VxlChangedTable &table : changed) {
        auto found = tables.find(table.name);
        if (found == tables.end())
            continue;
        std::string owner, name;
        // Rights are checked at each notification, not just at registration, so a revoked select
        // right silences the table. Without loaded grants nothing is reported.
        if (!grants || !vxlNames_split(table.name, owner, name) ||
            !vxlNames_allows(*grants, found->second, owner, name, VxlNameUse::select))
            continue;
        // With a filter, only the operations in both sets remain. A table with inserts and
        // deletes, told to a registration that reports deletes, yields a note for the deletes
        // alone, and a table with inserts alone yields none.
        uint32_t operations = reported ? table.operations & reported : table.operations;
        if (!operations)
            continue;
        VxlTableNote note;
        note.name = table.name;
        note.operations = operations;
        // Rows are listed only if the commit recorded them one by one and the registration asked
        // for row ids. Otherwise the note speaks of the whole table.
        note.allRows = table.allRows || !registration.rowids;
        if (!note.allRows) {
            uint32_t objectId = vxlStmtLastRow_objectId(table.name);
            for (const auto &[rowid, operation] : table.rows) {
                // The table's operations were filtered above, but its rows can still mix
                // operations, so each row is tested too.
                if (reported && !(operation & reported))
                    continue;
                char text[VXL_ROWID_TEXT_LENGTH];
                vxlRowid_format(objectId, rowid, text);
                // The length is passed explicitly, so the text needs no terminating zero.
                note.rows.push_back({std::string(text, VXL_ROWID_TEXT_LENGTH), operation});
            }
        }
        notes.push_back(std::move(note));
    }
    return notes;
}

// Whether the registration's user may still dequeue from its queue.
bool mayDequeue(const VxlRegistration &registration)
{
    std::shared_ptr<const VxlGrants> grants = registration.database->grants().loaded();
    std::string owner, name;
    // Missing grants or a queue name that does not split into owner and name count as no right, so
    // the message is not announced.
    return grants && vxlNames_split(registration.queue, owner, name) &&
           vxlNames_allows(*grants, registration.user, owner, name, VxlNameUse::remove);
}

// Adds the tables of one note to those gathered so far, matched by name. It moves entries out of
// `from`, which must not be read for its tables afterwards.
void mergeTables(std::vector<VxlTableNote> &into, std::vector<VxlTableNote> &from)
{
    for (VxlTableNote &table : from) {
        auto same = std::find_if(into.begin(), into.end(),
                                 [&](const VxlTableNote &t) { return t.name == table.name; });
        if (same == into.end()) {
            into.push_back(std::move(table));
            continue;
        }
        same->operations |= table.operations;
        // The row limit holds for the merged table as well. With 600 rows gathered and 500 more
        // the sum of 1100 passes 1000, so the rows are dropped and allRows is set; 600 and 400
        // still fit. Once set, allRows stays set for the rest of the group.
        same->allRows = same->allRows || table.allRows ||
                        same->rows.size() + table.rows.size() > VXL_NOTIFY_ROW_LIMIT;
        if (same->allRows)
            same->rows.clear();
        else
            same->rows.insert(same->rows.end(), table.rows.begin(), table.rows.end());
    }
}

// All notes of a time group in one: their tables and queries merged, the
// last transaction's id.
VxlNote summary(std::vector<VxlNote> &group)
{
    VxlNote out;
    for (VxlNote &note : group) {
        mergeTables(out.tables, note.tables);
        for (VxlQueryNote &query : note.queries) {
            auto same = std::find_if(out.queries.begin(), out.queries.end(),
                                     [&](const VxlQueryNote &q) { return q.id == query.id; });
            if (same == out.queries.end())
                out.queries.push_back(std::move(query));
            else
                mergeTables(same->tables, query.tables);
        }
    }
    // The group must not be empty. The loop above moved tables and queries out of the last note
    // but left the fields read here untouched.
    VxlNote &last = group.back();
    out.event = last.event;
    out.database = std::move(last.database);
    out.xid = std::move(last.xid);
    out.queue = std::move(last.queue);
    out.consumer = std::move(last.consumer);
    return out;
}

} // namespace

// Called with the lock held, which makes the test of `started` reliable. The new thread blocks on
// that lock in run() until the caller lets go, so it sees the caller's finished changes.
int Hub::start(VXLError *error)
{
    if (started)
        return VXL_SUCCESS;
    try {
        std::thread(&Hub::run, this).detach();
    } catch (const std::system_error &) {
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    }
    // Set after the thread exists, so a failed start is tried again by the next caller.
    started = true;
    return VXL_SUCCESS;
}

// Under the lock: the registration ends and leaves the lists.
void Hub::end(const VxlRegistrationRef &registration)
{
    // From here deliver() drops this registration's pending jobs that are not final, and match()
    // queues no more notes for it.
    registration->registered = false;
    registration->group.clear();
    registration->groupEnds.reset();
    auto at = std::find(registrations.begin(), registrations.end(), registration);
    // A registration can be ended twice, for example by its timeout and then by the caller. The
    // second time it is not in the list, so the counts are not lowered again.
    if (at != registrations.end()) {
        registrations.erase(at);
        anyRegistrations.fetch_sub(1);
        if (isChange(*registration))
            changeRegistrations.fetch_sub(1);
        if (!registration->database->inMemory())
            unwatch(registration->database.get(), true);
    }
}

// Under the lock: one reason less to poll a database.
void Hub::unwatch(VxlDatabase *database, bool registration)
{
    auto found = watched.find(database);
    if (found == watched.end())
        return;
    Watched &w = found->second;
    (registration ? w.registrations : w.dequeues)--;
    // The change log serves registrations alone, so it stops with the last of them even while
    // dequeues keep the database polled.
    if (registration && w.registrations == 0)
        vxlNotifyRemote_stop(*database);
    if (w.registrations == 0 && w.dequeues == 0)
        watched.erase(found);
}

// Under the lock: a note for a registration, into its time group or on to
// its callback. A purge-on-notification registration ends with it.
void Hub::queueNote(const VxlRegistrationRef &registration, VxlNote note, bool final,
                    Clock::time_point now)
{
    // A repeat count of 0 means the grouping is used up, and notes then go out singly.
    if (!final && registration->groupingClass == VXL_SUBSCR_GROUPING_CLASS_TIME &&
        registration->groupingRepeat != 0) {
        registration->group.push_back(std::move(note));
        // The first note opens the window and later ones do not extend it. With 60 seconds, notes
        // at 0, 20 and 50 all go out at 60. No wake-up is needed, because match() runs on the
        // delivery thread, which looks at the timers again before a long sleep.
        if (!registration->groupEnds)
            registration->groupEnds = now + std::chrono::seconds(registration->groupingSeconds);
        return;
    }
    if (!final && (registration->qos & VXL_SUBSCR_QOS_PURGE_ON_NTFN)) {
        // The registration ends before its callback runs, so no second note can slip in. The job
        // must then be final, or deliver() would discard it as belonging to an ended registration.
        end(registration);
        final = true;
    }
    jobs.push_back({registration, std::move(note), final});
    wake.notify_all();
}

// Under the lock: closes the time groups and ends the registrations whose
// time has come.
void Hub::expire(Clock::time_point now)
{
    // A copy, because end() erases from `registrations` while this loop runs and the references
    // must stay valid.
    std::vector<VxlRegistrationRef> all = registrations;
    for (const VxlRegistrationRef &registration : all) {
        if (registration->groupEnds && *registration->groupEnds <= now) {
            std::vector<VxlNote> group = std::move(registration->group);
            registration->group.clear();
            registration->groupEnds.reset();
            // A positive count falls by one with each closed group: with 2, two groups are
            // delivered and later notes go out singly. A negative count is left alone, so grouping
            // goes on without limit.
            if (registration->groupingRepeat > 0)
                registration->groupingRepeat--;
            if (!group.empty()) {
                VxlNote note = registration->groupingType == VXL_SUBSCR_GROUPING_TYPE_LAST
                                   ? std::move(group.back())
                                   : summary(group);
                bool purge = registration->qos & VXL_SUBSCR_QOS_PURGE_ON_NTFN;
                if (purge)
                    end(registration);
                jobs.push_back({registration, std::move(note), purge});
            }
        }
        // Checked after the group, so a group that closes in the same round is queued ahead of the
        // deregistration note. If the purge above already ended the registration, no such note
        // follows. A group whose window is still open is discarded by end().
        if (registration->registered && registration->deadline && *registration->deadline <= now) {
            end(registration);
            VxlNote note;
            note.event = VXL_EVENT_DEREG;
            note.database = registration->databaseName;
            note.queueFlags = 1;
            note.queue = registration->queue;
            note.consumer = registration->consumer;
            jobs.push_back({registration, std::move(note), true});
        }
    }
}

// The earliest group end or timeout over the registrations, or nothing when none is set. Called
// under the lock.
std::optional<Clock::time_point> Hub::nextTimer() const
{
    std::optional<Clock::time_point> next;
    for (const VxlRegistrationRef &registration : registrations)
        for (const auto &at : {registration->groupEnds, registration->deadline})
            if (at && (!next || *at < *next))
                next = at;
    return next;
}

// Each round does one piece of work and starts over, in a fixed order: exit, callbacks, events,
// timers, polling, sleep. Since the state is examined anew after every wake-up, spurious ones do
// no harm.
void Hub::run()
{
    std::unique_lock held(lock);
    for (;;) {
        if (exiting)
            return;
        if (!jobs.empty()) {
            deliver(held);
            continue;
        }
        if (!events.empty()) {
            Event event = std::move(events.front());
            events.pop_front();
            // match() takes the lock itself, and committing threads can post further events
            // meanwhile. The event was moved out of the queue first, so it does not depend on the
            // queue any more.
            held.unlock();
            match(event);
            held.lock();
            continue;
        }
        expire(Clock::now());
        if (!jobs.empty())
            continue;
        std::optional<Clock::time_point> next = nextTimer();
        if (!watched.empty()) {
            held.unlock();
            pollOthers();
            held.lock();
            // The lock was free during the poll, so a wake-up may have come while nobody was
            // waiting. Without this test the thread would sleep on work that is already queued.
            if (!jobs.empty() || !events.empty())
                continue;
            // The sleep lasts at most one poll interval while a database is watched. This also
            // bounds the delay of a timer that was set during the poll, after `next` was computed.
            Clock::time_point poll = Clock::now() + std::chrono::milliseconds(VXL_NOTIFY_POLL_MS);
            if (!next || poll < *next)
                next = poll;
        }
        if (next)
            wake.wait_until(held, *next);
        else
            wake.wait(held);
    }
}

// Runs the first job's callback, without the lock.
void Hub::deliver(std::unique_lock<std::mutex> &held)
{
    Job job = std::move(jobs.front());
    jobs.pop_front();
    VxlRegistration &registration = *job.registration;
    // The registration may have ended after the job was queued. Final jobs pass, since their
    // registration has ended by design.
    if (!job.final && !registration.registered)
        return;
    // Set before the lock is released, so vxlNotifyHub_remove either drops the job from the queue
    // or sees the callback running. The thread id lets it recognise a call made from inside the
    // callback.
    registration.running = 1;
    registration.runner = std::this_thread::get_id();
    held.unlock();
    // Without a descriptor the callback is skipped and this notification is lost, but the running
    // state is still reset below.
    if (VxlHandle *descriptor = vxlNotifyDescriptor_build(registration, job.note)) {
        registration.callback(registration.context, registration.handle, nullptr, 0, descriptor, 0);
        vxlNotifyDescriptor_free(descriptor);
    }
    held.lock();
    registration.running = 0;
    registration.runner = std::thread::id();
    idle.notify_all();
}

// The connection to a database that runs registered queries again (under
// runnerLock_); none when it cannot be opened.
VxlWork *Hub::runner(VxlDatabase &database)
{
    // An opened connection is reused for later runs. A failed open is not stored, so the next call
    // tries again.
    auto found = runners_.find(&database);
    if (found != runners_.end())
        return found->second.get();
    if (!env_ && (VXLEnvNlsCreate(&env_, VXL_MODE_THREADED, nullptr, nullptr, nullptr, nullptr,
                                  0, nullptr, 0, 0) != VXL_SUCCESS ||
                  VXLHandleAlloc(env_, reinterpret_cast<void **>(&error_), VXL_HTYPE_ERROR, 0,
                                 nullptr) != VXL_SUCCESS))
        return nullptr;
    auto work = std::make_unique<VxlWork>();
    if (vxlNotifyQuery_open(error_, database, *work) != VXL_SUCCESS)
        return nullptr;
    return runners_.emplace(&database, std::move(work)).first->second.get();
}

// On the committing thread, while its writer lock still keeps every other
// commit out: the registered queries that read a changed table run again
// on the state this commit left, and those whose digest differs (or that
// cannot run) are marked changed.
void Hub::checkQueries(Event &event)
{
    // Copies, so the queries can run without the hub's lock. A query enters once, however many of
    // its tables changed.
    std::vector<std::pair<VxlRegistrationRef, VxlRegisteredQuery>> candidates;
    {
        std::lock_guard guard(lock);
        for (const VxlRegistrationRef &registration : registrations) {
            if (registration->database.get() != event.database ||
                !(registration->cqQos & VXL_SUBSCR_CQ_QOS_QUERY))
                continue;
            for (const VxlRegisteredQuery &query : registration->queries)
                for (const VxlChangedTable &table : event.tables)
                    if (query.tables.count(table.name)) {
                        candidates.emplace_back(registration, query);
                        break;
                    }
        }
    }
    if (candidates.empty())
        return;
    std::lock_guard running(runnerLock_);
    for (auto &[registration, query] : candidates) {
        std::string digest;
        VxlWork *work = runner(*event.database);
        bool ran = work && vxlNotifyQuery_run(error_, *work, query.sql, registration->user,
                                              digest, nullptr) == VXL_SUCCESS;
        if (ran && digest == query.digest)
            continue;
        // A query that cannot run counts as changed, because its result is unknown. Its stored
        // digest stays as it was, so the next successful run is compared with the last result that
        // was known.
        event.changedQueries.insert(query.id);
        if (!ran)
            continue;
        // `query` is a copy, so the new digest must go into the registration itself. Otherwise the
        // next commit would compare with the old result and report the same change again.
        std::lock_guard guard(lock);
        for (VxlRegisteredQuery &kept : registration->queries)
            if (kept.id == query.id)
                kept.digest = digest;
    }
}

// Looks at each polled database once: a commit of another connection wakes
// the process's waiting dequeues, and the change log's rows of other
// processes become events of their own.
void Hub::pollOthers()
{
    // A snapshot, so no hub lock is held while the databases are read. The positions advance in
    // the copies and are written back below.
    std::vector<std::pair<VxlDatabase *, Watched>> all;
    {
        std::lock_guard guard(lock);
        all.assign(watched.begin(), watched.end());
    }
    for (auto &[database, w] : all) {
        std::vector<VxlRemoteCommit> commits;
        {
            std::lock_guard running(runnerLock_);
            VxlWork *work = runner(*database);
            if (!work || !vxlNotifyRemote_changed(error_, *work, w.dataVersion))
                continue;
            if (w.registrations)
                vxlNotifyRemote_read(error_, *work, w.lastSeq, commits);
        }
        {
            std::lock_guard guard(lock);
            // The entry may have been removed or made anew during the read. Taking the larger
            // position keeps a newer start: if this poll read up to 40 and a new registration
            // began at 42, it stays 42.
            auto found = watched.find(database);
            if (found != watched.end()) {
                found->second.dataVersion = w.dataVersion;
                found->second.lastSeq = std::max(found->second.lastSeq, w.lastSeq);
            }
        }
        VxlQueueSignal &signal = database->queueSignal();
        {
            std::lock_guard guard(signal.lock);
            // Raised under the signal's lock, so a waiter that compares the generation before it
            // sleeps cannot miss the change.
            signal.generation++;
        }
        signal.raised.notify_all();
        for (VxlRemoteCommit &commit : commits) {
            if (!commit.tables.empty()) {
                Event event;
                event.database = database;
                event.xid = nextXid();
                event.tables = std::move(commit.tables);
                // match() reads changedQueries, so the queries must be run again first. These
                // events skip the queue and are matched here, on the delivery thread.
                checkQueries(event);
                match(event);
            }
            for (auto &[queue, consumers] : commit.messages) {
                Event event;
                event.kind = Event::Kind::enqueue;
                event.database = database;
                event.queue = std::move(queue);
                event.consumers = std::move(consumers);
                match(event);
            }
        }
    }
}

void Hub::matchCommit(const Event &event, const VxlRegistrationRef &registration, VxlNote &note)
{
    std::shared_ptr<const VxlGrants> grants = registration->database->grants().loaded();
    std::map<std::string, std::string> tables;
    std::vector<VxlRegisteredQuery> queries;
    {
        // Other threads may add tables and queries to the registration, so both are copied under
        // the lock. If the registration has ended, the note stays empty and match() drops it.
        std::lock_guard guard(lock);
        if (!registration->registered)
            return;
        tables = registration->tables;
        queries = registration->queries;
    }
    if (!(registration->cqQos & VXL_SUBSCR_CQ_QOS_QUERY)) {
        note.tables = tableNotes(*registration, event.tables, tables, grants.get());
        note.event = VXL_EVENT_OBJCHANGE;
        return;
    }
    note.event = VXL_EVENT_QUERYCHANGE;
    // A changed result is not enough: at least one table of the query must also pass the operation
    // filter and the rights check, or the query is left out of the note.
    for (const VxlRegisteredQuery &query : queries) {
        if (!event.changedQueries.count(query.id))
            continue;
        std::vector<VxlTableNote> changed =
            tableNotes(*registration, event.tables, query.tables, grants.get());
        if (!changed.empty())
            note.queries.push_back({query.id, std::move(changed)});
    }
}

void Hub::match(const Event &event)
{
    std::vector<VxlRegistrationRef> candidates;
    {
        std::lock_guard guard(lock);
        for (const VxlRegistrationRef &registration : registrations)
            if (registration->database.get() == event.database)
                candidates.push_back(registration);
    }
    for (const VxlRegistrationRef &registration : candidates) {
        VxlNote note;
        note.database = registration->databaseName;
        note.xid = event.xid;
        bool any = false;
        switch (event.kind) {
        case Event::Kind::commit:
            // This `continue` goes on with the next registration, not with the switch.
            if (!isChange(*registration))
                continue;
            matchCommit(event, registration, note);
            any = !note.tables.empty() || !note.queries.empty();
            break;
        case Event::Kind::enqueue:
            if (isChange(*registration) || registration->queue != event.queue)
                continue;
            // An empty consumer hears of every message on the queue, a named one of those
            // addressed to it. The right to dequeue is looked up last, when the rest already fits.
            any = (registration->consumer.empty() ||
                   std::find(event.consumers.begin(), event.consumers.end(),
                             registration->consumer) != event.consumers.end()) &&
                  mayDequeue(*registration);
            note.queue = registration->queue;
            note.consumer = registration->consumer;
            break;
        case Event::Kind::instance:
            any = isChange(*registration);
            note.event = event.instanceEvent;
            break;
        }
        if (!any)
            continue;
        std::lock_guard guard(lock);
        // Matching ran without the lock, so the registration may have ended since the candidates
        // were collected.
        if (registration->registered)
            queueNote(registration, std::move(note), false, Clock::now());
    }
}

int vxlNotifyHub_add(VXLError *error, const VxlRegistrationRef &registration)
{
    Hub &h = hub();
    VxlDatabase &database = *registration->database;
    // Commits of other processes count from now on.
    int64_t lastSeq = 0;
    // A database in memory has no commits of other processes, so it is not polled. The connection
    // is opened before the hub's lock is taken, so opening it does not hold up commits or
    // delivery.
    if (!database.inMemory()) {
        VxlWork work;
        if (vxlWork_open(error, database, work, VxlConnectionUse::library) != VXL_SUCCESS)
            return VXL_ERROR;
        vxlNotifyRemote_start(error, database, work, lastSeq);
    }
    std::lock_guard guard(h.lock);
    if (h.start(error) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!database.inMemory()) {
        Watched &w = h.watched[&database];
        // Only the first registration sets the position. Later ones keep it, because moving it
        // forward would skip commits that earlier registrations have yet to hear of.
        if (w.registrations++ == 0)
            w.lastSeq = lastSeq;
        w.database = registration->database;
    }
    registration->registered = true;
    h.registrations.push_back(registration);
    h.anyRegistrations.fetch_add(1);
    if (isChange(*registration))
        h.changeRegistrations.fetch_add(1);
    h.wake.notify_all(); // its timeout is a timer now
    return VXL_SUCCESS;
}

void vxlNotifyHub_remove(const VxlRegistrationRef &registration, bool wait)
{
    Hub &h = hub();
    std::unique_lock held(h.lock);
    h.end(registration);
    // Final jobs are dropped here as well, which deliver() would not do by itself.
    std::erase_if(h.jobs, [&](const Job &job) { return job.registration == registration; });
    // A callback that removes its own registration must not wait, since it would wait for its own
    // return.
    if (wait && registration->running && registration->runner != std::this_thread::get_id())
        h.idle.wait(held, [&] { return !registration->running || h.exiting; });
}

bool vxlNotifyHub_registered(const VxlRegistration &registration)
{
    Hub &h = hub();
    std::lock_guard guard(h.lock);
    return registration.registered;
}

void vxlNotifyHub_addTables(const VxlRegistrationRef &registration,
                            const std::vector<std::pair<std::string, std::string>> &tables)
{
    Hub &h = hub();
    std::lock_guard guard(h.lock);
    for (const auto &[table, reader] : tables) {
        // The first reader of a table stays, except that the registration's own user replaces a
        // view's owner. If B's view brought the table in and user A then reads it directly, A's
        // rights decide from then on.
        auto [at, added] = registration->tables.try_emplace(table, reader);
        if (!added && reader == registration->user)
            at->second = reader;
    }
}

void vxlNotifyHub_addQuery(const VxlRegistrationRef &registration, VxlRegisteredQuery query)
{
    Hub &h = hub();
    std::lock_guard guard(h.lock);
    registration->queries.push_back(std::move(query));
}

bool vxlNotifyHub_watching()
{
    // Relaxed order is enough for a yes or no that guards no other data. A commit that runs
    // alongside the first registration may see either answer.
    return hub().changeRegistrations.load(std::memory_order_relaxed) > 0;
}

namespace {

void post(Event event)
{
    Hub &h = hub();
    // Without registrations the event is dropped here, not kept for one that comes later.
    if (h.anyRegistrations.load() == 0) // most processes: no lock taken
        return;
    std::lock_guard guard(h.lock);
    h.events.push_back(std::move(event));
    h.wake.notify_all();
}

} // namespace

void vxlNotifyHub_committed(VxlDatabase &database, std::vector<VxlChangedTable> tables)
{
    Event event;
    event.kind = Event::Kind::commit;
    event.database = &database;
    event.xid = nextXid();
    event.tables = std::move(tables);
    // Must come before post(): the queries have to see the state of this very commit, and after
    // post() the event belongs to the delivery thread. The committing thread therefore bears the
    // cost of running them.
    hub().checkQueries(event);
    post(std::move(event));
}

void vxlNotifyHub_enqueued(VxlDatabase &database, const std::string &queue,
                           const std::vector<std::string> &consumers)
{
    Event event;
    event.kind = Event::Kind::enqueue;
    event.database = &database;
    event.queue = queue;
    event.consumers = consumers;
    post(std::move(event));
}

void vxlNotifyHub_instance(VxlDatabase &database, uint32_t event)
{
    Event posted;
    posted.kind = Event::Kind::instance;
    posted.database = &database;
    posted.instanceEvent = event;
    post(std::move(posted));
}

VxlDequeueWatch::VxlDequeueWatch(VxlDatabase &database) : database_(database)
{
    if (database.inMemory())
        return;
    Hub &h = hub();
    std::lock_guard guard(h.lock);
    // If the thread cannot start, the object simply does not watch, and watching_ stays false so
    // the destructor does not lower a count that was never raised.
    if (h.start(nullptr) != VXL_SUCCESS)
        return;
    h.watched[&database].dequeues++;
    watching_ = true;
    // The thread may be asleep without a time limit. Waking it makes it notice the new entry and
    // begin to poll.
    h.wake.notify_all();
}

VxlDequeueWatch::~VxlDequeueWatch()
{
    if (!watching_)
        return;
    Hub &h = hub();
    std::lock_guard guard(h.lock);
    h.unwatch(&database_, false);
}

uint64_t vxlNotifyHub_nextId()
{
    // The first id is 1, so 0 is not handed out.
    return hub().ids.fetch_add(1) + 1;
}
