// Global transactions: identifiers, start, detach and resume, prepare,
// commit in one and two phases, rollback and forget; a prepared
// transaction outlives its session.
#include "vxlDbTestSupport.h"

#include <signal.h>
#include <sys/wait.h>

#include <vector>

namespace {

namespace fs = std::filesystem;

// Drives global transactions through the service contexts of one or more sessions and checks
// return codes, error numbers and visible rows. A test puts an identifier on a context with
// associate; start, prepare, commit, rollback and forget then act on the transaction so named, so
// the identifier must be in place first and a two-phase commit needs an earlier prepare.
// VxlTwoPhase gives its tests a committed table scott.t. VxlDurablePrepare adds file databases,
// where a forked process prepares a transaction and dies or stops, and the tests follow the record
// files that remain.
class VxlTwoPhase : public VxlDbTest {
protected:
    void SetUp() override
    {
        VxlDbTest::SetUp();
        VxlTestSession setup = connectAs("admin", "secret");
        ASSERT_EQ(sql(setup.svc, "create table scott.t(x)"), 0);
        // Committed so that the sessions the tests open later see the table.
        ASSERT_EQ(VXLTransCommit(setup.svc, error, 0), VXL_SUCCESS);
        end(setup);
    }

    // A transaction handle with an identifier, set as the context's.
    VXLTrans *associate(VXLSvcCtx *svc, const std::string &gtrid, const std::string &bqual,
                        int32_t format = 1)
    {
        // A new handle each time. Transactions are found by identifier, not by handle, so another
        // session reaches the same one by spelling the same identifier.
        VXLTrans *trans = alloc<VXLTrans>(VXL_HTYPE_TRANS);
        VXLXid xid{};
        xid.formatId = format;
        xid.gtridLength = static_cast<int32_t>(gtrid.size());
        xid.bqualLength = static_cast<int32_t>(bqual.size());
        // The parts lie back to back and only the two lengths separate them: "g1" and "b1" give
        // data "g1b1" with lengths 2 and 2. Copying by size keeps zero bytes. Nothing here checks
        // the room, so both parts together must fit in data.
        std::memcpy(xid.data, gtrid.data(), gtrid.size());
        std::memcpy(xid.data + gtrid.size(), bqual.data(), bqual.size());
        EXPECT_EQ(VXLAttrSet(trans, VXL_HTYPE_TRANS, &xid, sizeof xid, VXL_ATTR_XID, error),
                  VXL_SUCCESS);
        // The handle itself is the value, passed with size 0; clear passes nullptr in its place.
        EXPECT_EQ(VXLAttrSet(svc, VXL_HTYPE_SVCCTX, trans, 0, VXL_ATTR_TRANS, error),
                  VXL_SUCCESS);
        return trans;
    }
    // Takes the handle off the context again, so that later calls name no global transaction.
    void clear(VXLSvcCtx *svc)
    {
        EXPECT_EQ(VXLAttrSet(svc, VXL_HTYPE_SVCCTX, nullptr, 0, VXL_ATTR_TRANS, error),
                  VXL_SUCCESS);
    }
    // Gives 0 for plain success only. VXL_SUCCESS_WITH_INFO goes to lastCode too, so a check
    // against 0 also rules out a warning.
    int32_t code(int result) { return result == VXL_SUCCESS ? 0 : lastCode(); }
    // The prepared transactions VXLTransRecover lists, "format:gtrid:bqual".
    std::vector<std::string> prepared(VXLSvcCtx *svc)
    {
        // Starts at an unlikely number, so a call that succeeds without setting the count fails
        // the comparison with again below.
        uint32_t count = 99;
        // A null array with capacity 0 asks for the count alone.
        EXPECT_EQ(VXLTransRecover(svc, error, nullptr, 0, &count, 0), VXL_SUCCESS)
            << vxlTestError(error).message;
        // The spare slot keeps the array non-null when nothing is prepared, since a null array
        // with a capacity above 0 is refused. It also lets a listing that grew between the calls
        // show as a mismatch.
        std::vector<VXLXid> xids(count + 1);
        uint32_t again = 0;
        EXPECT_EQ(VXLTransRecover(svc, error, xids.data(), count + 1, &again, 0), VXL_SUCCESS);
        EXPECT_EQ(again, count);
        std::vector<std::string> listed;
        // Strings are built from the stored lengths, so an identifier with a zero byte is listed
        // whole.
        for (uint32_t i = 0; i < again; i++)
            listed.push_back(std::to_string(xids[i].formatId) + ":" +
                             std::string(xids[i].data, xids[i].gtridLength) + ":" +
                             std::string(xids[i].data + xids[i].gtridLength,
                                         xids[i].bqualLength));
        return listed;
    }
    // The table name has no schema, so the session must be scott's or have gone through
    // inScottsSchema.
    std::string rows(VXLSvcCtx *svc) { return value(svc, "select count(*) from t"); }
};

// The committing session shares nothing with the preparing one but the identifier.
TEST_F(VxlTwoPhase, APreparedTransactionOutlivesItsSession)
{
    VxlTestSession first = connectAs("scott", "tiger");
    VxlTestSession observer = connectAs("admin", "secret");
    inScottsSchema(observer);
    // The length is given because a string made from the bare literal would stop at the zero: 6
    // bytes, the zero and 9 more make 16.
    const std::string branch("branch\0with zero", 16);
    associate(first.svc, "global-1", branch, 7);
    ASSERT_EQ(VXLTransStart(first.svc, error, 60, VXL_TRANS_NEW), VXL_SUCCESS)
        << vxlTestError(error).message;
    ASSERT_EQ(sql(first.svc, "insert into t values(1)"), 0);
    // Starts at 0, so the 1 checked below must come from the call.
    uint8_t busy = 0;
    EXPECT_EQ(VXLAttrGet(first.session, VXL_HTYPE_SESSION, &busy, nullptr,
                         VXL_ATTR_TRANSACTION_IN_PROGRESS, error),
              VXL_SUCCESS);
    EXPECT_EQ(busy, 1);
    // After the detach the session is no longer in the transaction; the prepare finds it through
    // the identifier still set on the context.
    EXPECT_EQ(VXLTransDetach(first.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(VXLTransPrepare(first.svc, error, 0), VXL_SUCCESS);
    end(first);
    // Prepared is not committed: the inserted row stays hidden from others until the second phase.
    EXPECT_EQ(rows(observer.svc), "0");
    EXPECT_EQ(prepared(observer.svc), std::vector<std::string>{"7:global-1:" + branch});

    VxlTestSession second = connectAs("scott", "tiger");
    associate(second.svc, "global-1", "branch", 7); // another identifier: cut at the zero
    EXPECT_EQ(code(VXLTransCommit(second.svc, error, VXL_TRANS_TWOPHASE)), 24751);
    associate(second.svc, "global-1", branch, 7);
    EXPECT_EQ(code(VXLTransCommit(second.svc, error, VXL_TRANS_TWOPHASE)), 0);
    EXPECT_EQ(rows(observer.svc), "1");
    EXPECT_EQ(code(VXLTransCommit(second.svc, error, VXL_TRANS_TWOPHASE)), 24751); // gone
    end(second);
    end(observer);
}

// With no changes there is nothing for a second phase to do, so the prepare itself ends the
// transaction and says so with a warning rather than an error.
TEST_F(VxlTwoPhase, AReadOnlyTransactionIsCompleteOncePrepared)
{
    VxlTestSession s = connectAs("scott", "tiger");
    associate(s.svc, "read-only", "b");
    ASSERT_EQ(VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW), VXL_SUCCESS);
    EXPECT_EQ(rows(s.svc), "0");
    EXPECT_EQ(VXLTransPrepare(s.svc, error, 0), VXL_SUCCESS_WITH_INFO);
    VxlTestError info = vxlTestError(error);
    EXPECT_EQ(info.code, 24767);
    // The message spells the identifier as format, gtrid and bqual, the last two in hex: 72 65 61
    // 64 2d 6f 6e 6c 79 is "read-only" and 62 is "b".
    EXPECT_NE(info.message.find("1.726561642d6f6e6c79.62"), std::string::npos) << info.message;
    EXPECT_EQ(code(VXLTransCommit(s.svc, error, 0)), 0); // nothing left: a plain commit
    end(s);
}

TEST_F(VxlTwoPhase, OnePhaseCommitRollbackAndForget)
{
    VxlTestSession s = connectAs("scott", "tiger");
    VxlTestSession observer = connectAs("admin", "secret");
    inScottsSchema(observer);
    // The cases share one table, so the expected counts carry over: the commit makes it 1, and the
    // rollback and the forget must leave it at 1.
    struct Case {
        const char *gtrid;
        const char *end;
        const char *expected; // rows seen afterwards
    } cases[] = {{"one", "commit", "1"}, {"two", "rollback", "1"}, {"three", "forget", "1"}};
    for (const Case &c : cases) {
        associate(s.svc, c.gtrid, "b");
        ASSERT_EQ(VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW), VXL_SUCCESS) << c.gtrid;
        ASSERT_EQ(sql(s.svc, "insert into t values(1)"), 0);
        std::string what = c.end;
        if (what == "commit") {
            // Flags 0 commit in one phase, with no prepare before it.
            EXPECT_EQ(code(VXLTransCommit(s.svc, error, 0)), 0);
        } else if (what == "rollback") {
            EXPECT_EQ(code(VXLTransRollback(s.svc, error, 0)), 0);
        } else {
            // The forget is tried on a suspended transaction. Its insert must vanish, and a second
            // forget finds nothing under the identifier.
            EXPECT_EQ(code(VXLTransDetach(s.svc, error, VXL_TRANS_SUSPEND)), 0);
            EXPECT_EQ(code(VXLTransForget(s.svc, error, 0)), 0);
            EXPECT_EQ(code(VXLTransForget(s.svc, error, 0)), 24751);
        }
        EXPECT_EQ(rows(observer.svc), c.expected) << c.gtrid;
    }
    // With no handle on the context the error is 24755, unlike 24751 for an identifier that names
    // no transaction.
    clear(s.svc);
    EXPECT_EQ(code(VXLTransForget(s.svc, error, 0)), 24755);
    end(s);
    end(observer);
}

// One running story: each call depends on the state the earlier ones left, so lines cannot be
// moved or dropped alone.
TEST_F(VxlTwoPhase, CallsOutOfOrderAreRefused)
{
    VxlTestSession s = connectAs("scott", "tiger");
    VxlTestSession other = connectAs("scott", "tiger");
    EXPECT_EQ(code(VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW)), 24755); // no identifier
    associate(s.svc, "g", "b");
    // New and resume exclude each other, so the flags are refused as such.
    EXPECT_EQ(code(VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW | VXL_TRANS_RESUME)), 21506);
    EXPECT_EQ(code(VXLTransStart(s.svc, error, 0, VXL_TRANS_RESUME)), 24751);
    ASSERT_EQ(sql(s.svc, "insert into t values(1)"), 0);
    EXPECT_EQ(code(VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW)), 24756); // local work pending
    // No global transaction has started yet, so this ends the session's own insert although an
    // identifier is set. Without it the next start would fail with 24756 again.
    EXPECT_EQ(code(VXLTransRollback(s.svc, error, 0)), 0);
    ASSERT_EQ(code(VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW)), 0);
    EXPECT_EQ(code(VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW)), 24756); // one at a time
    associate(other.svc, "g", "b");
    // An identifier names one transaction across sessions, so a second new one under it is
    // refused.
    EXPECT_EQ(code(VXLTransStart(other.svc, error, 0, VXL_TRANS_NEW)), 24752);
    EXPECT_EQ(code(VXLTransStart(other.svc, error, 0, VXL_TRANS_JOIN)), 24754); // in use
    ASSERT_EQ(sql(s.svc, "insert into t values(2)"), 0);
    // A two-phase commit needs a prepare first. The refusal leaves the transaction usable, as the
    // detach that follows shows.
    EXPECT_EQ(code(VXLTransCommit(s.svc, error, VXL_TRANS_TWOPHASE)), 24753);
    EXPECT_EQ(code(VXLTransDetach(s.svc, error, 0)), 0);
    EXPECT_EQ(code(VXLTransDetach(s.svc, error, 0)), 24755);
    // Another session takes it up, prepares it; it can then only complete.
    EXPECT_EQ(code(VXLTransStart(other.svc, error, 0, VXL_TRANS_RESUME)), 0);
    EXPECT_EQ(code(VXLTransPrepare(other.svc, error, 0)), 0);
    // Once prepared, a transaction takes no more work, even from the session that prepared it.
    EXPECT_EQ(code(VXLTransStart(other.svc, error, 0, VXL_TRANS_RESUME)), 24758);
    EXPECT_EQ(code(VXLTransRollback(other.svc, error, 0)), 0);
    // Neither insert survives: the first went with the local rollback, the second with the global
    // one.
    EXPECT_EQ(rows(other.svc), "0");
    end(s);
    end(other);
}

TEST_F(VxlTwoPhase, IdentifiersHoldUpTo64BytesEach)
{
    VXLTrans *trans = alloc<VXLTrans>(VXL_HTYPE_TRANS);
    // The limit holds for each part, not for the sum: 64 and 64 pass while 65 and 0 fail. Negative
    // lengths are refused, and two empty parts are accepted.
    struct Case {
        int32_t gtrid, bqual;
        int result;
    } cases[] = {{64, 64, VXL_SUCCESS}, {65, 0, VXL_ERROR}, {0, 65, VXL_ERROR},
                 {-1, 0, VXL_ERROR},    {0, 0, VXL_SUCCESS}};
    for (const Case &c : cases) {
        VXLXid xid{};
        xid.gtridLength = c.gtrid;
        xid.bqualLength = c.bqual;
        EXPECT_EQ(VXLAttrSet(trans, VXL_HTYPE_TRANS, &xid, sizeof xid, VXL_ATTR_XID, error),
                  c.result)
            << c.gtrid << "/" << c.bqual;
        if (c.result == VXL_ERROR) {
            EXPECT_EQ(lastCode(), 24757);
        }
    }
    VXLXid xid{};
    // The identifier is acceptable here, with both lengths 0, so the size of 100 alone causes the
    // refusal.
    EXPECT_EQ(VXLAttrSet(trans, VXL_HTYPE_TRANS, &xid, 100, VXL_ATTR_XID, error), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21505);
}

TEST_F(VxlTwoPhase, PromotionAndTimeoutsOfDetachedTransactions)
{
    VxlTestSession s = connectAs("scott", "tiger");
    VxlTestSession observer = connectAs("admin", "secret");
    inScottsSchema(observer);
    // This insert is made before any identifier is set, so it starts as local work.
    ASSERT_EQ(sql(s.svc, "insert into t values(1)"), 0);
    associate(s.svc, "promoted", "b");
    // Promotion turns the pending local work into the global transaction, where a plain new start
    // would give 24756. The 1 is the timeout in seconds that the wait below relies on.
    ASSERT_EQ(code(VXLTransStart(s.svc, error, 1, VXL_TRANS_PROMOTE)), 0);
    ASSERT_EQ(code(VXLTransDetach(s.svc, error, 0)), 0);
    // Starts at 1, so the 0 checked below must come from the call.
    uint8_t busy = 1;
    EXPECT_EQ(VXLAttrGet(s.session, VXL_HTYPE_SESSION, &busy, nullptr,
                         VXL_ATTR_TRANSACTION_IN_PROGRESS, error),
              VXL_SUCCESS);
    EXPECT_EQ(busy, 0); // the insert went with the global transaction
    // A writer waits for the detached transaction's lock until its timeout
    // passes; then it is rolled back and gone.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sql(observer.svc, "insert into t values(2)"), 0);
    // The limit is under 1000 because part of the second may have passed before the clock was
    // started.
    EXPECT_GE(vxlElapsedMs(start), 900);
    EXPECT_EQ(code(VXLTransCommit(observer.svc, error, 0)), 0);
    // The one row is the observer's own; the promoted insert was rolled back at the timeout.
    EXPECT_EQ(rows(observer.svc), "1");
    EXPECT_EQ(code(VXLTransStart(s.svc, error, 0, VXL_TRANS_RESUME)), 24751);
    end(s);
    end(observer);
}

// Prepared transactions of file databases outlive the process: each test
// database is a file of its own, in a data directory of the test.
class VxlDurablePrepare : public VxlTwoPhase {
protected:
    void useFile(const std::string &name)
    {
        // Later sessions of the test go to this database and records builds its path from the
        // name, so call this before connecting.
        connect = name;
        ASSERT_EQ(VXLDatabaseCreate(env, error, name.data(), vxlLength(name), "admin", 5, "secret",
                                    6, nullptr, 0, 0),
                  VXL_SUCCESS)
            << vxlTestError(error).message;
    }
    void SetUp() override
    {
        // The base creates scott.t in the database named before useFile, not in the file
        // databases; tests here make their own tables.
        VxlTwoPhase::SetUp();
        // Kept because useFile overwrites connect, and the base tear-down needs the first name
        // back.
        memory = connect;
    }
    void TearDown() override
    {
        connect = memory; // the file databases go with the data directory
        VxlTwoPhase::TearDown();
    }

    // The rows of table item, "id:name" joined by commas.
    std::string items(VXLSvcCtx *svc)
    {
        // The inner select sorts first so that the names are joined in id order, as in
        // "1:one,2:two". An empty table gives an empty string.
        return value(svc, "select group_concat(id || ':' || name, ',') from "
                          "(select * from item order by id)");
    }
    // File names of the records of prepared transactions for the current database. A directory
    // that does not exist counts as no records. The order is unspecified, so take an element only
    // when there is just one.
    std::vector<std::string> records()
    {
        std::vector<std::string> names;
        fs::path dir = data.path() / (connect + ".db-prepared");
        if (fs::exists(dir))
            for (const auto &entry : fs::directory_iterator(dir))
                names.push_back(entry.path().filename().string());
        return names;
    }

    // A process of its own makes table item with rows 1:one and 2:two,
    // then in global transaction g1.b1 changes row 1, deletes row 2 and
    // inserts row 3, prepares it and is killed, or stops and is left to
    // the caller to kill. This process has not used the database before.
    pid_t prepareInAnotherProcess(bool stop = false)
    {
        pid_t child = fork();
        EXPECT_GE(child, 0);
        if (child == 0) {
            VxlTestSession s = connectAs("admin", "secret");
            // The chain stops at the first failure, and ok carries the outcome to the end of the
            // child's work.
            bool ok = sql(s.svc, "create table item(id number, name varchar2(20))") == 0 &&
                      sql(s.svc, "insert into item values (1, 'one')") == 0 &&
                      sql(s.svc, "insert into item values (2, 'two')") == 0 &&
                      VXLTransCommit(s.svc, error, 0) == VXL_SUCCESS;
            associate(s.svc, "g1", "b1");
            ok = ok && VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW) == VXL_SUCCESS &&
                 sql(s.svc, "update item set name = 'ONE' where id = 1") == 0 &&
                 sql(s.svc, "delete from item where id = 2") == 0 &&
                 sql(s.svc, "insert into item values (3, 'three')") == 0 &&
                 VXLTransPrepare(s.svc, error, 0) == VXL_SUCCESS;
            // Failed checks in the child stay in its copy of the test state, so the parent learns
            // of trouble only from how the child ends. _exit skips the exit handlers inherited
            // from the test process.
            if (!ok)
                _exit(1);
            raise(stop ? SIGSTOP : SIGKILL); // nothing of the process runs after the prepare
        }
        int status = 0;
        // WUNTRACED makes the wait return for a stopped child too; without it the stop case would
        // block here. A stopped child is not yet reaped, so the caller must kill it and wait
        // again.
        EXPECT_EQ(waitpid(child, &status, WUNTRACED), child);
        // The killed case also checks the signal, so a child that left through _exit(1) counts as
        // failed.
        bool there = stop ? WIFSTOPPED(status) : WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        EXPECT_TRUE(there) << "the other process failed";
        return child;
    }

    // Holds the file databases and, beside them, their directories of prepared records.
    VxlDataDir data;
    std::string memory;
};

TEST_F(VxlDurablePrepare, AnotherProcessCompletesATransactionPreparedByOneThatWasKilled)
{
    struct Case {
        const char *name;
        const char *change; // by another session before the completion
        bool commit;
        int32_t code;
        const char *rows; // afterwards
    } cases[] = {
        {"committed", nullptr, true, 0, "1:ONE,3:three"},
        {"rolledback", nullptr, false, 0, "1:one,2:two"},
        {"conflict", "update item set name = 'other' where id = 2", true, 24760, "1:one,2:other"},
    };
    for (const Case &c : cases) {
        // A database for each case, so that every case starts from the same two rows.
        useFile(c.name);
        prepareInAnotherProcess();
        EXPECT_EQ(records().size(), 1u) << c.name;
        VxlTestSession s = connectAs("admin", "secret");
        EXPECT_EQ(items(s.svc), "1:one,2:two") << c.name; // nothing committed yet
        // In the conflict case the transaction wants to delete row 2, but the row has been renamed
        // since. The commit then fails as a whole: row 1 stays "one", row 3 is not added, and only
        // the other session's "other" shows.
        if (c.change) {
            ASSERT_EQ(sql(s.svc, c.change), 0);
            ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
        }
        EXPECT_EQ(prepared(s.svc), std::vector<std::string>{"1:g1:b1"}) << c.name;
        associate(s.svc, "g1", "b1");
        EXPECT_EQ(code(VXLTransStart(s.svc, error, 0, VXL_TRANS_RESUME)), 24758) << c.name;
        int result = c.commit ? VXLTransCommit(s.svc, error, VXL_TRANS_TWOPHASE)
                              : VXLTransRollback(s.svc, error, 0);
        EXPECT_EQ(code(result), c.code) << c.name << ": " << vxlTestError(error).message;
        clear(s.svc);
        EXPECT_EQ(items(s.svc), c.rows) << c.name;
        if (c.code != 0) { // still prepared: a rollback ends it
            // A failed commit keeps the record, so the transaction can still be rolled back; only
            // that removes it.
            EXPECT_EQ(records().size(), 1u) << c.name;
            associate(s.svc, "g1", "b1");
            EXPECT_EQ(code(VXLTransRollback(s.svc, error, 0)), 0);
        }
        EXPECT_TRUE(records().empty()) << c.name;
        EXPECT_TRUE(prepared(s.svc).empty()) << c.name;
        associate(s.svc, "g1", "b1");
        EXPECT_EQ(code(VXLTransCommit(s.svc, error, VXL_TRANS_TWOPHASE)), 24751) << c.name;
        end(s);
    }
}

// A process killed after the engine's commit but before the record went:
// the record is left, and its commit completes without writing again.
TEST_F(VxlDurablePrepare, ARecordLeftAfterItsCommitIsCompletedWithoutWritingAgain)
{
    useFile("orders");
    prepareInAnotherProcess();
    ASSERT_EQ(records().size(), 1u);
    fs::path record = data.path() / "orders.db-prepared" / records()[0];
    fs::path copy = data.path() / "record-copy";
    // Copied first because the commit removes the record.
    fs::copy_file(record, copy);
    VxlTestSession s = connectAs("admin", "secret");
    associate(s.svc, "g1", "b1");
    ASSERT_EQ(code(VXLTransCommit(s.svc, error, VXL_TRANS_TWOPHASE)), 0);
    // Putting the record back gives the state of a process that died between the commit and the
    // removal.
    fs::rename(copy, record);
    // The rows no longer look as they did before the transaction, yet this must succeed rather
    // than report the conflict 24760, and it removes the record.
    EXPECT_EQ(code(VXLTransCommit(s.svc, error, VXL_TRANS_TWOPHASE)), 0)
        << vxlTestError(error).message;
    clear(s.svc);
    EXPECT_EQ(items(s.svc), "1:ONE,3:three");
    EXPECT_TRUE(records().empty());
    end(s);
}

// The process that prepared a transaction holds it while it lives.
TEST_F(VxlDurablePrepare, ATransactionOfAProcessThatLivesIsLeftToIt)
{
    useFile("orders");
    // Stopped, not killed: the child runs nothing more but still exists, so its hold on the
    // transaction lasts.
    pid_t child = prepareInAnotherProcess(true);
    VxlTestSession s = connectAs("admin", "secret");
    EXPECT_EQ(prepared(s.svc), std::vector<std::string>{"1:g1:b1"});
    associate(s.svc, "g1", "b1");
    // The result is kept and checked only after the child has been killed and reaped.
    int32_t whileAlive = code(VXLTransCommit(s.svc, error, VXL_TRANS_TWOPHASE));
    kill(child, SIGKILL);
    int status = 0;
    // kill only sends the signal; the wait makes sure the process is gone before the commit is
    // tried again.
    waitpid(child, &status, 0);
    EXPECT_EQ(whileAlive, 24754);
    EXPECT_EQ(code(VXLTransCommit(s.svc, error, VXL_TRANS_TWOPHASE)), 0)
        << vxlTestError(error).message;
    clear(s.svc);
    EXPECT_EQ(items(s.svc), "1:ONE,3:three");
    end(s);
}

TEST_F(VxlDurablePrepare, ThePrepareWritesARecordThatTheCompletionRemoves)
{
    useFile("orders");
    VxlTestSession s = connectAs("admin", "secret");
    ASSERT_EQ(sql(s.svc, "create table item(id number, name varchar2(20))"), 0);
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    associate(s.svc, "local", "b");
    ASSERT_EQ(VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW), VXL_SUCCESS);
    ASSERT_EQ(sql(s.svc, "insert into item values (1, 'one')"), 0);
    ASSERT_EQ(VXLTransPrepare(s.svc, error, 0), VXL_SUCCESS);
    // The record is written by the prepare itself, even though this process lives on and completes
    // the transaction.
    EXPECT_EQ(records().size(), 1u);
    EXPECT_EQ(prepared(s.svc), std::vector<std::string>{"1:local:b"}); // listed once
    // A capacity of 1 with a null array is refused, while a null array with capacity 0 is a valid
    // request for the count.
    EXPECT_EQ(code(VXLTransRecover(s.svc, error, nullptr, 1, nullptr, 0)), 21501);
    EXPECT_EQ(code(VXLTransCommit(s.svc, error, VXL_TRANS_TWOPHASE)), 0);
    EXPECT_TRUE(records().empty());
    clear(s.svc);
    EXPECT_EQ(items(s.svc), "1:one");
    end(s);
}

// Changes a record cannot hold make the prepare fail, and the transaction
// stays active for a rollback.
TEST_F(VxlDurablePrepare, TransactionsThatCannotBeWrittenDownAreNotPrepared)
{
    useFile("orders");
    // What a record cannot hold: a change of schema, a row of a table without rowid, and work done
    // before the transaction was promoted.
    struct Case {
        const char *before;   // in the session's own transaction
        uint32_t start;
        const char *inside;   // in the global one
    } cases[] = {
        {nullptr, VXL_TRANS_NEW, "create table more(x)"},
        {nullptr, VXL_TRANS_NEW, "insert into keyed values (1, 'x')"},
        {"insert into item values (5, 'five')", VXL_TRANS_PROMOTE, "insert into item values (6, 'six')"},
    };
    VxlTestSession s = connectAs("admin", "secret");
    ASSERT_EQ(sql(s.svc, "create table item(id number, name varchar2(20))"), 0);
    ASSERT_EQ(sql(s.svc, "create table keyed(k number primary key, v varchar2(9)) without rowid"), 0);
    // The tables are committed first, so the rollback of a case cannot take them away.
    ASSERT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS);
    for (const Case &c : cases) {
        if (c.before) {
            ASSERT_EQ(sql(s.svc, c.before), 0);
        }
        associate(s.svc, "g", "b");
        ASSERT_EQ(code(VXLTransStart(s.svc, error, 0, c.start)), 0) << c.inside;
        ASSERT_EQ(sql(s.svc, c.inside), 0) << c.inside;
        // The failed prepare must leave no record behind, and the rollback after it must still
        // find the transaction.
        EXPECT_EQ(code(VXLTransPrepare(s.svc, error, 0)), 24761) << c.inside;
        EXPECT_TRUE(records().empty());
        EXPECT_EQ(code(VXLTransRollback(s.svc, error, 0)), 0) << c.inside;
        clear(s.svc);
    }
    // Row 5, inserted before the promotion, must be gone as well: the promoted work is rolled back
    // with the rest.
    EXPECT_EQ(items(s.svc), ""); // every case rolled back
    end(s);
}

} // namespace
