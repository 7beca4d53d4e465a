// stmtTestSupport.h - what the statement suites share: statements prepared
// on the variable suites' connection and released at the end.
#ifndef STMT_TEST_SUPPORT_H
#define STMT_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "varTestSupport.h"
#include "zelStmt.h"

class ZelStmtTestBase : public ZelVarTest {
protected:
    void TearDown() override
    {
        for (zelStmt *stmt : stmts)
            EXPECT_EQ(zelStmt_release(stmt), 0) << lastMessage();
        ZelVarTest::TearDown();
    }

    // A statement released at the end of the test, or none after a failure.
    zelStmt *prepare(const std::string &sql)
    {
        zelStmt *stmt = nullptr;
        if (zelConn_prepareStmt(conn, sql.data(), (uint32_t) sql.size(),
                &stmt) < 0)
            return nullptr;
        stmts.push_back(stmt);
        return stmt;
    }

    std::vector<zelStmt *> stmts;
};

#endif // STMT_TEST_SUPPORT_H
