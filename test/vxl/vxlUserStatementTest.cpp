// SQL that manages users: who may run it, what it changes, what it refuses.
#include "vxlDbTestSupport.h"

#include <thread>

namespace {

class VxlUserStatements : public VxlDbTest {};

TEST_F(VxlUserStatements, AnAdministratorManagesUsersThroughSql)
{
    // Reaching the table behind the users directly fails with 1031 even for the administrator, so
    // the steps below are the way to change users.
    VxlTestSession admin = connectAs("admin", "secret");
    ASSERT_EQ(sql(admin.svc, "insert into vxl_user values(1)"), 1031); // the catalog is out of reach
    // The steps run in order on one session and build on each other: the second create of clerk
    // gives 1920 because the first succeeded, and the alter needs the quoted "Mixed" made before
    // it.
    struct Step {
        const char *statement;
        int32_t code;
    } steps[] = {
        {"create user clerk identified by \"pass word\"", 0},
        {"CREATE USER clerk IDENTIFIED BY other", 1920},
        {"create user \"Mixed\" identified by m1;", 0},
        {"grant sysoper, create user to clerk", 0},
        {"grant sysdba to nobody", 1918},
        {"grant select to clerk", 900},
        {"create user x identified", 900},
        {"create user x identified by p extra", 900},
        {"alter user \"Mixed\" identified by m2", 0},
        {"revoke create user from clerk", 0},
        {"drop user nobody", 1918},
    };
    // EXPECT lets the remaining steps run after a mismatch, and the statement is printed to tell
    // which one failed.
    for (const Step &step : steps)
        EXPECT_EQ(sql(admin.svc, step.statement), step.code) << step.statement;
    // These logons check what the steps left behind. The grant of sysoper admits clerk in that
    // mode but not as sysdba, which gives 1031 although the password is right. A quoted name keeps
    // its case, so plain mixed is another user, and m1 stopped working when m2 replaced it.
    struct Logon {
        const char *user, *password;
        uint32_t mode;
        int32_t code;
    } logons[] = {
        {"clerk", "pass word", VXL_AUTH_SYSOPER, 0}, {"clerk", "pass word", VXL_AUTH_SYSDBA, 1031},
        {"\"Mixed\"", "m2", 0, 0},                  {"mixed", "m2", 0, 1017},
        {"\"Mixed\"", "m1", 0, 1017},
    };
    for (const Logon &l : logons)
        EXPECT_EQ(logon(l.user, l.password, l.mode), l.code) << l.user;
    VxlTestSession clerk = connectAs("clerk", "pass word");
    EXPECT_EQ(sql(clerk.svc, "create user y identified by p"), 1031); // revoked again
    end(clerk);
    EXPECT_EQ(sql(admin.svc, "drop user clerk"), 0);
    EXPECT_EQ(logon("clerk", "pass word"), 1017);
    end(admin);
}

TEST_F(VxlUserStatements, OrdinaryUsersMayNotAndPendingWorkIsCommittedFirst)
{
    VxlTestSession scott = connectAs("scott", "tiger");
    EXPECT_EQ(sql(scott.svc, "create user z identified by p"), 1031);
    EXPECT_EQ(sql(scott.svc, "grant sysdba to scott"), 1031);
    VxlTestSession admin = connectAs("admin", "secret");
    ASSERT_EQ(sql(admin.svc, "create table scott.t(x)"), 0);
    ASSERT_EQ(sql(admin.svc, "insert into scott.t values(1)"), 0);
    ASSERT_EQ(sql(admin.svc, "create user z identified by p"), 0);
    // The insert was still uncommitted when create user ran. If that statement had not committed
    // it, this rollback would undo the row and scott would count 0.
    EXPECT_EQ(VXLTransRollback(admin.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(value(scott.svc, "select count(*) from t"), "1");
    end(admin);
    end(scott);
}

} // namespace

namespace {

// A change of the catalog waits for the writer of the moment, and logons go
// on meanwhile.
TEST_F(VxlUserStatements, AChangeWaitsForTheWriterWhileLogonsGoOn)
{
    VxlTestSession writer = connectAs("scott", "tiger");
    VxlTestSession admin = connectAs("admin", "secret");
    // The insert is left uncommitted, so this session stays the writer until the commit further
    // down.
    ASSERT_EQ(sql(writer.svc, "create table t(x); insert into t values(1)"), 0);
    // The thread gets an error handle of its own because the main thread goes on using the
    // fixture's error meanwhile.
    VXLError *adminError = alloc<VXLError>(VXL_HTYPE_ERROR);
    std::atomic<bool> done{false};
    int result = VXL_ERROR;
    std::thread change([&] {
        result = vxlSql_execute(admin.svc, adminError, "create user late identified by pw");
        done = true;
    });
    // Give the change time to start waiting; a logon that waited behind it
    // would hang here.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(logon("scott", "tiger"), 0);
    EXPECT_FALSE(done.load());
    EXPECT_EQ(VXLTransCommit(writer.svc, error, 0), VXL_SUCCESS);
    // The join comes before result is read: result is a plain int written by the other thread,
    // unlike done, which is polled while that thread runs.
    change.join();
    EXPECT_EQ(result, VXL_SUCCESS) << vxlTestError(adminError).message;
    EXPECT_EQ(logon("late", "pw"), 0);
    end(admin);
    end(writer);
}

} // namespace
