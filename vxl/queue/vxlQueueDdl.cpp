// vxlQueueDdl.cpp - the statements that manage queues:
//   CREATE QUEUE name PAYLOAD RAW | JSON | type
//       [MULTIPLE CONSUMERS] [EXCEPTION QUEUE qname] [MAX RETRIES n]
//   ALTER QUEUE name ADD SUBSCRIBER 'consumer' | REMOVE SUBSCRIBER 'consumer'
//   DROP QUEUE name
// Names resolve like tables' (a queue lives in its owner's schema); each
// statement is DDL and commits. A queue made without an exception queue
// gets one of its own, AQ$_name_E, which goes with it.
#include "vxlQueue.h"

#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDbErrors.h"
#include "vxlDdlWords.h"
#include "vxlEngine.h"
#include "vxlNames.h"
#include "vxlQueueErrors.h"
#include "vxlQueuePayload.h"
#include "vxlQueueStore.h"
#include "vxlSessionCore.h"
#include "vxlStmtDdl.h"
#include "vxlWork.h"

namespace {

enum class Verb { create, alter, drop };

// The parsed statement. Which fields count depends on the verb: DROP uses just the name, and the
// CREATE and ALTER groups keep their defaults otherwise.
struct Statement {
    Verb verb = Verb::create;
    std::string schema, name;
    // CREATE
    std::string payload, payloadSchema; // RAW, JSON, or a type's name
    bool multiple = false;
    // False makes create() add an exception queue of its own; the two names below are then empty.
    bool hasException = false;
    std::string exceptionSchema, exceptionName;
    // The limit when MAX RETRIES is not given.
    int64_t maxRetries = 5;
    // ALTER
    bool add = false;
    std::string consumer;
};

int syntax(VxlCall &call, VxlDdlWords &words)
{
    // Quotes what the parser has not consumed yet, so the message points at the place where it
    // stopped.
    return vxlError_set(call.error(), VXL_ERR_QUEUE_SYNTAX,
                        ("near \"" + words.rest() + "\"").c_str());
}

int parse(VxlCall &call, const std::string &sql, Statement &s)
{
    VxlDdlWords words(sql);
    if (words.keyword("CREATE"))
        s.verb = Verb::create;
    else if (words.keyword("ALTER"))
        s.verb = Verb::alter;
    else if (words.keyword("DROP"))
        s.verb = Verb::drop;
    if (!words.keyword("QUEUE") || !words.name(s.schema, s.name))
        return syntax(call, words);
    if (s.verb == Verb::alter) {
        if (words.keyword("ADD"))
            s.add = true;
        else if (!words.keyword("REMOVE"))
            return syntax(call, words);
        // An empty consumer name is a syntax error, so it cannot reach the subscriber table from
        // here.
        if (!words.keyword("SUBSCRIBER") || !words.text(s.consumer) || s.consumer.empty())
            return syntax(call, words);
    } else if (s.verb == Verb::create) {
        if (!words.keyword("PAYLOAD") || !words.name(s.payloadSchema, s.payload))
            return syntax(call, words);
        // The optional clauses may come in any order but once each. In "MAX RETRIES 3 MAX RETRIES
        // 4" the second MAX finds its flag set, matches no branch and is a syntax error.
        bool multiple = false, exception = false, retries = false;
        while (!words.end()) {
            if (!multiple && words.keyword("MULTIPLE")) {
                if (!words.keyword("CONSUMERS"))
                    return syntax(call, words);
                multiple = s.multiple = true;
            } else if (!exception && words.keyword("EXCEPTION")) {
                if (!words.keyword("QUEUE") || !words.name(s.exceptionSchema, s.exceptionName))
                    return syntax(call, words);
                exception = s.hasException = true;
            } else if (!retries && words.keyword("MAX")) {
                if (!words.keyword("RETRIES") || !words.number(s.maxRetries))
                    return syntax(call, words);
                retries = true;
            } else {
                return syntax(call, words);
            }
        }
    }
    // DROP has nothing after the name and comes straight here; words left over after any of the
    // three statements are refused.
    return words.end() ? VXL_SUCCESS : syntax(call, words);
}

// True when an engine object or a queue has the name.
int nameUsed(VxlCall &call, VxlWork &work, const std::string &engineName, bool &used)
{
    // Queues share one set of names with the engine's tables, indexes and views, so both places
    // are searched.
    VxlStatement object(call, work,
                        "SELECT 1 FROM main.sqlite_master WHERE name = ?1 UNION ALL "
                        "SELECT 1 FROM \"VXL$QUEUE\" WHERE NAME = ?1");
    object.bind(1, engineName);
    // No row can mean a free name or a failed query. The status tells them apart, so callers must
    // check the result before they trust used.
    used = object.row();
    return object.status();
}

int insertDefinition(VxlCall &call, VxlWork &work, const VxlQueueDefinition &d)
{
    bool used = false;
    if (nameUsed(call, work, d.name, used) != VXL_SUCCESS)
        return VXL_ERROR;
    if (used)
        return vxlError_set(call.error(), VXL_ERR_NAME_IN_USE, d.name.c_str());
    VxlStatement insert(call, work,
                        "INSERT INTO \"VXL$QUEUE\" (NAME, PAYLOAD, MULTIPLE, EXCEPTION_QUEUE,"
                        " MAX_RETRIES) VALUES (?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, d.name).bind(2, d.payload).bind(3, int64_t(d.multipleConsumers));
    // A queue without an exception queue stores NULL. countAttempts in vxlQueueAttempts.cpp reads
    // that as having nowhere to move messages, and leaves them in the queue.
    if (d.exceptionQueue.empty())
        insert.bindNull(4);
    else
        insert.bind(4, d.exceptionQueue);
    insert.bind(5, d.maxRetries);
    return insert.run();
}

std::string defaultExceptionQueue(const std::string &engineName)
{
    // The exception queue stays in the same schema: ORDERS gets AQ$_ORDERS_E. drop() works the
    // name out again to recognise a queue made by create(), so a change of the pattern would leave
    // the exception queues of existing databases behind.
    std::string schema, name;
    vxlNames_split(engineName, schema, name);
    return vxlNames_engineName(schema, "AQ$_" + name + "_E");
}

int create(VxlCall &call, VxlWork &work, const Statement &s)
{
    // The payload is resolved before the exception queue is looked at, since that queue has to
    // carry the same one.
    VxlQueueDefinition d;
    if (vxlQueueStore_resolveParts(call, s.schema, s.name, int(VxlNameUse::create), d.name) !=
            VXL_SUCCESS ||
        vxlQueuePayload_resolve(call, s.payloadSchema, s.payload, d.payload) != VXL_SUCCESS)
        return VXL_ERROR;
    d.multipleConsumers = s.multiple;
    d.maxRetries = s.maxRetries;
    // A named exception queue must exist already and hold the same payload, because messages that
    // run out of retries are moved into it. Its name is resolved for inserting, not for creating.
    if (s.hasException) {
        VxlQueueDefinition target;
        bool found = false;
        if (vxlQueueStore_resolveParts(call, s.exceptionSchema, s.exceptionName,
                                       int(VxlNameUse::insert), d.exceptionQueue) != VXL_SUCCESS ||
            vxlQueueStore_load(call, work, d.exceptionQueue, target, found) != VXL_SUCCESS)
            return VXL_ERROR;
        if (!found)
            return vxlError_set(call.error(), VXL_ERR_NO_QUEUE, d.exceptionQueue.c_str());
        if (target.payload != d.payload)
            return vxlError_set(call.error(), VXL_ERR_PAYLOAD_MISMATCH, d.exceptionQueue.c_str());
    } else {
        // The queue's own exception queue takes over the payload but has no exception queue
        // itself, which ends the chain. It is written first, so if the main queue's name turns out
        // to be in use, one row has already been inserted.
        VxlQueueDefinition own;
        own.name = d.exceptionQueue = defaultExceptionQueue(d.name);
        own.payload = d.payload;
        if (insertDefinition(call, work, own) != VXL_SUCCESS)
            return VXL_ERROR;
    }
    return insertDefinition(call, work, d);
}

int alter(VxlCall &call, VxlWork &work, const Statement &s, const VxlQueueDefinition &d)
{
    // Subscribers exist only for queues made with MULTIPLE CONSUMERS, so both ADD and REMOVE are
    // refused for others.
    if (!d.multipleConsumers)
        return vxlError_set(call.error(), VXL_ERR_SINGLE_CONSUMER, d.name.c_str());
    // Looked up beforehand because a DELETE that matches no row still succeeds, and removing an
    // unknown consumer would go unreported.
    VxlStatement known(call, work,
                       "SELECT 1 FROM \"VXL$QUEUE$SUBSCRIBER\" WHERE QUEUE = ?1 AND CONSUMER = ?2");
    known.bind(1, d.name).bind(2, s.consumer);
    bool subscribed = known.row();
    if (known.status() != VXL_SUCCESS)
        return VXL_ERROR;
    if (s.add && subscribed)
        return vxlError_set(call.error(), VXL_ERR_ALREADY_SUBSCRIBER, s.consumer.c_str(),
                            d.name.c_str());
    if (!s.add && !subscribed)
        return vxlError_set(call.error(), VXL_ERR_NOT_SUBSCRIBER, s.consumer.c_str(),
                            d.name.c_str());
    // A subscriber that leaves takes its copies of the messages with it.
    VxlStatement change(call, work,
                        s.add ? "INSERT INTO \"VXL$QUEUE$SUBSCRIBER\" (QUEUE, CONSUMER) VALUES (?1, ?2)"
                              : "DELETE FROM \"VXL$QUEUE$SUBSCRIBER\" WHERE QUEUE = ?1 AND CONSUMER = ?2");
    change.bind(1, d.name).bind(2, s.consumer);
    // ADD ends here: the new subscriber gets no copies of messages already in the queue.
    if (change.run() != VXL_SUCCESS || s.add)
        return change.status();
    // Messages are stored as one row per consumer, so the other subscribers keep theirs.
    VxlStatement copies(call, work,
                        "DELETE FROM \"VXL$QUEUE$MESSAGE\" WHERE QUEUE = ?1 AND CONSUMER = ?2");
    copies.bind(1, d.name).bind(2, s.consumer);
    return copies.run();
}

// Removes one queue with its subscribers and messages.
int removeQueue(VxlCall &call, VxlWork &work, const std::string &engineName)
{
    // The three statements are run by the same code, so each must take the queue's name as its one
    // parameter ?1.
    for (const char *sql : {"DELETE FROM \"VXL$QUEUE$MESSAGE\" WHERE QUEUE = ?1",
                            "DELETE FROM \"VXL$QUEUE$SUBSCRIBER\" WHERE QUEUE = ?1",
                            "DELETE FROM \"VXL$QUEUE\" WHERE NAME = ?1"}) {
        VxlStatement remove(call, work, sql);
        remove.bind(1, engineName);
        if (remove.run() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    work.dropped.push_back(engineName); // its grants go once that commits
    return VXL_SUCCESS;
}

int drop(VxlCall &call, VxlWork &work, const VxlQueueDefinition &d)
{
    // Another queue may not lose its exception queue.
    VxlStatement user(call, work,
                      "SELECT NAME FROM \"VXL$QUEUE\" WHERE EXCEPTION_QUEUE = ?1 AND NAME <> ?1");
    // The check also covers dropping an exception queue directly: DROP QUEUE on AQ$_ORDERS_E is
    // refused while ORDERS still names it, and the error tells which queue does.
    user.bind(1, d.name);
    if (user.row())
        return vxlError_set(call.error(), VXL_ERR_QUEUE_IN_USE, d.name.c_str(), user.text(0));
    if (user.status() != VXL_SUCCESS || removeQueue(call, work, d.name) != VXL_SUCCESS)
        return VXL_ERROR;
    // Decided by name alone: ORDERS with AQ$_ORDERS_E goes on to remove that queue, while an
    // exception queue of another name stays, and a queue without one is finished here.
    if (d.exceptionQueue != defaultExceptionQueue(d.name))
        return VXL_SUCCESS;
    return removeQueue(call, work, d.exceptionQueue);
}

int run(VxlCall &call, VxlWork &work, const Statement &s)
{
    // Comes first because everything below reads or writes the queue tables, which a database may
    // not have yet.
    if (vxlQueueStore_ensureTables(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    // CREATE branches off before the lookup, as its queue is not supposed to exist; ALTER and DROP
    // need the stored definition.
    if (s.verb == Verb::create)
        return create(call, work, s);
    VxlQueueDefinition d;
    bool found = false;
    VxlNameUse use = s.verb == Verb::drop ? VxlNameUse::drop : VxlNameUse::alter;
    // The order matters: resolving fills in d.name, which the load then searches for.
    if (vxlQueueStore_resolveParts(call, s.schema, s.name, int(use), d.name) != VXL_SUCCESS ||
        vxlQueueStore_load(call, work, d.name, d, found) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!found)
        return vxlError_set(call.error(), VXL_ERR_NO_QUEUE, d.name.c_str());
    return s.verb == Verb::drop ? drop(call, work, d) : alter(call, work, s, d);
}

} // namespace

bool vxlQueue_isStatement(const std::string &sql)
{
    VxlDdlWords words(sql);
    // Looks at two words only, so an incomplete CREATE QUEUE is claimed here too and gets its
    // syntax error from parse().
    return (words.keyword("CREATE") || words.keyword("ALTER") || words.keyword("DROP")) &&
           words.keyword("QUEUE");
}

int vxlQueue_runStatement(VxlCall &call, const std::string &sql)
{
    // The session's scope first: it loads the grants the engine's
    // authorizer checks the statements below against.
    Statement s;
    VxlNameScope scope;
    // Parsing comes first, so a statement with a syntax error returns before vxlStmtDdl_before is
    // called.
    if (parse(call, sql, s) != VXL_SUCCESS || vxlNames_sessionScope(call, scope) != VXL_SUCCESS ||
        vxlStmtDdl_before(call) != VXL_SUCCESS)
        return VXL_ERROR;
    // run() finishes before vxlStmtDdl_after is entered, and its result is handed over on failure
    // as well as on success. The functions above neither commit nor roll back themselves.
    return vxlStmtDdl_after(call, run(call, call.session().ownWork(), s));
}
