// objectGrantTest.cpp - object types of another schema through the driver:
// a type described by SCHEMA.NAME exists for another user only while the
// owner's EXECUTE grant lasts, and then works like one of the user's own.

#include <gtest/gtest.h>

#include "objectTestSupport.h"

namespace {

const char *const otherUser = "amy";
const char *const otherPassword = "Amy#Pw-5521";

class ZelObjectGrantTest : public ZelObjectTest {
protected:
    void SetUp() override
    {
        ZelObjectTest::SetUp();
        zelConn *admin = connect(zelTestDatabase::adminUser, zelTestDatabase::adminPassword);
        ASSERT_NE(admin, nullptr) << lastMessage();
        std::string sql = std::string("create user ") + otherUser + " identified by \"" +
                          otherPassword + "\"";
        zelStmt *stmt = nullptr;
        ASSERT_EQ(zelConn_prepareStmt(admin, sql.data(), (uint32_t) sql.size(), &stmt), 0)
                << lastMessage();
        stmts.push_back(stmt);
        ASSERT_EQ(zelStmt_execute(stmt, 0, nullptr), 0) << lastMessage();
        other = connect(otherUser, otherPassword);
        ASSERT_NE(other, nullptr) << lastMessage();
    }

    // the type as the other user describes it, or none
    zelObjectType *describeAsOther(const std::string &name)
    {
        zelObjectType *objType = nullptr;
        if (zelConn_getObjectType(other, name.data(), (uint32_t) name.size(), &objType) == 0)
            types.push_back(objType);
        return objType;
    }

    zelConn *other = nullptr;
};

TEST_F(ZelObjectGrantTest, AnotherSchemasTypeNeedsTheOwnersGrant)
{
    EXPECT_EQ(describeAsOther("SCOTT.ZPOINT"), nullptr);
    EXPECT_TRUE(failedWith("ZKV-04043")) << lastMessage();

    run("grant execute on zpoint to amy");
    zelObjectType *point = describeAsOther("SCOTT.ZPOINT");
    ASSERT_NE(point, nullptr) << lastMessage();
    zelObjectTypeInfo info;
    ASSERT_EQ(zelObjectType_getInfo(point, &info), 0);
    EXPECT_EQ(std::string(info.schema, info.schemaLength), "SCOTT");
    EXPECT_EQ(std::string(info.name, info.nameLength), "ZPOINT");
    EXPECT_EQ(info.numAttributes, 6);
    // unqualified, the name is looked for in the user's own schema
    EXPECT_EQ(describeAsOther("ZPOINT"), nullptr);

    zelObject *obj = create(point);
    ASSERT_NE(obj, nullptr) << lastMessage();
    zelData value = bytes("granted");
    ASSERT_EQ(zelObject_setAttributeValue(obj, attr(point, "LABEL"), ZEL_NATIVE_BYTES, &value), 0)
            << lastMessage();
    zelData got = {};
    ASSERT_EQ(zelObject_getAttributeValue(obj, attr(point, "LABEL"), ZEL_NATIVE_BYTES, &got), 0);
    EXPECT_EQ(text(got), "granted");

    run("revoke execute on zpoint from amy");
    EXPECT_EQ(describeAsOther("SCOTT.ZPOINT"), nullptr);
    EXPECT_TRUE(failedWith("ZKV-04043")) << lastMessage();
}

} // namespace
