// varTestSupport.h - what the variable suites share: a connection to make
// variables on, released at the end, and an error context in the
// connection's environment for calling the driver's internal operations.
#ifndef VAR_TEST_SUPPORT_H
#define VAR_TEST_SUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "zelTestSupport.h"
#include "zelVar.h"

class ZelVarTest : public ZelDatabaseTest {
protected:
    void SetUp() override
    {
        ZelDatabaseTest::SetUp();
        conn = connect();
        ASSERT_NE(conn, nullptr) << lastMessage();
        call = std::make_unique<zelTestErrorContext>();
        zelErrorContext_setEnv(&call->error, conn->header.env);
    }

    void TearDown() override
    {
        for (zelVar *var : vars)
            EXPECT_EQ(zelVar_release(var), 0) << lastMessage();
        call.reset();
        ZelDatabaseTest::TearDown();
    }

    // A variable released at the end of the test, or none after a failure.
    zelVar *newVar(uint32_t dbType, uint32_t nativeType,
            uint32_t maxArraySize = 1, uint32_t size = 0,
            bool isArray = false)
    {
        zelVar *var = nullptr;
        zelData *data = nullptr;
        if (zelConn_newVar(conn, dbType, nativeType, maxArraySize, size,
                isArray, nullptr, &var, &data) < 0)
            return nullptr;
        EXPECT_EQ(data, var->buffer.externalData);
        vars.push_back(var);
        return var;
    }

    zelErrorContext *error()
    {
        return &call->error;
    }

    // the message of the last internal operation
    std::string message() const
    {
        return call->message();
    }

    zelConn *conn = nullptr;
    std::unique_ptr<zelTestErrorContext> call;
    std::vector<zelVar *> vars;
};

#endif // VAR_TEST_SUPPORT_H
