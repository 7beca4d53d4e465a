// stmtStressTest.cpp - eight threads, each on a connection of its own,
// preparing, binding, executing, fetching, changing, committing and rolling
// back in a loop, while another thread breaks calls of one of them: the
// broken call fails with the break, nothing else does, and every session
// keeps working and keeps exactly its own rows.
#include <chrono>
#include <mutex>
#include <thread>

#include "zelTestSupport.h"
#include "zelVar.h"

namespace {

constexpr int numWorkers = 8;
constexpr int numRounds = 40;
constexpr uint32_t rowsPerRound = 5;
constexpr uint32_t fetchArraySize = 2;  // several fetches per query
// the rounds in which the broken worker is broken
constexpr bool isBreakRound(int round) { return round % 4 == 1; }

// The first failure any thread met, and how many there were.
class StressFailures {
public:
    void add(int worker, int round, const std::string &what)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (count++ == 0)
            first = "worker " + std::to_string(worker) + ", round " +
                    std::to_string(round) + ": " + what;
    }
    int count = 0;
    std::string first;

private:
    std::mutex lock;
};

// How the broken worker and the breaker meet: the worker announces the
// call to be broken, the breaker breaks until the call has returned, and
// the worker goes on only once the breaker stopped, so that no break can
// reach a later call.
struct BreakHandshake {
    enum State { idle, calling, returned, done };
    std::atomic<int> state{idle};
};

// The values of row id of a worker: exact in binary, so that sums compare
// exactly.
double rowValue(uint32_t id) { return id * 0.25; }
std::string rowName(int worker, uint32_t id)
{
    char name[40];
    std::snprintf(name, sizeof name, "w%d row %u", worker, (unsigned) id);
    return name;
}

class ZelStmtStressTest : public ZelDatabaseTest {
protected:
    // One thread's connection, table and variables (made once, reused by
    // every statement, as callers do).
    struct Worker {
        int index = 0;
        const zelContext *context = nullptr;
        zelConn *conn = nullptr;
        std::string table;
        zelVar *ids = nullptr, *names = nullptr, *values = nullptr;
        zelData *idData = nullptr, *nameData = nullptr, *valueData = nullptr;
        zelVar *key = nullptr;     // one NUMBER bind
        zelData *keyData = nullptr;
        StressFailures *failures = nullptr;
        int round = 0;

        bool check(bool ok, const char *what)
        {
            if (!ok) {
                zelErrorInfo info = {};
                zelContext_getErrorInfo(context, &info);
                failures->add(index, round, std::string(what) + ": " +
                        std::string(info.message, info.messageLength));
            }
            return ok;
        }

        zelStmt *prepare(const std::string &sql)
        {
            zelStmt *stmt = nullptr;
            check(zelConn_prepareStmt(conn, sql.data(), (uint32_t) sql.size(),
                    &stmt) == 0, sql.c_str());
            return stmt;
        }

        // Runs a statement without binds.
        void run(const std::string &sql)
        {
            if (zelStmt *stmt = prepare(sql)) {
                check(zelStmt_execute(stmt, 0, nullptr) == 0, sql.c_str());
                zelStmt_release(stmt);
            }
        }

        void setKey(int64_t value)
        {
            keyData[0].isNull = 0;
            keyData[0].value.asInt64 = value;
        }
    };

    void SetUp() override
    {
        ZelDatabaseTest::SetUp();
        for (int i = 0; i < numWorkers; i++) {
            Worker &w = workers[i];
            w.index = i;
            w.context = context;
            w.failures = &failures;
            w.conn = connect();
            ASSERT_NE(w.conn, nullptr) << lastMessage();
            w.table = "stress" + std::to_string(i);
            ASSERT_EQ(newVar(w.conn, ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64,
                    rowsPerRound, 0, &w.ids, &w.idData), 0) << lastMessage();
            ASSERT_EQ(newVar(w.conn, ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES,
                    rowsPerRound, 40, &w.names, &w.nameData), 0);
            ASSERT_EQ(newVar(w.conn, ZEL_DB_TYPE_BINARY_DOUBLE,
                    ZEL_NATIVE_DOUBLE, rowsPerRound, 0, &w.values,
                    &w.valueData), 0);
            ASSERT_EQ(newVar(w.conn, ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 1,
                    0, &w.key, &w.keyData), 0);
            w.run("create table " + w.table + " (id number(9) primary key, "
                    "name varchar2(40) not null, val binary_double)");
            w.check(zelConn_commit(w.conn) == 0, "commit");
        }
        ASSERT_EQ(failures.count, 0) << failures.first;
    }

    void TearDown() override
    {
        for (zelVar *var : vars) {
            EXPECT_EQ(var->header.refCount, 1u) << "a statement kept a variable";
            EXPECT_EQ(zelVar_release(var), 0);
        }
        ZelDatabaseTest::TearDown();
    }

    int newVar(zelConn *conn, uint32_t dbType, uint32_t nativeType,
            uint32_t maxArraySize, uint32_t size, zelVar **var, zelData **data)
    {
        if (zelConn_newVar(conn, dbType, nativeType, maxArraySize, size, 0,
                nullptr, var, data) < 0)
            return -1;
        vars.push_back(*var);
        return 0;
    }

    // One round of a worker: its rows inserted as one array execute and
    // committed, read back through several fetches, one changed and
    // committed, a bad statement refused, an uncommitted row rolled back.
    static void runRound(Worker &w)
    {
        const uint32_t first = (uint32_t) w.round * rowsPerRound + 1;
        if (zelStmt *insert = w.prepare("insert into " + w.table +
                " (id, name, val) values (:id, :name, :val)")) {
            for (uint32_t i = 0; i < rowsPerRound; i++) {
                std::string name = rowName(w.index, first + i);
                w.idData[i].isNull = 0;
                w.idData[i].value.asInt64 = first + i;
                w.check(zelVar_setFromBytes(w.names, i, name.data(),
                        (uint32_t) name.size()) == 0, "set name");
                w.valueData[i].isNull = 0;
                w.valueData[i].value.asDouble = rowValue(first + i);
            }
            uint64_t count = 0;
            if (w.check(zelStmt_bindByName(insert, "id", 2, w.ids) == 0 &&
                    zelStmt_bindByName(insert, "name", 4, w.names) == 0 &&
                    zelStmt_bindByName(insert, "val", 3, w.values) == 0, "bind") &&
                    w.check(zelStmt_executeMany(insert, 0, rowsPerRound) == 0,
                            "insert") &&
                    w.check(zelStmt_getRowCount(insert, &count) == 0, "row count"))
                w.check(count == rowsPerRound, "rows inserted");
            zelStmt_release(insert);
        }
        w.check(zelConn_commit(w.conn) == 0, "commit");
        readBack(w, first);

        if (zelStmt *update = w.prepare("update " + w.table +
                " set val = val + 1 where id = :1")) {
            w.setKey(first);
            uint64_t count = 0;
            if (w.check(zelStmt_bindByPos(update, 1, w.key) == 0, "bind key") &&
                    w.check(zelStmt_execute(update, 0, nullptr) == 0, "update") &&
                    w.check(zelStmt_getRowCount(update, &count) == 0, "row count"))
                w.check(count == 1, "rows updated");
            zelStmt_release(update);
        }
        w.check(zelConn_commit(w.conn) == 0, "commit");

        // bad SQL fails clearly, at prepare or at execute
        zelStmt *bad = nullptr;
        const std::string badSql = "select id fro " + w.table;
        bool refused = zelConn_prepareStmt(w.conn, badSql.data(),
                (uint32_t) badSql.size(), &bad) < 0 ||
                zelStmt_execute(bad, 0, nullptr) < 0;
        zelErrorInfo info = {};
        zelContext_getErrorInfo(w.context, &info);
        if (w.check(refused, "bad SQL ran"))
            w.check(std::string(info.message, info.messageLength).rfind(
                    "ZKV-", 0) == 0, "bad SQL message");
        if (bad)
            zelStmt_release(bad);

        w.run("insert into " + w.table + " (id, name, val) values (-" +
                std::to_string(first) + ", 'gone', 0)");
        w.check(zelConn_rollback(w.conn) == 0, "rollback");
    }

    // The rows of the round, through fetch arrays of two.
    static void readBack(Worker &w, uint32_t first)
    {
        zelStmt *query = w.prepare("select id, name, val from " + w.table +
                " where id >= :1 order by id");
        if (!query)
            return;
        w.setKey(first);
        zelVar *columns[3] = {};
        zelData *data[3] = {};
        const uint32_t types[3][3] = {
            { ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 0 },
            { ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 40 },
            { ZEL_DB_TYPE_BINARY_DOUBLE, ZEL_NATIVE_DOUBLE, 0 } };
        bool ok = w.check(zelStmt_setFetchArraySize(query, fetchArraySize) == 0,
                "fetch array size") &&
                w.check(zelStmt_bindByPos(query, 1, w.key) == 0, "bind key") &&
                w.check(zelStmt_execute(query, 0, nullptr) == 0, "query");
        for (uint32_t i = 0; ok && i < 3; i++)
            ok = w.check(zelConn_newVar(w.conn, types[i][0], types[i][1],
                    fetchArraySize, types[i][2], 0, nullptr, &columns[i],
                    &data[i]) == 0 && zelStmt_define(query, i + 1,
                    columns[i]) == 0, "define");
        uint32_t seen = 0;
        for (int moreRows = 1; ok && moreRows;) {
            uint32_t index = 0, fetched = 0;
            ok = w.check(zelStmt_fetchRows(query, fetchArraySize, &index,
                    &fetched, &moreRows) == 0, "fetch");
            for (uint32_t row = index; ok && row < index + fetched; row++, seen++) {
                uint32_t id = first + seen;
                const zelBytes &name = data[1][row].value.asBytes;
                ok = w.check(data[0][row].value.asInt64 == id &&
                        std::string(name.ptr, name.length) ==
                                rowName(w.index, id) &&
                        data[2][row].value.asDouble == rowValue(id),
                        "fetched values");
            }
        }
        if (ok)
            w.check(seen == rowsPerRound, "rows fetched");
        for (zelVar *column : columns)
            if (column)
                zelVar_release(column);
        zelStmt_release(query);
    }

    // The call the breaker breaks: a statement that would sleep for ten
    // seconds fails at once with the break.
    static void brokenCall(Worker &w, BreakHandshake &handshake)
    {
        zelStmt *sleeper = w.prepare("select vxl_test('sleep 10000') from dual");
        handshake.state = BreakHandshake::calling;
        int status = sleeper ? zelStmt_execute(sleeper, 0, nullptr) : -1;
        zelErrorInfo info = {};
        zelContext_getErrorInfo(w.context, &info);
        handshake.state = BreakHandshake::returned;
        while (handshake.state != BreakHandshake::done)
            std::this_thread::yield();
        handshake.state = BreakHandshake::idle;
        w.check(status < 0 && info.code == 1013, "broken call");
        if (sleeper)
            zelStmt_release(sleeper);
        w.check(zelConn_ping(w.conn) == 0, "ping after the break");
    }

    // The rows a worker kept in the end: each round's, the first of each
    // changed once, none of the rolled back ones.
    void checkRowsKept(Worker &w)
    {
        zelStmt *total = w.prepare("select count(*), sum(val), min(id) from " +
                w.table);
        ASSERT_NE(total, nullptr) << failures.first;
        zelVar *columns[3];
        zelData *data[3];
        ASSERT_EQ(zelStmt_execute(total, 0, nullptr), 0) << lastMessage();
        for (uint32_t i = 0; i < 3; i++) {
            ASSERT_EQ(newVar(w.conn, ZEL_DB_TYPE_NUMBER, i == 1 ?
                    ZEL_NATIVE_DOUBLE : ZEL_NATIVE_INT64, 100, 0, &columns[i],
                    &data[i]), 0) << lastMessage();
            ASSERT_EQ(zelStmt_define(total, i + 1, columns[i]), 0)
                    << lastMessage();
        }
        uint32_t index = 0, fetched = 0;
        int moreRows = 0;
        ASSERT_EQ(zelStmt_fetchRows(total, 1, &index, &fetched, &moreRows), 0)
                << lastMessage();
        ASSERT_EQ(fetched, 1u);
        const uint32_t rows = numRounds * rowsPerRound;
        double sum = numRounds;  // each round added 1 to one row
        for (uint32_t id = 1; id <= rows; id++)
            sum += rowValue(id);
        EXPECT_EQ(data[0][index].value.asInt64, rows) << w.table;
        EXPECT_EQ(data[1][index].value.asDouble, sum) << w.table;
        EXPECT_EQ(data[2][index].value.asInt64, 1) << w.table;
        EXPECT_EQ(zelStmt_release(total), 0);
    }

    Worker workers[numWorkers];
    StressFailures failures;
    std::vector<zelVar *> vars;
};

TEST_F(ZelStmtStressTest, EightSessionsWhileOneIsBroken)
{
    BreakHandshake handshake;
    std::atomic<int> breaks{0};
    std::atomic<bool> brokenWorkerDone{false};
    std::thread breaker([&]() {
        zelConn *target = workers[0].conn;
        while (!brokenWorkerDone) {
            if (handshake.state != BreakHandshake::calling) {
                std::this_thread::yield();
                continue;
            }
            while (handshake.state == BreakHandshake::calling) {
                if (zelConn_breakExecution(target) < 0)
                    failures.add(-1, 0, "break");
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            breaks++;
            handshake.state = BreakHandshake::done;
        }
    });
    std::vector<std::thread> threads;
    for (Worker &worker : workers) {
        threads.emplace_back([&handshake, &brokenWorkerDone, &w = worker]() {
            for (w.round = 0; w.round < numRounds; w.round++) {
                runRound(w);
                if (w.index == 0 && isBreakRound(w.round))
                    brokenCall(w, handshake);
            }
            if (w.index == 0)
                brokenWorkerDone = true;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    breaker.join();

    EXPECT_EQ(failures.count, 0) << failures.first;
    int expectedBreaks = 0;
    for (int round = 0; round < numRounds; round++)
        expectedBreaks += isBreakRound(round);
    EXPECT_EQ(breaks.load(), expectedBreaks);
    for (Worker &w : workers) {
        checkRowsKept(w);
        // the test's own reference and those of the worker's variables
        uint32_t refs = 1;
        for (zelVar *var : vars)
            refs += var->conn == w.conn;
        EXPECT_EQ(w.conn->header.refCount, refs) << "a statement was left open";
    }
}

}  // namespace
