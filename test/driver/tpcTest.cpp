// tpcTest.cpp - two-phase commit: transaction identifiers and their
// limits, the commit modes that prepare and commit leave for each other,
// and the steps of a distributed transaction against the database.
#include "zelTestSupport.h"

namespace {

// Takes one connection through the steps of distributed transactions: begin, end, prepare, commit,
// rollback and forget. The identifier tests read back from the library what the transaction handle
// really holds. The commit tests replace entries in the driver's table of library functions,
// either to record the flags of each commit or to fake the answer of a prepare. The recorded flags
// live in a variable shared by the tests, so each test that uses it clears it first.
class ZelTpcTest : public ZelDatabaseTest {
protected:
    void SetUp() override
    {
        ZelDatabaseTest::SetUp();
        conn = connect();
        ASSERT_NE(conn, nullptr) << lastMessage();
    }

    // The identifier the transaction handle holds.
    VXLXid heldXid()
    {
        // Asks the library directly, past the driver, so that a test compares what arrived and not
        // what the driver meant to send. The error record needs the connection's environment
        // before the call is made.
        zelTestErrorContext call;
        VXLXid xid = {};
        uint32_t length = sizeof(xid);
        call.error.env = conn->header.env;
        EXPECT_EQ(zelVxl_attrGet(conn->transactionHandle, VXL_HTYPE_TRANS,
                &xid, &length, VXL_ATTR_XID, "test", &call.error), 0)
                << call.message();
        return xid;
    }

    zelConn *conn = nullptr;
};

// the flags of the driver's last commits
std::vector<uint32_t> commitFlags;

// Has the signature of the library call because its address takes that call's place in the table.
int recordingTransCommit(VXLSvcCtx *svc, VXLError *error, uint32_t flags)
{
    // Recorded before the real call, so a commit that fails is listed too.
    commitFlags.push_back(flags);
    return ZEL_TEST_VXL(VXLTransCommit)(svc, error, flags);
}

// a prepare that answers as for a transaction that changed something
int changedTransPrepare(VXLSvcCtx *, VXLError *, uint32_t)
{
    // Plain success, without reaching the library, makes the driver report that a commit is
    // needed; a read-only transaction answers with a warning instead.
    return VXL_SUCCESS;
}

TEST_F(ZelTpcTest, IdentifierPartsHoldUpTo64Bytes)
{
    // One string on the limit and one just past it: 64 bytes must be accepted and 65 refused.
    std::string longest(64, 'g'), tooLong(65, 'g');
    zelXid xid = { 1, longest.data(), 64, "b", 1 };

    ASSERT_EQ(zelConn_tpcBegin(conn, &xid, 60, ZEL_TPC_BEGIN_NEW), 0)
            << lastMessage();
    EXPECT_EQ(heldXid().gtridLength, 64);
    // Ends the transaction begun with the longest identifier before the refused ones are tried.
    EXPECT_EQ(zelConn_tpcRollback(conn, nullptr), 0) << lastMessage();

    xid.globalTransactionId = tooLong.data();
    xid.globalTransactionIdLength = 65;
    EXPECT_EQ(zelConn_tpcBegin(conn, &xid, 60, ZEL_TPC_BEGIN_NEW), -1);
    EXPECT_TRUE(failedWith("ZEL-1035: size of the transaction ID is 65 and "
            "cannot exceed 64", "check size of XID transaction id"));
    // The global part is valid again, so only the branch qualifier can cause the refusal.
    xid = { 1, "g", 1, tooLong.data(), 65 };
    EXPECT_EQ(zelConn_tpcBegin(conn, &xid, 60, ZEL_TPC_BEGIN_NEW), -1);
    EXPECT_TRUE(failedWith("ZEL-1036: size of the branch ID is 65 and cannot "
            "exceed 64", "check size of XID branch qualifier"));
}

TEST_F(ZelTpcTest, MissingPartsAndArgumentsAreRefused)
{
    int commitNeeded;
    // A null pointer with a length of 3 is a missing part, not an empty one.
    zelXid xid = { 1, nullptr, 3, "b", 1 };

    EXPECT_EQ(zelConn_tpcBegin(conn, &xid, 0, ZEL_TPC_BEGIN_NEW), -1);
    EXPECT_TRUE(failedWith("ZEL-1053: parameter xid->globalTransactionId",
            "check XID transaction id ptr"));
    xid = { 1, "g", 1, nullptr, 2 };
    // Uses commit where the check above used begin, which shows that both validate the identifier.
    EXPECT_EQ(zelConn_tpcCommit(conn, &xid, 1), -1);
    EXPECT_TRUE(failedWith("ZEL-1053: parameter xid->branchQualifier",
            "check XID branch id ptr"));
    EXPECT_EQ(zelConn_tpcBegin(conn, nullptr, 0, ZEL_TPC_BEGIN_NEW), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter xid cannot be a NULL pointer",
            "check parameter xid"));
    EXPECT_EQ(zelConn_tpcForget(conn, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter xid", "check parameter xid"));
    EXPECT_EQ(zelConn_tpcPrepare(conn, nullptr, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter commitNeeded",
            "check parameter commitNeeded"));
    // without an identifier the call reaches the library, which finds no
    // global transaction to prepare
    EXPECT_EQ(zelConn_tpcPrepare(conn, nullptr, &commitNeeded), -1);
    // The number is the library's own error code, which shows that the driver passed the call on.
    EXPECT_EQ(lastError().code, 24755) << lastMessage();
}

TEST_F(ZelTpcTest, BinaryBranchQualifierReachesTheLibraryUnchanged)
{
    // Both parts contain zero bytes, so code that treated them as C strings would cut them short.
    const char gtrid[] = { 'g', 0, 't' };
    const char bqual[] = { 0, 1, 0, (char) 0xff };
    zelXid xid = { 0x4a4c, gtrid, 3, bqual, 4 };

    ASSERT_EQ(zelConn_tpcBegin(conn, &xid, 0, ZEL_TPC_BEGIN_NEW), 0)
            << lastMessage();
    VXLXid held = heldXid();
    EXPECT_EQ(held.formatId, 0x4a4c);
    EXPECT_EQ(held.gtridLength, 3);
    EXPECT_EQ(held.bqualLength, 4);
    // The library keeps the two parts back to back, 3 + 4 = 7 bytes. The strings are built with
    // explicit lengths so that the zero bytes are compared as well.
    EXPECT_EQ(std::string(held.data, 7), std::string(gtrid, 3) +
            std::string(bqual, 4));
}

TEST_F(ZelTpcTest, ReadOnlyPrepareNeedsNoCommit)
{
    zelXid xid = { 1, "gtrid-ro", 8, "b1", 2 };
    // Neither of the two possible answers, so the 0 below must come from the prepare.
    int commitNeeded = -1;
    zelTestVxlStandIn<decltype(&VXLTransCommit)> standIn(
            zelVxlSymbols.VXLTransCommit, recordingTransCommit);
    commitFlags.clear();

    ASSERT_EQ(zelConn_tpcBegin(conn, &xid, 0, ZEL_TPC_BEGIN_NEW), 0)
            << lastMessage();
    // No row is changed between begin and end, which is what makes the transaction read-only.
    ASSERT_EQ(zelConn_tpcEnd(conn, &xid, ZEL_TPC_END_NORMAL), 0)
            << lastMessage();
    ASSERT_EQ(zelConn_tpcPrepare(conn, &xid, &commitNeeded), 0)
            << lastMessage();
    EXPECT_EQ(commitNeeded, 0);
    zelErrorInfo info = lastError();
    // The prepare returns success, yet leaves a warning with code 24767 to be read. The commit
    // mode stays 0, so the following commit passes no two-phase flag.
    EXPECT_EQ(info.isWarning, 1);
    EXPECT_EQ(info.code, 24767);
    EXPECT_EQ(conn->commitMode, 0u);
    EXPECT_EQ(zelConn_tpcCommit(conn, nullptr, 0), 0) << lastMessage();
    EXPECT_EQ(commitFlags, std::vector<uint32_t>{ 0 });
}

TEST_F(ZelTpcTest, CommitModeFollowsPrepareAndOnePhase)
{
    zelXid xid = { 1, "gtrid-2pc", 9, "b1", 2 };
    int commitNeeded = -1;
    zelTestVxlStandIn<decltype(&VXLTransCommit)> commitStandIn(
            zelVxlSymbols.VXLTransCommit, recordingTransCommit);
    commitFlags.clear();
    {
        // The inner block limits the faked prepare to this one call, while the recording commit
        // stays in place for the rest of the test.
        zelTestVxlStandIn<decltype(&VXLTransPrepare)> prepareStandIn(
                zelVxlSymbols.VXLTransPrepare, changedTransPrepare);
        ASSERT_EQ(zelConn_tpcPrepare(conn, &xid, &commitNeeded), 0)
                << lastMessage();
    }
    EXPECT_EQ(commitNeeded, 1);
    EXPECT_EQ(conn->commitMode, (uint32_t) VXL_TRANS_TWOPHASE);

    // the library finds nothing prepared under this identifier; what
    // matters is the mode it was asked with, and that a failed commit
    // leaves the mode for a retry
    EXPECT_EQ(zelConn_tpcCommit(conn, nullptr, 0), -1);
    EXPECT_EQ(conn->commitMode, (uint32_t) VXL_TRANS_TWOPHASE);
    // A one-phase commit passes 0 even though the mode still says two-phase, and its success
    // resets the mode. The record is therefore the two-phase flag of the failed commit, then 0.
    EXPECT_EQ(zelConn_tpcCommit(conn, &xid, 1), 0) << lastMessage();
    EXPECT_EQ(conn->commitMode, 0u);
    EXPECT_EQ(commitFlags, (std::vector<uint32_t>{ VXL_TRANS_TWOPHASE, 0 }));
}

TEST_F(ZelTpcTest, DetachedTransactionResumesAndIsForgotten)
{
    zelXid xid = { 7, "gtrid-resume", 12, "b", 1 };

    ASSERT_EQ(zelConn_tpcBegin(conn, &xid, 30, ZEL_TPC_BEGIN_NEW), 0)
            << lastMessage();
    // The first suspend names no transaction and the second passes the identifier; both must
    // detach it.
    ASSERT_EQ(zelConn_tpcEnd(conn, nullptr, ZEL_TPC_END_SUSPEND), 0)
            << lastMessage();
    ASSERT_EQ(zelConn_tpcBegin(conn, &xid, 30, ZEL_TPC_BEGIN_RESUME), 0)
            << lastMessage();
    ASSERT_EQ(zelConn_tpcEnd(conn, &xid, ZEL_TPC_END_SUSPEND), 0)
            << lastMessage();
    EXPECT_EQ(zelConn_tpcForget(conn, &xid), 0) << lastMessage();
    // Once forgotten, the identifier no longer names a transaction that can be resumed.
    EXPECT_EQ(zelConn_tpcBegin(conn, &xid, 30, ZEL_TPC_BEGIN_RESUME), -1);
    EXPECT_NE(lastError().code, 0);
}

TEST_F(ZelTpcTest, SessionEndingErrorOfATransactionCallMarksTheSessionDead)
{
    zelXid xid = { 1, "gtrid-dead", 10, "b", 1 };

    // Makes the library's start call fail with error 3114, one that ends the session.
    database->control("fail VXLTransStart 3114");
    EXPECT_EQ(zelConn_tpcBegin(conn, &xid, 0, ZEL_TPC_BEGIN_NEW), -1);
    EXPECT_TRUE(failedWith("ZEL-1080: connection was closed by ZKV-3114",
            "start transaction"));
    // The connection is now marked dead, so the driver refuses the rollback at its own connection
    // check.
    EXPECT_EQ(zelConn_tpcRollback(conn, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected", "check connected"));
}

}  // namespace
