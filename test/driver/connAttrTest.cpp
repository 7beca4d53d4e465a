// connAttrTest.cpp - attributes of a connection: the text attributes of
// its session and server, the call timeout and the statement cache size.
#include "zelTestSupport.h"

namespace {

// Holds one open connection for the test bodies, and reads session attributes back from the
// library itself, so that a setter can be checked even where the driver has no getter for it.
class ZelConnAttrTest : public ZelDatabaseTest {
protected:
    void SetUp() override
    {
        ZelDatabaseTest::SetUp();
        conn = connect();
        // A fatal failure in SetUp keeps the test body from running, so the bodies use conn
        // without checking it again.
        ASSERT_NE(conn, nullptr) << lastMessage();
    }

    // Reads an attribute straight from the library's handle. VXL_HTYPE_SERVER picks the server
    // handle; any other type falls through to the session handle, so the type passed must match
    // one of the two.
    std::string sessionText(uint32_t handleType, uint32_t attribute)
    {
        zelTestErrorContext call;
        const char *value = nullptr;
        uint32_t valueLength = 0;
        void *handle = (handleType == VXL_HTYPE_SERVER) ?
                static_cast<void *>(conn->serverHandle) :
                static_cast<void *>(conn->sessionHandle);
        call.error.env = conn->header.env;
        EXPECT_EQ(zelVxl_attrGetText(handle, handleType, attribute, &value,
                &valueLength, "test", &call.error), 0) << call.message();
        // std::string cannot be built from a null pointer, so a null value is swapped for an empty
        // literal.
        return std::string(value ? value : "", valueLength);
    }

    zelConn *conn = nullptr;
};

using Getter = int (*)(zelConn *, const char **, uint32_t *);
using Setter = int (*)(zelConn *, const char *, uint32_t);

TEST_F(ZelConnAttrTest, ReadableTextAttributesReadBackWhatWasSet)
{
    const std::pair<Getter, Setter> attributes[] = {
        { zelConn_getCurrentSchema, zelConn_setCurrentSchema },
        { zelConn_getExternalName, zelConn_setExternalName },
        { zelConn_getInternalName, zelConn_setInternalName },
    };
    for (const auto &[get, set] : attributes) {
        const char *value = nullptr;
        // Starts at a length that no step expects. After the first read it is 8, so the 0 expected
        // at the end must have been written by the second read.
        uint32_t valueLength = 99;
        ASSERT_EQ(set(conn, "zeladmin", 8), 0) << lastMessage();
        ASSERT_EQ(get(conn, &value, &valueLength), 0) << lastMessage();
        EXPECT_EQ(std::string(value, valueLength), "zeladmin");
        // Null with length 0 is accepted and clears the attribute.
        ASSERT_EQ(set(conn, nullptr, 0), 0) << lastMessage();
        ASSERT_EQ(get(conn, &value, &valueLength), 0) << lastMessage();
        EXPECT_EQ(valueLength, 0u);
    }
}

TEST_F(ZelConnAttrTest, WriteOnlyTextAttributesReachTheSession)
{
    const struct {
        Setter set;
        uint32_t attribute;
    } attributes[] = {
        { zelConn_setAction, VXL_ATTR_ACTION },
        { zelConn_setClientIdentifier, VXL_ATTR_CLIENT_IDENTIFIER },
        { zelConn_setClientInfo, VXL_ATTR_CLIENT_INFO },
        { zelConn_setDbOp, VXL_ATTR_DBOP },
        { zelConn_setEcontextId, VXL_ATTR_ECONTEXT_ID },
        { zelConn_setModule, VXL_ATTR_MODULE },
    };
    for (const auto &a : attributes) {
        ASSERT_EQ(a.set(conn, "nightly-batch", 13), 0) << lastMessage();
        // The stored text is compared in full, so a wrong length handed on by a setter would show
        // as well as a wrong attribute number.
        EXPECT_EQ(sessionText(VXL_HTYPE_SESSION, a.attribute),
                "nightly-batch") << a.attribute;
    }
}

TEST_F(ZelConnAttrTest, MissingValuesAreRefused)
{
    const char *value;
    uint32_t valueLength;

    // The non-zero length makes the null pointer an error; with length 0 the same call would be a
    // valid way to clear the module.
    EXPECT_EQ(zelConn_setModule(conn, nullptr, 3), -1);
    EXPECT_TRUE(failedWith("ZEL-1053: parameter value",
            "check parameter value"));
    EXPECT_EQ(zelConn_getCurrentSchema(conn, nullptr, &valueLength), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter value",
            "check parameter value"));
    EXPECT_EQ(zelConn_getInternalName(conn, &value, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter valueLength",
            "check parameter valueLength"));
    EXPECT_EQ(zelConn_getCallTimeout(conn, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter value",
            "check parameter value"));
    EXPECT_EQ(zelConn_getStmtCacheSize(conn, nullptr), -1);
    EXPECT_TRUE(failedWith("ZEL-1046: parameter cacheSize",
            "check parameter cacheSize"));
}

TEST_F(ZelConnAttrTest, CallTimeoutNeedsClient18Point1)
{
    uint32_t value = 0;
    // A copy, so that lowering the version changes this local record and not the one the
    // environment pointed to.
    zelVersionInfo oldClient = *conn->header.env->versionInfo;
    const zelVersionInfo *client = conn->header.env->versionInfo;

    ASSERT_EQ(zelConn_setCallTimeout(conn, 1500), 0) << lastMessage();
    ASSERT_EQ(zelConn_getCallTimeout(conn, &value), 0) << lastMessage();
    EXPECT_EQ(value, 1500u);

    oldClient.major = 18;
    oldClient.minor = 0;
    // From here until the pointer is put back the environment refers to a local variable. The
    // checks in between are EXPECT and not ASSERT, so a failure cannot return early and leave a
    // dangling pointer for the teardown.
    conn->header.env->versionInfo = &oldClient;
    EXPECT_EQ(zelConn_getCallTimeout(conn, &value), -1);
    EXPECT_TRUE(failedWith("ZEL-1050: Varenta Client library is at version "
            "18.0 but version 18.1 or higher is needed",
            "check Varenta Client version"));
    EXPECT_EQ(zelConn_setCallTimeout(conn, 1), -1);
    conn->header.env->versionInfo = client;
}

}  // namespace
