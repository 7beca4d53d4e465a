// Global transactions: identifiers, start, detach and resume, prepare,
// commit in one and two phases, rollback and forget; a prepared
// transaction outlives its session.
#include "vxlDbTestSupport.h"


namespace {

class VxlTwoPhase : public VxlDbTest {
protected:
    void SetUp() override
    {
        VxlDbTest::SetUp();
        VxlTestSession setup = connectAs("admin", "secret");
        ASSERT_EQ(sql(setup.svc, "create table t(x)"), 0);
        ASSERT_EQ(VXLTransCommit(setup.svc, error, 0), VXL_SUCCESS);
        end(setup);
    }

    // A transaction handle with an identifier, set as the context's.
    VXLTrans *associate(VXLSvcCtx *svc, const std::string &gtrid, const std::string &bqual,
                        int32_t format = 1)
    {
        VXLTrans *trans = alloc<VXLTrans>(VXL_HTYPE_TRANS);
        VXLXid xid{};
        xid.formatId = format;
        xid.gtridLength = static_cast<int32_t>(gtrid.size());
        xid.bqualLength = static_cast<int32_t>(bqual.size());
        std::memcpy(xid.data, gtrid.data(), gtrid.size());
        std::memcpy(xid.data + gtrid.size(), bqual.data(), bqual.size());
        EXPECT_EQ(VXLAttrSet(trans, VXL_HTYPE_TRANS, &xid, sizeof xid, VXL_ATTR_XID, error),
                  VXL_SUCCESS);
        EXPECT_EQ(VXLAttrSet(svc, VXL_HTYPE_SVCCTX, trans, 0, VXL_ATTR_TRANS, error),
                  VXL_SUCCESS);
        return trans;
    }
    void clear(VXLSvcCtx *svc)
    {
        EXPECT_EQ(VXLAttrSet(svc, VXL_HTYPE_SVCCTX, nullptr, 0, VXL_ATTR_TRANS, error),
                  VXL_SUCCESS);
    }
    int32_t code(int result) { return result == VXL_SUCCESS ? 0 : lastCode(); }
    std::string rows(VXLSvcCtx *svc) { return value(svc, "select count(*) from t"); }
};

TEST_F(VxlTwoPhase, APreparedTransactionOutlivesItsSession)
{
    VxlTestSession first = connectAs("scott", "tiger");
    VxlTestSession observer = connectAs("admin", "secret");
    const std::string branch("branch\0with zero", 16);
    associate(first.svc, "global-1", branch, 7);
    ASSERT_EQ(VXLTransStart(first.svc, error, 60, VXL_TRANS_NEW), VXL_SUCCESS)
        << vxlTestError(error).message;
    ASSERT_EQ(sql(first.svc, "insert into t values(1)"), 0);
    uint8_t busy = 0;
    EXPECT_EQ(VXLAttrGet(first.session, VXL_HTYPE_SESSION, &busy, nullptr,
                         VXL_ATTR_TRANSACTION_IN_PROGRESS, error),
              VXL_SUCCESS);
    EXPECT_EQ(busy, 1);
    EXPECT_EQ(VXLTransDetach(first.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(VXLTransPrepare(first.svc, error, 0), VXL_SUCCESS);
    end(first);
    EXPECT_EQ(rows(observer.svc), "0");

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

TEST_F(VxlTwoPhase, AReadOnlyTransactionIsCompleteOncePrepared)
{
    VxlTestSession s = connectAs("scott", "tiger");
    associate(s.svc, "read-only", "b");
    ASSERT_EQ(VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW), VXL_SUCCESS);
    EXPECT_EQ(rows(s.svc), "0");
    EXPECT_EQ(VXLTransPrepare(s.svc, error, 0), VXL_SUCCESS_WITH_INFO);
    VxlTestError info = vxlTestError(error);
    EXPECT_EQ(info.code, 24767);
    EXPECT_NE(info.message.find("1.726561642d6f6e6c79.62"), std::string::npos) << info.message;
    EXPECT_EQ(code(VXLTransCommit(s.svc, error, 0)), 0); // nothing left: a plain commit
    end(s);
}

TEST_F(VxlTwoPhase, OnePhaseCommitRollbackAndForget)
{
    VxlTestSession s = connectAs("scott", "tiger");
    VxlTestSession observer = connectAs("admin", "secret");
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
            EXPECT_EQ(code(VXLTransCommit(s.svc, error, 0)), 0);
        } else if (what == "rollback") {
            EXPECT_EQ(code(VXLTransRollback(s.svc, error, 0)), 0);
        } else {
            EXPECT_EQ(code(VXLTransDetach(s.svc, error, VXL_TRANS_SUSPEND)), 0);
            EXPECT_EQ(code(VXLTransForget(s.svc, error, 0)), 0);
            EXPECT_EQ(code(VXLTransForget(s.svc, error, 0)), 24751);
        }
        EXPECT_EQ(rows(observer.svc), c.expected) << c.gtrid;
    }
    clear(s.svc);
    EXPECT_EQ(code(VXLTransForget(s.svc, error, 0)), 24755);
    end(s);
    end(observer);
}

TEST_F(VxlTwoPhase, CallsOutOfOrderAreRefused)
{
    VxlTestSession s = connectAs("scott", "tiger");
    VxlTestSession other = connectAs("scott", "tiger");
    EXPECT_EQ(code(VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW)), 24755); // no identifier
    associate(s.svc, "g", "b");
    EXPECT_EQ(code(VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW | VXL_TRANS_RESUME)), 21506);
    EXPECT_EQ(code(VXLTransStart(s.svc, error, 0, VXL_TRANS_RESUME)), 24751);
    ASSERT_EQ(sql(s.svc, "insert into t values(1)"), 0);
    EXPECT_EQ(code(VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW)), 24756); // local work pending
    EXPECT_EQ(code(VXLTransRollback(s.svc, error, 0)), 0);
    ASSERT_EQ(code(VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW)), 0);
    EXPECT_EQ(code(VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW)), 24756); // one at a time
    associate(other.svc, "g", "b");
    EXPECT_EQ(code(VXLTransStart(other.svc, error, 0, VXL_TRANS_NEW)), 24752);
    EXPECT_EQ(code(VXLTransStart(other.svc, error, 0, VXL_TRANS_JOIN)), 24754); // in use
    ASSERT_EQ(sql(s.svc, "insert into t values(2)"), 0);
    EXPECT_EQ(code(VXLTransCommit(s.svc, error, VXL_TRANS_TWOPHASE)), 24753);
    EXPECT_EQ(code(VXLTransDetach(s.svc, error, 0)), 0);
    EXPECT_EQ(code(VXLTransDetach(s.svc, error, 0)), 24755);
    // Another session takes it up, prepares it; it can then only complete.
    EXPECT_EQ(code(VXLTransStart(other.svc, error, 0, VXL_TRANS_RESUME)), 0);
    EXPECT_EQ(code(VXLTransPrepare(other.svc, error, 0)), 0);
    EXPECT_EQ(code(VXLTransStart(other.svc, error, 0, VXL_TRANS_RESUME)), 24758);
    EXPECT_EQ(code(VXLTransRollback(other.svc, error, 0)), 0);
    EXPECT_EQ(rows(other.svc), "0");
    end(s);
    end(other);
}

TEST_F(VxlTwoPhase, IdentifiersHoldUpTo64BytesEach)
{
    VXLTrans *trans = alloc<VXLTrans>(VXL_HTYPE_TRANS);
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
    EXPECT_EQ(VXLAttrSet(trans, VXL_HTYPE_TRANS, &xid, 100, VXL_ATTR_XID, error), VXL_ERROR);
    EXPECT_EQ(lastCode(), 21505);
}

TEST_F(VxlTwoPhase, PromotionAndTimeoutsOfDetachedTransactions)
{
    VxlTestSession s = connectAs("scott", "tiger");
    VxlTestSession observer = connectAs("admin", "secret");
    ASSERT_EQ(sql(s.svc, "insert into t values(1)"), 0);
    associate(s.svc, "promoted", "b");
    ASSERT_EQ(code(VXLTransStart(s.svc, error, 1, VXL_TRANS_PROMOTE)), 0);
    ASSERT_EQ(code(VXLTransDetach(s.svc, error, 0)), 0);
    uint8_t busy = 1;
    EXPECT_EQ(VXLAttrGet(s.session, VXL_HTYPE_SESSION, &busy, nullptr,
                         VXL_ATTR_TRANSACTION_IN_PROGRESS, error),
              VXL_SUCCESS);
    EXPECT_EQ(busy, 0); // the insert went with the global transaction
    // A writer waits for the detached transaction's lock until its timeout
    // passes; then it is rolled back and gone.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sql(observer.svc, "insert into t values(2)"), 0);
    EXPECT_GE(vxlElapsedMs(start), 900);
    EXPECT_EQ(code(VXLTransCommit(observer.svc, error, 0)), 0);
    EXPECT_EQ(rows(observer.svc), "1");
    EXPECT_EQ(code(VXLTransStart(s.svc, error, 0, VXL_TRANS_RESUME)), 24751);
    end(s);
    end(observer);
}

} // namespace
