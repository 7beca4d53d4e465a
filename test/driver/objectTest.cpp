// Object types and instances: types described by name with their
// attributes and element types, attribute and element values in their
// native forms, sparse collections, copies, the checks of types and
// collections, object variables, and the connection's close freeing what
// is still open.
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "objectTestSupport.h"
#include "zelLob.h"

namespace {

// the describe of object and collection types, with an element and an
// attribute that are objects themselves
TEST_F(ZelObjectTest, TypesAttributesAndElements)
{
    // The info structure is filled again and again in this test, so each check must come before
    // the next zelObjectType_getInfo call. The element's objectType is read straight from info and
    // is not added to types, so the fixture does not release it.
    zelObjectTypeInfo info;
    ASSERT_EQ(zelObjectType_getInfo(type("ZPOINTS"), &info), 0);
    EXPECT_EQ(std::string(info.name, info.nameLength), "ZPOINTS");
    EXPECT_EQ(std::string(info.schema, info.schemaLength), "SCOTT");
    EXPECT_TRUE(info.isCollection);
    EXPECT_EQ(info.numAttributes, 0);
    EXPECT_EQ(info.elementTypeInfo.dbType, (uint32_t) ZEL_DB_TYPE_OBJECT);
    zelObjectTypeInfo elementInfo;
    ASSERT_EQ(zelObjectType_getInfo(info.elementTypeInfo.objectType,
            &elementInfo), 0);
    EXPECT_EQ(std::string(elementInfo.name, elementInfo.nameLength),
            "ZPOINT");
    EXPECT_FALSE(elementInfo.isCollection);
    EXPECT_EQ(elementInfo.numAttributes, 6);

    // The name is given in lower case and with its schema, and must be found just as the plain
    // upper-case names are. Its elements are scalars, so their type info has a database type but a
    // null objectType.
    ASSERT_EQ(zelObjectType_getInfo(type("scott.znums"), &info), 0);
    EXPECT_EQ(info.elementTypeInfo.dbType, (uint32_t) ZEL_DB_TYPE_NUMBER);
    EXPECT_EQ(info.elementTypeInfo.objectType, nullptr);

    zelObjectType *line = type("ZLINE");
    zelObjectAttr *all[2] = {};
    ASSERT_EQ(zelObjectType_getAttributes(line, 2, all), 0) << lastMessage();
    // The two attributes are references that TearDown must release. assign replaces whatever attrs
    // held, which loses nothing here because attr() has not been called yet in this test; after
    // such a call the handles have to be appended instead.
    attrs.assign(all, all + 2);
    zelObjectAttrInfo attrInfo;
    ASSERT_EQ(zelObjectAttr_getInfo(all[0], &attrInfo), 0);
    EXPECT_EQ(std::string(attrInfo.name, attrInfo.nameLength), "NAME");
    EXPECT_EQ(attrInfo.typeInfo.dbType, (uint32_t) ZEL_DB_TYPE_VARCHAR);
    ASSERT_EQ(zelObjectAttr_getInfo(all[1], &attrInfo), 0);
    EXPECT_EQ(std::string(attrInfo.name, attrInfo.nameLength), "START_AT");
    ASSERT_NE(attrInfo.typeInfo.objectType, nullptr);
    ASSERT_EQ(zelObjectType_getInfo(attrInfo.typeInfo.objectType, &info), 0);
    EXPECT_EQ(std::string(info.name, info.nameLength), "ZPOINT");
}

// Calls that fail must leave nothing behind: an unknown name leaves the output pointer null, and
// an array that is too small is refused as a whole, not filled as far as it goes.
TEST_F(ZelObjectTest, UnknownTypeAndShortAttributeArray)
{
    zelObjectType *objType = nullptr;
    EXPECT_EQ(zelConn_getObjectType(conn, "NOSUCH", 6, &objType), -1);
    EXPECT_EQ(objType, nullptr);
    EXPECT_TRUE(failedWith("ZKV-04043")) << lastMessage();

    zelObjectType *point = type("ZPOINT");
    // ZPOINT has 6 attributes. The vector has room for all of them, but the call is told 5, one
    // too few, so a slot that is no longer null would mean that the refused call had written to
    // it.
    std::vector<zelObjectAttr *> all(6, nullptr);
    EXPECT_EQ(zelObjectType_getAttributes(point, 5, all.data()), -1);
    EXPECT_TRUE(failedWith("ZEL-1018: array size of 5 is too small"));
    for (zelObjectAttr *each : all)
        EXPECT_EQ(each, nullptr);
    // the type holds only the references of this test
    EXPECT_EQ(point->header.refCount, 1u);
}

// every attribute written and read back in its native forms, and nulls
TEST_F(ZelObjectTest, AttributeValuesRoundTrip)
{
    zelObjectType *point = type("ZPOINT");
    zelObject *obj = create(point);
    ASSERT_NE(obj, nullptr);
    zelData data = {};

    struct Case {
        const char *attribute;
        uint32_t nativeType;
        zelData in;
    };
    zelData when = {};
    // The date is a leap day with a time of day. The comparison below checks the day, 29, and the
    // second, 15, so losing either the date or the time part is noticed.
    when.value.asTimestamp = { 2024, 2, 29, 13, 14, 15, 0, 0, 0 };
    zelData weight = {};
    weight.value.asDouble = 2.5;
    // There is one row for each of the six attributes of zpoint, so a new attribute there needs a
    // row here. BITS passes its length of 3 because its first byte is zero, where strlen would
    // stop and give 0. LABEL holds a two-byte character, so its length in bytes, 5, differs from
    // its 4 characters.
    Case cases[] = {
        { "X", ZEL_NATIVE_INT64, number(-42) },
        { "Y", ZEL_NATIVE_BYTES, bytes("1234.5678") },
        { "LABEL", ZEL_NATIVE_BYTES, bytes("caf\xc3\xa9") },
        { "BORN", ZEL_NATIVE_TIMESTAMP, when },
        { "BITS", ZEL_NATIVE_BYTES, bytes("\x00\xff\x01", 3) },
        { "WEIGHT", ZEL_NATIVE_DOUBLE, weight },
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.attribute);
        zelObjectAttr *a = attr(point, c.attribute);
        ASSERT_NE(a, nullptr);
        // An attribute of a new object reads as null until it is set. The same data record then
        // takes the second read, so its isNull has to be cleared by that read.
        ASSERT_EQ(zelObject_getAttributeValue(obj, a, c.nativeType, &data),
                0) << lastMessage();
        EXPECT_TRUE(data.isNull);
        ASSERT_EQ(zelObject_setAttributeValue(obj, a, c.nativeType, &c.in),
                0) << lastMessage();
        ASSERT_EQ(zelObject_getAttributeValue(obj, a, c.nativeType, &data),
                0) << lastMessage();
        EXPECT_FALSE(data.isNull);
        // The native type decides which member of the value holds the result. Y is a NUMBER
        // written and read as text, so "1234.5678" must come back with the same digits.
        switch (c.nativeType) {
            case ZEL_NATIVE_INT64:
                EXPECT_EQ(data.value.asInt64, c.in.value.asInt64);
                break;
            case ZEL_NATIVE_DOUBLE:
                EXPECT_EQ(data.value.asDouble, c.in.value.asDouble);
                break;
            case ZEL_NATIVE_BYTES:
                EXPECT_EQ(text(data), text(c.in));
                break;
            case ZEL_NATIVE_TIMESTAMP:
                EXPECT_EQ(data.value.asTimestamp.day, 29);
                EXPECT_EQ(data.value.asTimestamp.second, 15);
                break;
        }
    }
    // a NUMBER read in the other forms, and made null again
    zelObjectAttr *x = attr(point, "X");
    // X still holds the -42 from the first row of the table, and is now read as a double and as
    // text without being written again.
    ASSERT_EQ(zelObject_getAttributeValue(obj, x, ZEL_NATIVE_DOUBLE, &data),
            0);
    EXPECT_EQ(data.value.asDouble, -42.0);
    ASSERT_EQ(zelObject_getAttributeValue(obj, x, ZEL_NATIVE_BYTES, &data),
            0);
    EXPECT_EQ(text(data), "-42");
    // The value is left zero and isNull alone is set. If the flag were ignored, X would read back
    // as the number 0 and not as null.
    zelData null = {};
    null.isNull = 1;
    ASSERT_EQ(zelObject_setAttributeValue(obj, x, ZEL_NATIVE_INT64, &null),
            0);
    ASSERT_EQ(zelObject_getAttributeValue(obj, x, ZEL_NATIVE_INT64, &data),
            0);
    EXPECT_TRUE(data.isNull);
    // no conversion between a text attribute and a double
    EXPECT_EQ(zelObject_getAttributeValue(obj, attr(point, "LABEL"),
            ZEL_NATIVE_DOUBLE, &data), -1);
    // In the message, 2001 is the database type of the varchar2 attribute LABEL, and 3003 is the
    // native type that was asked for, ZEL_NATIVE_DOUBLE.
    EXPECT_TRUE(failedWith("ZEL-1014: conversion between Varenta type 2001 "
            "and native type 3003 is not implemented"));
}

// an object attribute holds a copy of the object given; one of another
// type is refused, and so is an attribute of another type
TEST_F(ZelObjectTest, ObjectAttributesAndTheirTypes)
{
    zelObjectType *line = type("ZLINE"), *point = type("ZPOINT");
    zelObject *obj = create(line);
    zelObject *start = create(point);
    zelData x = number(7);
    ASSERT_EQ(zelObject_setAttributeValue(start, attr(point, "X"),
            ZEL_NATIVE_INT64, &x), 0);
    zelObjectAttr *startAt = attr(line, "START_AT");
    zelData value = {};
    value.value.asObject = start;
    ASSERT_EQ(zelObject_setAttributeValue(obj, startAt, ZEL_NATIVE_OBJECT,
            &value), 0) << lastMessage();

    zelData out = {};
    ASSERT_EQ(zelObject_getAttributeValue(obj, startAt, ZEL_NATIVE_OBJECT,
            &out), 0) << lastMessage();
    ASSERT_FALSE(out.isNull);
    zelObject *inner = out.value.asObject;
    // Reading an object attribute hands out a handle that the test must release. It is added after
    // obj, and TearDown releases in the order of adding, so inner is released after the object it
    // depends on.
    objects.push_back(inner);
    EXPECT_EQ(inner->dependsOn, obj);
    zelData innerX = {};
    // The attribute was described from ZPOINT by name, while inner got its type through START_AT
    // of ZLINE. The two must count as the same type for this read to work.
    ASSERT_EQ(zelObject_getAttributeValue(inner, attr(point, "X"),
            ZEL_NATIVE_INT64, &innerX), 0) << lastMessage();
    EXPECT_EQ(innerX.value.asInt64, 7);

    // obj is itself a ZLINE, so it cannot go into START_AT, which takes a ZPOINT. The message has
    // to name the type found first and the type expected second.
    value.value.asObject = obj;
    EXPECT_EQ(zelObject_setAttributeValue(obj, startAt, ZEL_NATIVE_OBJECT,
            &value), -1);
    EXPECT_TRUE(failedWith("ZEL-1056: found object of type SCOTT.ZLINE when "
            "expecting object of type SCOTT.ZPOINT", "check type"));
    EXPECT_EQ(zelObject_getAttributeValue(obj, attr(point, "LABEL"),
            ZEL_NATIVE_BYTES, &out), -1);
    EXPECT_TRUE(failedWith("ZEL-1022: attribute LABEL is not part of object "
            "type SCOTT.ZLINE"));
    // The value still holds obj, but what is checked here is that an object which is not a
    // collection refuses an append.
    EXPECT_EQ(zelObject_appendElement(obj, ZEL_NATIVE_OBJECT, &value), -1);
    EXPECT_TRUE(failedWith("ZEL-1023: object SCOTT.ZLINE is not a "
            "collection"));
}

// a collection attribute is read and written by its instance's pointer
TEST_F(ZelObjectTest, CollectionAttribute)
{
    // This type is needed by this test alone, so it is made here and not in SetUp. It can name
    // zpoints because SetUp has created that already.
    run("create type zpoly as object (name varchar2(10), pts zpoints)");
    zelObjectType *poly = type("ZPOLY"), *points = type("ZPOINTS");
    zelObject *obj = create(poly), *list = create(points);
    zelData value = {};
    value.value.asObject = create(type("ZPOINT"));
    // The same point is appended twice, and each append must add an element of its own, which
    // gives the size of 2 checked at the end.
    ASSERT_EQ(zelObject_appendElement(list, ZEL_NATIVE_OBJECT, &value), 0);
    ASSERT_EQ(zelObject_appendElement(list, ZEL_NATIVE_OBJECT, &value), 0);
    zelObjectAttr *pts = attr(poly, "PTS");
    value.value.asObject = list;
    ASSERT_EQ(zelObject_setAttributeValue(obj, pts, ZEL_NATIVE_OBJECT,
            &value), 0) << lastMessage();
    ASSERT_EQ(zelObject_getAttributeValue(obj, pts, ZEL_NATIVE_OBJECT,
            &value), 0) << lastMessage();
    ASSERT_FALSE(value.isNull);
    // The record that passed list in has been overwritten by the read, so asObject is now the
    // handle read from PTS. list is in objects already through create(), and this handle has to be
    // added by hand.
    objects.push_back(value.value.asObject);
    int32_t size = 0;
    ASSERT_EQ(zelObject_getSize(value.value.asObject, &size), 0)
            << lastMessage();
    EXPECT_EQ(size, 2);
}

// a sparse collection keeps the indexes it was given: walking, holes,
// and an empty one that has no first index
TEST_F(ZelObjectTest, SparseCollectionIndexes)
{
    zelObject *obj = create(type("ZSPARSE"));
    // Both start with values the call should not give for an empty collection: exists must be
    // changed to 0, while index must be left at 99.
    int32_t index = 99;
    int exists = 1;
    ASSERT_EQ(zelObject_getFirstIndex(obj, &index, &exists), 0)
            << lastMessage();
    EXPECT_FALSE(exists);
    EXPECT_EQ(index, 99);

    // The indexes are set out of order and one is negative, so the walks below show that the order
    // comes from the index and not from the time of insertion. The string element lives until the
    // end of its round, which covers the call that reads it through the record.
    for (const char *at : { "-5", "10", "3" }) {
        std::string element = std::string("v") + at;
        zelData value = bytes(element);
        ASSERT_EQ(zelObject_setElementValueByIndex(obj, atoi(at),
                ZEL_NATIVE_BYTES, &value), 0) << lastMessage();
    }
    // Deleting 3 leaves a hole between -5 and 10. Reading there is an error, not a null value, and
    // the neighbours keep their indexes.
    ASSERT_EQ(zelObject_deleteElementByIndex(obj, 3), 0) << lastMessage();
    zelData out = {};
    EXPECT_EQ(zelObject_getElementValueByIndex(obj, 3, ZEL_NATIVE_BYTES,
            &out), -1);
    EXPECT_TRUE(failedWith("ZEL-1024: element at index 3 does not exist"));
    ASSERT_EQ(zelObject_getElementExistsByIndex(obj, 10, &exists), 0);
    EXPECT_TRUE(exists);

    std::vector<int32_t> forward, backward;
    // index is passed by value as the place to start from and by pointer for the result, so one
    // variable serves both. The walk goes from -5 to 10, and then exists becomes 0 and ends the
    // loop before index is used again. A failing call leaves the test, so the loop cannot go on
    // with an old exists.
    ASSERT_EQ(zelObject_getFirstIndex(obj, &index, &exists), 0);
    while (exists) {
        forward.push_back(index);
        ASSERT_EQ(zelObject_getNextIndex(obj, index, &index, &exists), 0);
    }
    ASSERT_EQ(zelObject_getLastIndex(obj, &index, &exists), 0);
    while (exists) {
        backward.push_back(index);
        ASSERT_EQ(zelObject_getPrevIndex(obj, index, &index, &exists), 0);
    }
    EXPECT_EQ(forward, (std::vector<int32_t>{ -5, 10 }));
    EXPECT_EQ(backward, (std::vector<int32_t>{ 10, -5 }));
    ASSERT_EQ(zelObject_getElementValueByIndex(obj, -5, ZEL_NATIVE_BYTES,
            &out), 0);
    EXPECT_EQ(text(out), "v-5");
    int32_t size = 0;
    // The size counts the elements present, 2, and not the span from -5 to 10.
    ASSERT_EQ(zelObject_getSize(obj, &size), 0);
    EXPECT_EQ(size, 2);
}

// a copy shares nothing with its source, objects inside elements included
TEST_F(ZelObjectTest, CopyIsIndependent)
{
    zelObjectType *points = type("ZPOINTS");
    zelObjectType *point = type("ZPOINT");
    zelObject *list = create(points);
    zelObject *one = create(point);
    zelObjectAttr *x = attr(point, "X");
    zelData value = number(1);
    ASSERT_EQ(zelObject_setAttributeValue(one, x, ZEL_NATIVE_INT64, &value),
            0);
    value.value.asObject = one;
    ASSERT_EQ(zelObject_appendElement(list, ZEL_NATIVE_OBJECT, &value), 0)
            << lastMessage();

    zelObject *copy = nullptr;
    ASSERT_EQ(zelObject_copy(list, &copy), 0) << lastMessage();
    objects.push_back(copy);
    // This takes away the only element of the source after the copy was made. If the two shared
    // their contents, the copy's size would fall to 0 as well.
    ASSERT_EQ(zelObject_trim(list, 1), 0) << lastMessage();
    int32_t size = -1;
    ASSERT_EQ(zelObject_getSize(list, &size), 0);
    EXPECT_EQ(size, 0);
    ASSERT_EQ(zelObject_getSize(copy, &size), 0);
    EXPECT_EQ(size, 1);
    // the indexes of a VARRAY run from 0
    int32_t index = -1;
    int exists = 0;
    // With one element the last index of the copy is 0, while the trimmed source reports that it
    // has no first index.
    ASSERT_EQ(zelObject_getLastIndex(copy, &index, &exists), 0)
            << lastMessage();
    EXPECT_TRUE(exists);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(zelObject_getFirstIndex(list, &index, &exists), 0);
    EXPECT_FALSE(exists);
    zelData element = {};
    // The point inside the copy must still have X equal to 1 although its source element is gone.
    // The element is a handle of its own and is added to objects for release.
    ASSERT_EQ(zelObject_getElementValueByIndex(copy, 0, ZEL_NATIVE_OBJECT,
            &element), 0) << lastMessage();
    objects.push_back(element.value.asObject);
    ASSERT_EQ(zelObject_getAttributeValue(element.value.asObject, x,
            ZEL_NATIVE_INT64, &value), 0);
    EXPECT_EQ(value.value.asInt64, 1);
}

// closing a connection frees its open objects, then its LOBs, after
// which they only refuse work until released
TEST_F(ZelObjectTest, ConnectionCloseFreesOpenObjectsAndLobs)
{
    // A second connection is used because the test closes it, while the fixture's own stays open
    // for TearDown.
    zelConn *other = connect();
    ASSERT_NE(other, nullptr);
    zelObjectType *point = type("ZPOINT", other);
    zelObject *first = create(point), *second = create(point);
    zelObjectAttr *labelAttr = attr(point, "LABEL");
    zelData label = bytes("kept"), out = {};
    ASSERT_EQ(zelObject_setAttributeValue(first, labelAttr,
            ZEL_NATIVE_BYTES, &label), 0) << lastMessage();
    zelLob *lob = nullptr;
    ASSERT_EQ(zelConn_newTempLob(other, ZEL_DB_TYPE_CLOB, &lob), 0);
    // The two points take two slots; the LOB is open on the same connection but is not counted in
    // this list.
    EXPECT_EQ(other->objects->numUsedSlots, 2u);

    ASSERT_EQ(zelConn_close(other, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr, 0),
            0) << lastMessage();
    EXPECT_EQ(other->objects->numUsedSlots, 0u);
    // The close frees the instances but not the handles. They stay readable with a null instance,
    // and TearDown still releases them and expects success.
    EXPECT_EQ(first->instance, nullptr);
    EXPECT_EQ(second->instance, nullptr);
    EXPECT_EQ(lob->locator, nullptr);
    zelObject *copy = nullptr;
    EXPECT_EQ(zelObject_copy(second, &copy), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected"));
    EXPECT_EQ(zelObject_getAttributeValue(first, labelAttr,
            ZEL_NATIVE_BYTES, &out), -1);
    EXPECT_TRUE(failedWith("ZEL-1010: not connected"));
    // No list of the fixture holds the LOB, so it is released here, after its connection has
    // closed, and that must succeed.
    EXPECT_EQ(zelLob_release(lob), 0);
}

// in a threaded environment the connection's close and the objects' own
// releases on another thread free each instance once between them
TEST_F(ZelObjectTest, CloseRacesReleasesOnAnotherThread)
{
    zelCommonCreateParams common;
    ASSERT_EQ(zelContext_initCommonCreateParams(context, &common), 0);
    // The flag is added to the defaults that the init call filled in, so the other create modes
    // are kept.
    common.createMode |= ZEL_MODE_CREATE_THREADED;
    zelConn *other = connect(zelTestDatabase::user,
            zelTestDatabase::password, nullptr, &common);
    ASSERT_NE(other, nullptr) << lastMessage();
    zelObjectType *point = type("ZPOINT", other);
    // These objects are not made with create(), because that would add them to objects and
    // TearDown would release them a second time after the thread below has done so.
    std::vector<zelObject *> many(200, nullptr);
    for (zelObject *&obj : many)
        ASSERT_EQ(zelObjectType_createObject(point, &obj), 0);
    std::thread releaser([&] {
        for (zelObject *obj : many)
            EXPECT_EQ(zelObject_release(obj), 0);
    });
    // From the start of the thread until its join only EXPECT may be used. A failing ASSERT would
    // return at once, and destroying a std::thread that has not been joined ends the whole
    // program.
    EXPECT_EQ(zelConn_close(other, ZEL_MODE_CONN_CLOSE_DEFAULT, nullptr, 0),
            0) << lastMessage();
    releaser.join();
    // Whichever side reached an object first, no slot may stay in use. The count is read after the
    // join, so no release is still running.
    EXPECT_EQ(other->objects->numUsedSlots, 0u);
}

// object variables need their type, and take objects of that type only
TEST_F(ZelObjectTest, ObjectVariables)
{
    zelVar *var = nullptr;
    zelData *data = nullptr;
    EXPECT_EQ(zelConn_newVar(conn, ZEL_DB_TYPE_OBJECT, ZEL_NATIVE_OBJECT, 1,
            0, 0, nullptr, &var, &data), -1);
    EXPECT_TRUE(failedWith("ZEL-1025: no object type specified for object "
            "variable"));

    zelObjectType *point = type("ZPOINT");
    // The variable has two positions, and data points to their records. The refused ZLINE goes to
    // position 0 and the accepted point to position 1.
    ASSERT_EQ(zelConn_newVar(conn, ZEL_DB_TYPE_OBJECT, ZEL_NATIVE_OBJECT, 2,
            0, 0, point, &var, &data), 0) << lastMessage();
    vars.push_back(var);
    EXPECT_EQ(zelVar_setFromObject(var, 0, create(type("ZLINE"))), -1);
    EXPECT_TRUE(failedWith("ZEL-1056: found object of type SCOTT.ZLINE when "
            "expecting object of type SCOTT.ZPOINT"));
    zelObject *obj = create(point);
    ASSERT_EQ(zelVar_setFromObject(var, 1, obj), 0) << lastMessage();
    // The record holds the very handle that was passed in, not a copy of it.
    EXPECT_EQ(data[1].value.asObject, obj);
    EXPECT_FALSE(data[1].isNull);
}


} // namespace
