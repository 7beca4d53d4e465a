// The fixture of the statement suites: a session with a statement cache,
// and short forms of prepare, execute, release and attribute reads.
#ifndef VXL_STMT_TEST_SUPPORT_H
#define VXL_STMT_TEST_SUPPORT_H

#include "vxlDbTestSupport.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlStmt.h"

#include <cstring>
#include <string>

// Gives the statement suites a logged-in session and helpers that report a failing call together
// with its error text. SetUp connects after the base fixture has made its handles, with the
// statement cache switched on, so released statements can be counted by idleStatements. A test
// goes through prepare, execute and release on the shared session s, or through run when it has no
// use for the statement between those steps.
class VxlStmtTest : public VxlDbTest {
protected:
    void SetUp() override
    {
        VxlDbTest::SetUp();
        s = connectAs("scott", "tiger", VXL_AUTH_STMT_CACHE);
    }

    VXLStmt *prepare(const std::string &text)
    {
        VXLStmt *stmt = nullptr;
        EXPECT_EQ(VXLStmtPrepare2(s.svc, &stmt, error, text.data(), vxlLength(text), nullptr, 0,
                                  VXL_NTV_SYNTAX, VXL_PREP_DEFAULT),
                  VXL_SUCCESS)
            << text << ": " << vxlTestError(error).message;
        return stmt;
    }

    // The result of an execute, and its error code when it failed.
    int32_t execute(VXLStmt *stmt, uint32_t iterations = 1, uint32_t mode = 0,
                    uint32_t rowOffset = 0)
    {
        int result = VXLStmtExecute(s.svc, stmt, error, iterations, rowOffset, nullptr, nullptr,
                                    mode);
        // Any status other than VXL_ERROR is returned as it is, so a comparison with 0 also fails
        // on a non-error status.
        return result == VXL_ERROR ? lastCode() : result;
    }

    void release(VXLStmt *stmt, uint32_t mode = VXL_STRLS_DEFAULT)
    {
        EXPECT_EQ(VXLStmtRelease(stmt, error, nullptr, 0, mode), VXL_SUCCESS)
            << vxlTestError(error).message;
    }

    void run(const std::string &text)
    {
        VXLStmt *stmt = prepare(text);
        EXPECT_EQ(execute(stmt, 1), 0) << text << ": " << vxlTestError(error).message;
        release(stmt);
    }

    template <class T>
    T attr(void *handle, uint32_t type, uint32_t attribute)
    {
        // Starts zeroed, so a failed read yields a zero or null value after the failure is
        // reported.
        T value{};
        EXPECT_EQ(VXLAttrGet(handle, type, &value, nullptr, attribute, error), VXL_SUCCESS)
            << attribute << ": " << vxlTestError(error).message;
        return value;
    }

    // Starts a global transaction of its own on the session.
    void startGlobal()
    {
        // A failing ASSERT leaves this helper but not the calling test.
        VXLTrans *trans = alloc<VXLTrans>(VXL_HTYPE_TRANS);
        VXLXid xid{};
        xid.formatId = 1;
        xid.gtridLength = 2;
        xid.bqualLength = 1;
        // The two identifier parts lie end to end: "gt" is the global part of 2 bytes, "b" the
        // branch part of 1.
        std::memcpy(xid.data, "gtb", 3);
        ASSERT_EQ(VXLAttrSet(trans, VXL_HTYPE_TRANS, &xid, sizeof xid, VXL_ATTR_XID, error),
                  VXL_SUCCESS);
        // The service context must hold the transaction handle before VXLTransStart, which is
        // given no handle of its own.
        ASSERT_EQ(VXLAttrSet(s.svc, VXL_HTYPE_SVCCTX, trans, 0, VXL_ATTR_TRANS, error), VXL_SUCCESS);
        ASSERT_EQ(VXLTransStart(s.svc, error, 0, VXL_TRANS_NEW), VXL_SUCCESS)
            << vxlTestError(error).message;
    }

    size_t idleStatements() { return s.session->core->statements->idle(); }

    VxlTestSession s;
};

#endif // VXL_STMT_TEST_SUPPORT_H
