// queue.cpp - messages through a queue with 1 KB raw payloads: enqueue and
// commit, dequeue and commit, one message at a time and in arrays of 100
// (messages/s), beside the engine's own insert and delete of the same rows
// on a database set up as the library's in-memory ones are.
#include "benchSupport.h"

#include <sqlite3.h>
#include <unistd.h>

namespace {

// The larger batch size. Totals must be multiples of it, as the enqueue loops advance by whole
// batches: 1000 messages make 10 commits.
constexpr uint32_t arraySize = 100;

void check(zelContext *context, int status, const char *what)
{
    if (status < 0)
        bench_fail(what, bench_lastError(context));
}

// Accepts the results of a successful step, SQLITE_DONE and SQLITE_ROW, besides the SQLITE_OK of
// the other calls.
void checkEngine(sqlite3 *db, int status, const char *what)
{
    if (status != SQLITE_OK && status != SQLITE_DONE && status != SQLITE_ROW)
        bench_fail(what, sqlite3_errmsg(db));
}

struct Rates {
    double enqueue, dequeue;
};

// `total` messages enqueued and then dequeued `batch` at a time, each batch
// committed.
Rates driverQueue(zelContext *context, zelConn *conn, zelQueue *queue,
        uint32_t total, uint32_t batch)
{
    std::string payload(1024, 'q');
    // One set of messages is built before the clock starts and enqueued again in every round, so
    // creating them and copying in the payload stay out of the rate.
    std::vector<zelMsgProps *> messages(batch);
    for (zelMsgProps *&props : messages) {
        check(context, zelConn_newMsgProps(conn, &props), "message");
        check(context, zelMsgProps_setPayloadBytes(props, payload.data(),
                (uint32_t) payload.size()), "payload");
    }
    Rates rates;
    double start = bench_now();
    for (uint32_t done = 0; done < total; done += batch) {
        // A batch of one goes through the single-message call, so that path is measured too;
        // dequeuing uses the array call for both sizes.
        check(context, batch == 1 ? zelQueue_enqOne(queue, messages[0]) :
                zelQueue_enqMany(queue, batch, messages.data()), "enqueue");
        check(context, zelConn_commit(conn), "commit");
    }
    rates.enqueue = total / (bench_now() - start);
    for (zelMsgProps *props : messages)
        zelMsgProps_release(props);
    std::vector<zelMsgProps *> got(batch);
    start = bench_now();
    for (uint32_t done = 0; done < total;) {
        // Goes in as the most messages wanted and comes back as the number received, so it is set
        // again each round.
        uint32_t count = batch;
        check(context, zelQueue_deqMany(queue, &count, got.data()), "dequeue");
        // With the wait of 0 set in main, an empty queue returns at once with no messages. Without
        // this check `done` would stop growing and the loop would never end.
        if (count == 0)
            bench_fail("dequeue", "the queue ran dry");
        check(context, zelConn_commit(conn), "commit");
        for (uint32_t i = 0; i < count; i++)
            zelMsgProps_release(got[i]);
        // Advances by what arrived, not by `batch`: if 60 of 100 come, the other 40 are left to
        // later rounds.
        done += count;
    }
    rates.dequeue = total / (bench_now() - start);
    return rates;
}

// The same rows inserted and deleted by the engine alone.
Rates engineQueue(uint32_t total, uint32_t batch)
{
    std::string path = "/dev/shm/bench-queue-" + std::to_string(getpid()) + ".db";
    if (access("/dev/shm", W_OK) != 0)
        path = "/tmp/bench-queue-" + std::to_string(getpid()) + ".db";
    sqlite3 *db = nullptr;
    checkEngine(db, sqlite3_open(path.c_str(), &db), "open");
    // The index has the order of the select below, so finding the first message needs no sort. All
    // rows get priority 1, which leaves the ascending id to decide: oldest first.
    checkEngine(db, sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
            "CREATE TABLE m(id INTEGER PRIMARY KEY, priority INTEGER, payload BLOB);"
            "CREATE INDEX m_order ON m(priority DESC, id)", nullptr, nullptr, nullptr),
            "set up");
    std::string payload(1024, 'q');
    sqlite3_stmt *insert = nullptr, *first = nullptr, *remove = nullptr;
    checkEngine(db, sqlite3_prepare_v2(db, "INSERT INTO m(priority, payload) VALUES (1, ?1)",
            -1, &insert, nullptr), "prepare");
    checkEngine(db, sqlite3_prepare_v2(db, "SELECT id, payload FROM m ORDER BY priority DESC, "
            "id LIMIT 1", -1, &first, nullptr), "prepare");
    checkEngine(db, sqlite3_prepare_v2(db, "DELETE FROM m WHERE id = ?1", -1, &remove,
            nullptr), "prepare");
    Rates rates;
    double start = bench_now();
    for (uint32_t done = 0; done < total; done += batch) {
        // Takes the write lock at the start, so the whole batch shares one transaction and one
        // commit.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (uint32_t i = 0; i < batch; i++) {
            // SQLITE_STATIC makes the engine use the buffer without copying it, so `payload` must
            // stay unchanged until the insert has run.
            sqlite3_bind_blob(insert, 1, payload.data(), (int) payload.size(), SQLITE_STATIC);
            checkEngine(db, sqlite3_step(insert), "insert");
            sqlite3_reset(insert);
        }
        checkEngine(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    }
    rates.enqueue = total / (bench_now() - start);
    start = bench_now();
    for (uint32_t done = 0; done < total; done += batch) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (uint32_t i = 0; i < batch; i++) {
            if (sqlite3_step(first) != SQLITE_ROW)
                bench_fail("engine", "the table ran dry");
            // The id is read before the reset, which ends the row and its column values.
            sqlite3_bind_int64(remove, 1, sqlite3_column_int64(first, 0));
            sqlite3_reset(first);
            checkEngine(db, sqlite3_step(remove), "delete");
            sqlite3_reset(remove);
        }
        checkEngine(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    }
    rates.dequeue = total / (bench_now() - start);
    // Statements are finalized first, since sqlite3_close refuses to close a connection that still
    // has some.
    sqlite3_finalize(insert);
    sqlite3_finalize(first);
    sqlite3_finalize(remove);
    sqlite3_close(db);
    for (const char *suffix : {"", "-wal", "-shm"})
        unlink((path + suffix).c_str());
    return rates;
}

} // namespace

int main(int argc, char **argv)
{
    bool quick = bench_isQuick(argc, argv);
    uint32_t total = quick ? 1000 : 10000;
    zelContext *context = bench_createContext();
    {
        // The block ends the database object's life before the context is destroyed.
        benchDatabase database("benchqueue");
        zelConn *conn = bench_connect(context, database);
        zelStmt *stmt = nullptr;
        const std::string ddl = "create queue bq payload raw";
        check(context, zelConn_prepareStmt(conn, ddl.data(), (uint32_t) ddl.size(), &stmt),
                "prepare");
        check(context, zelStmt_execute(stmt, 0, nullptr), "create queue");
        zelStmt_release(stmt);
        zelQueue *queue = nullptr;
        // 2 is the byte length of the name, and the null payload type makes the payload raw bytes.
        check(context, zelConn_newQueue(conn, "bq", 2, nullptr, &queue), "queue");
        // The options belong to the queue and come without a reference, so they are not released
        // here.
        zelDeqOptions *options = nullptr;
        check(context, zelQueue_getDeqOptions(queue, &options), "options");
        check(context, zelDeqOptions_setWait(options, 0), "wait");
        // Each round dequeues all it enqueued, so the second starts on an empty queue, while the
        // engine side builds a new database every time.
        for (uint32_t batch : {1u, arraySize}) {
            Rates driver = driverQueue(context, conn, queue, total, batch);
            Rates engine = engineQueue(total, batch);
            // Ratios here are driver over engine: 500 msg/s against the engine's 1000 prints 0.50.
            std::printf("queue 1 KB raw, %3u per commit: enqueue %8.0f msg/s (engine %8.0f,"
                    " ratio %.2f), dequeue %8.0f msg/s (engine %8.0f, ratio %.2f)\n", batch,
                    driver.enqueue, engine.enqueue, driver.enqueue / engine.enqueue,
                    driver.dequeue, engine.dequeue, driver.dequeue / engine.dequeue);
        }
        zelQueue_release(queue);
        bench_close(conn);
    }
    zelContext_destroy(context);
    return 0;
}
