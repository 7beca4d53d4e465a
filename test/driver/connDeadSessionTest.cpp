// connDeadSessionTest.cpp - sessions the database ends, calls that run out
// of time or are interrupted, and servers that do not know the ping call.
#include <chrono>
#include <thread>

#include "zelTestSupport.h"

namespace {

class ZelConnDeadSessionTest : public ZelDatabaseTest {
protected:
    // Ends the session on the database's side only. The driver is not told and finds out from the
    // next call that fails.
    void endSession(zelConn *conn)
    {
        database->control(conn->handle, VXL_HTYPE_SVCCTX, "end session");
    }
};

TEST_F(ZelConnDeadSessionTest, PingAnswered1010CountsAsSuccess)
{
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();

    // With always the failure stays in force for later pings; without it, as in the commit tests
    // below, it hits one call.
    database->control("fail VXLPing 1010 always");
    EXPECT_EQ(zelConn_ping(conn), 0) << lastMessage();
    zelErrorInfo info = lastError();
    EXPECT_EQ(info.code, 0);
    // The SQL state 00000 stands for success, so the 1010 from the library must leave no trace in
    // the error record.
    EXPECT_STREQ(info.sqlState, "00000");
    EXPECT_FALSE(zelConn_isDead(conn));
    EXPECT_EQ(zelConn_commit(conn), 0) << lastMessage();
}

TEST_F(ZelConnDeadSessionTest, SessionEndedByTheServerBecomesZel1080)
{
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();

    endSession(conn);
    EXPECT_EQ(zelConn_ping(conn), -1);
    zelErrorInfo info = lastError();
    EXPECT_EQ(std::string(info.message, info.messageLength),
            "ZEL-1080: connection was closed by ZKV-3113");
    // The database's number appears in the message only; the code stays 0 because the error is now
    // the driver's own.
    EXPECT_EQ(info.code, 0);
    EXPECT_STREQ(info.sqlState, "01002");
    EXPECT_STREQ(info.action, "ping");
    EXPECT_STREQ(info.fnName, "zelConn_ping");
    EXPECT_EQ(info.isRecoverable, 0);

    // from now on the connection is not connected, but it still closes
    EXPECT_EQ(zelConn_commit(conn), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check connected"));
    // A dead connection can still be closed once, unlike one that was closed before.
    EXPECT_EQ(zelConn_close(conn, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr, 0), 0)
            << lastMessage();
}

TEST_F(ZelConnDeadSessionTest, SessionEndingErrorsMarkTheConnectionDead)
{
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();

    // The session itself is untouched here; the error number alone makes the driver treat the
    // connection as dead.
    database->control("fail VXLTransCommit 28");
    EXPECT_EQ(zelConn_commit(conn), -1);
    EXPECT_TRUE(failedWith("ZEL-1080: connection was closed by ZKV-28",
            "commit"));
    EXPECT_TRUE(zelConn_isDead(conn));
    // The error changes from ZEL-1080 to ZEL-1010: the first call reports the loss, and later ones
    // find the connection already marked.
    EXPECT_EQ(zelConn_ping(conn), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected"));
}

TEST_F(ZelConnDeadSessionTest, OtherErrorsLeaveTheSessionAlone)
{
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();

    database->control("fail VXLTransCommit 942");
    EXPECT_EQ(zelConn_commit(conn), -1);
    zelErrorInfo info = lastError();
    EXPECT_EQ(info.code, 942);
    EXPECT_STREQ(info.sqlState, "HY000");
    EXPECT_FALSE(zelConn_isDead(conn));
    // The failure was meant for one call, so the same connection commits again.
    EXPECT_EQ(zelConn_commit(conn), 0) << lastMessage();
}

TEST_F(ZelConnDeadSessionTest, CallOverItsTimeoutBecomesZel1067)
{
    uint32_t timeout = 0;
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();

    // The limit of 50 ms is far below the 2000 ms delay. The bound of 1500 ms leaves room for a
    // slow machine, yet can be met only if the call was cut short.
    ASSERT_EQ(zelConn_setCallTimeout(conn, 50), 0) << lastMessage();
    ASSERT_EQ(zelConn_getCallTimeout(conn, &timeout), 0);
    EXPECT_EQ(timeout, 50u);
    database->control("delay VXLPing 2000");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zelConn_ping(conn), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(1500));
    EXPECT_TRUE(failedWith("ZEL-1067: call timeout of 50 ms exceeded with "
            "ZKV-3136", "ping"));
    EXPECT_EQ(lastError().code, 0);
}

TEST_F(ZelConnDeadSessionTest, TimeoutErrorWithoutCallTimeoutStaysAsItIs)
{
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();

    // The same error number as in the timeout test, but with no call timeout set there is no limit
    // to report, so the library's error passes through with its code.
    database->control("fail VXLPing 3136");
    EXPECT_EQ(zelConn_ping(conn), -1);
    EXPECT_TRUE(failedWith("ZKV-03136", "ping"));
    EXPECT_EQ(lastError().code, 3136);
    EXPECT_FALSE(zelConn_isDead(conn));
}

TEST_F(ZelConnDeadSessionTest, BreakInterruptsACallOnAnotherThread)
{
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();
    int32_t pingCode = 0;
    int pingStatus = 0;

    database->control("delay VXLPing 5000");
    auto start = std::chrono::steady_clock::now();
    // The error is read on the thread that made the call, right after it. The results are looked
    // at only after join, so they need no lock.
    std::thread pinger([&]() {
        pingStatus = zelConn_ping(conn);
        pingCode = lastError().code;
    });
    // Gives the other thread time to get into the delayed ping, so that the break finds a call to
    // interrupt.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(zelConn_breakExecution(conn), 0) << lastMessage();
    pinger.join();
    // Below the 5000 ms delay, so a ping that ran its full time would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(4000));
    EXPECT_EQ(pingStatus, -1);
    EXPECT_EQ(pingCode, 1013);
    // A break ends the call, not the session.
    EXPECT_EQ(zelConn_ping(conn), 0) << lastMessage();
}

TEST_F(ZelConnDeadSessionTest, SessionEndedDuringACallDoesNotHangItsCaller)
{
    zelConn *conn = connect();
    ASSERT_NE(conn, nullptr) << lastMessage();
    std::string pingMessage;
    int pingStatus = 0;

    database->control("delay VXLPing 5000");
    auto start = std::chrono::steady_clock::now();
    std::thread pinger([&]() {
        pingStatus = zelConn_ping(conn);
        zelErrorInfo info = lastError();
        // The text is copied into a string, so it can be compared after the thread that received
        // the error has ended.
        pingMessage.assign(info.message, info.messageLength);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Runs while the other thread is still inside its ping, which must return early with the lost
    // session instead of waiting out the delay.
    endSession(conn);
    pinger.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(4000));
    EXPECT_EQ(pingStatus, -1);
    EXPECT_EQ(pingMessage, "ZEL-1080: connection was closed by ZKV-3113");
    EXPECT_EQ(zelConn_close(conn, 0, nullptr, 0), 0) << lastMessage();
}

}  // namespace
