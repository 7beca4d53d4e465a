// objectTestSupport.h - what the object suites share: a connection with
// object and collection types of every kind, and the types, attributes and
// objects a test makes, released at the end.
#ifndef OBJECT_TEST_SUPPORT_H
#define OBJECT_TEST_SUPPORT_H

#include <cstring>
#include <string>
#include <vector>

#include "stmtTestSupport.h"
#include "zelObject.h"

// Gives the object tests a schema with known types and cleans up the handles they use. SetUp
// creates the types through run(), and the tests then get handles from type(), attr() and
// create(), which note each one in a list for TearDown to release. A handle that a test obtains in
// another way has to be added to its list by hand or released by the test, but not both. The
// static helpers turn plain values into zelData records and back.
class ZelObjectTest : public ZelStmtTestBase {
protected:
    void SetUp() override
    {
        ZelStmtTestBase::SetUp();
        // zpoint has to come first, since zline and zpoints are built on it. Tests rely on its six
        // attributes and their names.
        run("create type zpoint as object (x number(9), y number, "
            "label varchar2(20), born date, bits raw(8), weight "
            "binary_double)");
        run("create type zline as object (name varchar2(10), "
            "start_at zpoint)");
        run("create type zpoints as varray(5) of zpoint");
        run("create type znums as table of number");
        run("create type zsparse as table of varchar2(10) index by "
            "pls_integer");
    }

    // The handles go before the base class is torn down, objects first and types last. EXPECT lets
    // the remaining releases run when one fails.
    void TearDown() override
    {
        for (zelObject *obj : objects)
            EXPECT_EQ(zelObject_release(obj), 0) << lastMessage();
        for (zelObjectAttr *attr : attrs)
            EXPECT_EQ(zelObjectAttr_release(attr), 0) << lastMessage();
        for (zelObjectType *type : types)
            EXPECT_EQ(zelObjectType_release(type), 0) << lastMessage();
        ZelStmtTestBase::TearDown();
    }

    // A failing ASSERT here leaves this helper only; the calling test carries on with the failure
    // recorded.
    void run(const std::string &sql)
    {
        zelStmt *stmt = prepare(sql);
        ASSERT_NE(stmt, nullptr) << lastMessage();
        ASSERT_EQ(zelStmt_execute(stmt, 0, nullptr), 0) << sql << ": "
                << lastMessage();
    }

    // Without a connection in on, the fixture's own is used. Each successful call adds an entry to
    // types, even for a name asked for before.
    zelObjectType *type(const std::string &name, zelConn *on = nullptr)
    {
        zelObjectType *objType = nullptr;
        EXPECT_EQ(zelConn_getObjectType(on ? on : conn, name.data(),
                (uint32_t) name.size(), &objType), 0) << lastMessage();
        if (objType)
            types.push_back(objType);
        return objType;
    }

    zelObject *create(zelObjectType *objType)
    {
        zelObject *obj = nullptr;
        EXPECT_EQ(zelObjectType_createObject(objType, &obj), 0)
                << lastMessage();
        if (obj)
            objects.push_back(obj);
        return obj;
    }

    // the attributes of a type by name
    zelObjectAttr *attr(zelObjectType *objType, const std::string &name)
    {
        zelObjectTypeInfo info;
        EXPECT_EQ(zelObjectType_getInfo(objType, &info), 0);
        // The library hands out all attributes at once, so the match is kept and the others are
        // released here. Names are compared exactly, so "X" is found and "x" gives null.
        std::vector<zelObjectAttr *> all(info.numAttributes);
        EXPECT_EQ(zelObjectType_getAttributes(objType, info.numAttributes,
                all.data()), 0) << lastMessage();
        zelObjectAttr *found = nullptr;
        for (zelObjectAttr *each : all) {
            zelObjectAttrInfo attrInfo;
            EXPECT_EQ(zelObjectAttr_getInfo(each, &attrInfo), 0);
            if (std::string(attrInfo.name, attrInfo.nameLength) == name)
                found = each;
            else
                EXPECT_EQ(zelObjectAttr_release(each), 0);
        }
        if (found)
            attrs.push_back(found);
        return found;
    }

    // bytes that outlive the record: literals, or strings the caller keeps
    static zelData bytes(const char *text, size_t length)
    {
        // The bytes are not copied, and the zeroed record means not null.
        zelData data = {};
        data.value.asBytes.ptr = const_cast<char *>(text);
        data.value.asBytes.length = (uint32_t) length;
        return data;
    }
    static zelData bytes(const char *text)
    {
        // This form stops at the first zero byte, so binary data needs the one with a length.
        return bytes(text, strlen(text));
    }
    static zelData bytes(const std::string &text)
    {
        return bytes(text.data(), text.size());
    }

    static std::string text(const zelData &data)
    {
        return std::string(data.value.asBytes.ptr, data.value.asBytes.length);
    }

    static zelData number(int64_t value)
    {
        zelData data = {};
        data.value.asInt64 = value;
        return data;
    }

    std::vector<zelObject *> objects;
    std::vector<zelObjectAttr *> attrs;
    std::vector<zelObjectType *> types;
};

#endif // OBJECT_TEST_SUPPORT_H
