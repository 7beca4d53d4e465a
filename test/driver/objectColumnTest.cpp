// Objects in table columns: bound on insert and fetched back, nulls among
// them, collections whose fetched instances the objects own, defines
// of another type refused, objects a block gives out and objects DML
// returns.
#include <string>
#include <vector>

#include "objectTestSupport.h"

namespace {

// objects bound into table columns and fetched back, a null among them,
// and a collection column whose fetched instances the objects own
class ZelObjectColumnTest : public ZelObjectTest {
protected:
    // The columns take nulls, so each test fills only the one it needs and leaves the other out of
    // its insert.
    void SetUp() override
    {
        ZelObjectTest::SetUp();
        run("create table zshapes (id number(9), p zpoint, ps zpoints)");
    }

    // an object variable of one element standing for obj, or null
    zelVar *objectVar(zelObjectType *objType, zelObject *obj)
    {
        // The element of a new variable is null until an object is set, so a null obj needs no
        // further call. The variable goes into vars as soon as it exists, and the caller only
        // borrows it.
        zelVar *var = nullptr;
        zelData *data = nullptr;
        EXPECT_EQ(zelConn_newVar(conn, ZEL_DB_TYPE_OBJECT, ZEL_NATIVE_OBJECT,
                1, 0, 0, objType, &var, &data), 0) << lastMessage();
        if (!var)
            return nullptr;
        vars.push_back(var);
        if (obj) {
            EXPECT_EQ(zelVar_setFromObject(var, 0, obj), 0) << lastMessage();
        }
        return var;
    }

    // The column and the id become part of the SQL text and only the object is bound. The helper
    // returns void because the ASSERT macros need that; a failed one leaves this helper but does
    // not stop the calling test.
    void insert(int id, const char *column, zelVar *var)
    {
        zelStmt *stmt = prepare("insert into zshapes (id, " +
                std::string(column) + ") values (" + std::to_string(id) +
                ", :1)");
        ASSERT_NE(stmt, nullptr) << lastMessage();
        ASSERT_EQ(zelStmt_bindByPos(stmt, 1, var), 0) << lastMessage();
        ASSERT_EQ(zelStmt_execute(stmt, 0, nullptr), 0) << lastMessage();
    }

    // a new object whose attribute x holds value
    zelObject *pointAt(zelObjectType *objType, zelObjectAttr *x,
            int64_t value)
    {
        // Only x is set; the object's other attributes stay as creation left them. x must be an
        // attribute of objType.
        zelObject *obj = create(objType);
        zelData data = number(value);
        EXPECT_EQ(zelObject_setAttributeValue(obj, x, ZEL_NATIVE_INT64,
                &data), 0) << lastMessage();
        return obj;
    }

    // the values of the only column of a query, one per row
    std::vector<zelData> fetchAll(zelStmt *stmt)
    {
        // Copies the zelData structures only. An object in a row is still the one the variable
        // refers to, with no reference added, so a caller that needs it beyond the statement's
        // next fetch must take one.
        std::vector<zelData> rows;
        EXPECT_EQ(zelStmt_execute(stmt, 0, nullptr), 0) << lastMessage();
        uint32_t index = 0, numRows = 0;
        // Starts as 1 so that at least one fetch is made; from then on the fetch itself tells
        // whether rows remain.
        int more = 1;
        while (more) {
            // After an error the loop has to end, since more may still be set. The rows gathered
            // so far are returned and the failure is recorded.
            if (zelStmt_fetchRows(stmt, 10, &index, &numRows, &more) < 0) {
                ADD_FAILURE() << lastMessage();
                break;
            }
            // The new rows begin at index in the variable's buffer and not necessarily at 0.
            for (uint32_t i = 0; i < numRows; i++)
                rows.push_back(
                        stmt->queryVars[0]->buffer.externalData[index + i]);
        }
        return rows;
    }
};

TEST_F(ZelObjectColumnTest, ObjectsInsertedAndFetched)
{
    zelObjectType *point = type("ZPOINT");
    zelObjectAttr *x = attr(point, "X");
    zelObject *obj = pointAt(point, x, 5);
    zelData value = {};
    insert(1, "p", objectVar(point, obj));
    // No object is set, so the insert binds a null for the whole column, which differs from an
    // object whose attributes are null.
    zelVar *nullVar = objectVar(point, nullptr);
    insert(2, "p", nullVar);

    zelStmt *stmt = prepare("select p from zshapes order by id");
    std::vector<zelData> rows = fetchAll(stmt);
    ASSERT_EQ(rows.size(), 2u);
    zelQueryInfo info;
    ASSERT_EQ(zelStmt_getQueryInfo(stmt, 1, &info), 0);
    ASSERT_NE(info.typeInfo.objectType, nullptr);
    // The type looked up by name and the one described by the query may be separate handles, so
    // they are compared as types and not as pointers.
    EXPECT_TRUE(zelObjectType_isSame(info.typeInfo.objectType, point));
    ASSERT_FALSE(rows[0].isNull);
    zelObject *fetched = rows[0].value.asObject;
    // The row must come back as an instance of its own. If it were the bound object, reading 5
    // from it would prove nothing about the column.
    ASSERT_NE(fetched, obj);
    ASSERT_EQ(zelObject_getAttributeValue(fetched, x, ZEL_NATIVE_INT64,
            &value), 0) << lastMessage();
    EXPECT_EQ(value.value.asInt64, 5);
    EXPECT_TRUE(rows[1].isNull);

    // a variable of another type cannot be defined on the column
    zelStmt *again = prepare("select p from zshapes");
    // The define is tried on an executed query, whose column type is there to be compared with the
    // variable's.
    ASSERT_EQ(zelStmt_execute(again, 0, nullptr), 0);
    // In the message the found type is that of the variable and the expected one that of the
    // column.
    EXPECT_EQ(zelStmt_define(again, 1, objectVar(type("ZLINE"), nullptr)),
            -1);
    EXPECT_TRUE(failedWith("ZEL-1056: found object of type SCOTT.ZLINE when "
            "expecting object of type SCOTT.ZPOINT"));
}

TEST_F(ZelObjectColumnTest, CollectionsInsertedAndFetched)
{
    zelObjectType *points = type("ZPOINTS"), *point = type("ZPOINT");
    zelObject *list = create(points);
    zelData value = {};
    // One point is appended three times. Each append counts as an element, so the fetched size
    // must be 3.
    value.value.asObject = create(point);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(zelObject_appendElement(list, ZEL_NATIVE_OBJECT, &value),
                0) << lastMessage();
    insert(1, "ps", objectVar(points, list));
    // An empty collection is not a null one: this row must come back with isNull unset and a size
    // of 0.
    insert(2, "ps", objectVar(points, create(points)));

    std::vector<zelData> rows = fetchAll(prepare(
            "select ps from zshapes order by id"));
    ASSERT_EQ(rows.size(), 2u);
    // Starts at a value no collection can have, so a call that leaves it untouched cannot pass for
    // a size.
    int32_t size = -1;
    ASSERT_FALSE(rows[0].isNull);
    ASSERT_EQ(zelObject_getSize(rows[0].value.asObject, &size), 0);
    EXPECT_EQ(size, 3);
    ASSERT_FALSE(rows[1].isNull);
    ASSERT_EQ(zelObject_getSize(rows[1].value.asObject, &size), 0);
    EXPECT_EQ(size, 0);
    // The flag must be set on the collection the fetch made, as part of the object's ownership of
    // its instance.
    EXPECT_TRUE(rows[0].value.asObject->freeIndicator);
}

// an object kept from one fetch keeps its value through the next
TEST_F(ZelObjectColumnTest, FetchedObjectOutlivesTheNextFetch)
{
    zelObjectType *point = type("ZPOINT");
    zelObjectAttr *x = attr(point, "X");
    insert(1, "p", objectVar(point, pointAt(point, x, 1)));
    insert(2, "p", objectVar(point, pointAt(point, x, 2)));
    zelStmt *stmt = prepare("select p from zshapes order by id");
    // With one row per fetch the second fetch has to reuse the variable's only element, which is
    // the case under test.
    ASSERT_EQ(zelStmt_setFetchArraySize(stmt, 1), 0);
    ASSERT_EQ(zelStmt_execute(stmt, 0, nullptr), 0) << lastMessage();
    uint32_t index = 0, numRows = 0;
    int more = 0;
    ASSERT_EQ(zelStmt_fetchRows(stmt, 1, &index, &numRows, &more), 0);
    zelObject *first = stmt->queryVars[0]->buffer.externalData[index]
            .value.asObject;
    // Without this reference the next fetch could let go of the object. The entry in objects
    // stands for that reference, so the fixture gives it back.
    ASSERT_EQ(zelObject_addRef(first), 0);
    objects.push_back(first);
    ASSERT_EQ(zelStmt_fetchRows(stmt, 1, &index, &numRows, &more), 0);
    ASSERT_EQ(numRows, 1u);
    zelObject *second = stmt->queryVars[0]->buffer.externalData[index]
            .value.asObject;
    // The kept object must not be filled again: with a shared instance, first would read 2 instead
    // of 1 below.
    EXPECT_NE(second, first);
    zelData value = {};
    ASSERT_EQ(zelObject_getAttributeValue(first, x, ZEL_NATIVE_INT64,
            &value), 0) << lastMessage();
    EXPECT_EQ(value.value.asInt64, 1);
    ASSERT_EQ(zelObject_getAttributeValue(second, x, ZEL_NATIVE_INT64,
            &value), 0) << lastMessage();
    EXPECT_EQ(value.value.asInt64, 2);
}

// a block hands an object out into an element that was null: the
// variable's own empty instance receives the value
TEST_F(ZelObjectColumnTest, BlockGivesObjectOut)
{
    zelObjectType *point = type("ZPOINT");
    zelObjectAttr *x = attr(point, "X");
    zelObject *obj = pointAt(point, x, 5);
    zelData value = {};
    // The out variable is bound as null, so the block has to turn both the value and the null
    // state around.
    zelVar *in = objectVar(point, obj), *out = objectVar(point, nullptr);
    zelStmt *stmt = prepare("begin :o := :i; end;");
    ASSERT_NE(stmt, nullptr) << lastMessage();
    // Names are given without the colon they have in the SQL text.
    ASSERT_EQ(zelStmt_bindByName(stmt, "i", 1, in), 0) << lastMessage();
    ASSERT_EQ(zelStmt_bindByName(stmt, "o", 1, out), 0) << lastMessage();
    ASSERT_EQ(zelStmt_execute(stmt, 0, nullptr), 0) << lastMessage();

    zelData *result = &out->buffer.externalData[0];
    ASSERT_FALSE(result->isNull);
    // The assignment in the block copies the value, so the out element must not end up as the
    // caller's input object.
    ASSERT_NE(result->value.asObject, obj);
    ASSERT_EQ(zelObject_getAttributeValue(result->value.asObject, x,
            ZEL_NATIVE_INT64, &value), 0) << lastMessage();
    EXPECT_EQ(value.value.asInt64, 5);
}

// a block sets an attribute of an object attribute of a bind in place
TEST_F(ZelObjectColumnTest, BlockSetsANestedAttribute)
{
    zelObjectType *line = type("ZLINE");
    zelObjectType *point = type("ZPOINT");
    zelVar *out = objectVar(line, nullptr);
    // The bind starts out null, so the block first builds a whole line with x = 1 and only then
    // changes the nested attribute: 1 + 41 = 42.
    zelStmt *stmt = prepare("begin :l := zline('a', zpoint(1, 2, 'p', null, null, null));"
            " :l.start_at.x := :l.start_at.x + 41; end;");
    ASSERT_NE(stmt, nullptr) << lastMessage();
    ASSERT_EQ(zelStmt_bindByName(stmt, "l", 1, out), 0) << lastMessage();
    ASSERT_EQ(zelStmt_execute(stmt, 0, nullptr), 0) << lastMessage();

    // Reading an object attribute gives a handle of its own, so start is added to objects to be
    // released with the others.
    zelData start = {}, x = {};
    ASSERT_EQ(zelObject_getAttributeValue(out->buffer.externalData[0].value.asObject,
            attr(line, "START_AT"), ZEL_NATIVE_OBJECT, &start), 0) << lastMessage();
    ASSERT_FALSE(start.isNull);
    objects.push_back(start.value.asObject);
    ASSERT_EQ(zelObject_getAttributeValue(start.value.asObject, attr(point, "X"),
            ZEL_NATIVE_INT64, &x), 0) << lastMessage();
    EXPECT_EQ(x.value.asInt64, 42);
}

// a block walks and extends a collection bound to it; the caller's
// instance holds the change
TEST_F(ZelObjectColumnTest, BlockUsesACollectionBind)
{
    zelObjectType *nums = type("ZNUMS");
    zelObject *coll = create(nums);
    // The elements are 4 and 5, so the block's loop adds up to 9.
    for (int64_t n : { 4, 5 }) {
        zelData data = {};
        data.value.asInt64 = n;
        ASSERT_EQ(zelObject_appendElement(coll, ZEL_NATIVE_INT64, &data), 0)
                << lastMessage();
    }
    zelVar *bound = objectVar(nums, coll);
    zelVar *sum = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64);
    // The collection is read before it is extended. The sum 9 then goes both into the new third
    // element and into :s, so the result can be checked on two separate binds.
    zelStmt *stmt = prepare("declare s number := 0; begin"
            " for i in :c.first .. :c.last loop s := s + :c(i); end loop;"
            " :c.extend; :c(:c.last) := s; :s := s; end;");
    ASSERT_NE(stmt, nullptr) << lastMessage();
    ASSERT_EQ(zelStmt_bindByName(stmt, "c", 1, bound), 0) << lastMessage();
    ASSERT_EQ(zelStmt_bindByName(stmt, "s", 1, sum), 0) << lastMessage();
    ASSERT_EQ(zelStmt_execute(stmt, 0, nullptr), 0) << lastMessage();
    EXPECT_EQ(sum->buffer.externalData[0].value.asInt64, 9);

    // Taken from the variable's element after the execute, since that is where the changed
    // collection is found.
    zelObject *result = bound->buffer.externalData[0].value.asObject;
    int32_t size = 0;
    ASSERT_EQ(zelObject_getSize(result, &size), 0) << lastMessage();
    EXPECT_EQ(size, 3);
    zelData last = {};
    // The driver counts elements from 0, so index 2 is the third element, which the block reached
    // as :c.last, or 3.
    ASSERT_EQ(zelObject_getElementValueByIndex(result, 2, ZEL_NATIVE_INT64, &last), 0)
            << lastMessage();
    EXPECT_EQ(last.value.asInt64, 9);
}

// LOB attributes: set from a LOB handle and from bytes (through a
// temporary LOB of the call, released after the set), read back as LOB
// handles of their own, and kept through a table column
TEST_F(ZelObjectColumnTest, LobAttributesStoredAndFetched)
{
    run("create type zdoc as object (id number, notes clob, data blob)");
    run("create table zdocs (id number(9), d zdoc)");
    zelObjectType *doc = type("ZDOC");
    zelObjectAttr *notes = attr(doc, "NOTES"), *data = attr(doc, "DATA");
    ASSERT_NE(notes, nullptr);
    ASSERT_NE(data, nullptr);
    zelObjectAttrInfo attrInfo;
    ASSERT_EQ(zelObjectAttr_getInfo(notes, &attrInfo), 0);
    EXPECT_EQ(attrInfo.typeInfo.dbType, (uint32_t) ZEL_DB_TYPE_CLOB);
    // The handle an attribute read gives belongs to the caller, so it is released here after its
    // bytes are copied out. The 64-byte buffer is ample for the values of 9 and 3 bytes used
    // below. A null attribute gives a marker text, so a mismatch shows in the comparison.
    auto readAll = [&](zelObject *obj, zelObjectAttr *which) {
        zelData out = {};
        EXPECT_EQ(zelObject_getAttributeValue(obj, which, ZEL_NATIVE_LOB,
                &out), 0) << lastMessage();
        if (out.isNull || !out.value.asLob)
            return std::string("(null)");
        char buffer[64];
        uint64_t length = sizeof buffer;
        EXPECT_EQ(zelLob_readBytes(out.value.asLob, 1, 64, buffer, &length),
                0) << lastMessage();
        EXPECT_EQ(zelLob_release(out.value.asLob), 0);
        return std::string(buffer, length);
    };

    zelObject *obj = create(doc);
    // The count of open LOBs is taken before the set from bytes. An equal count afterwards shows
    // that the temporary LOB made for the call did not stay with the connection.
    uint32_t lobsBefore = conn->openLobs->numUsedSlots;
    zelData in = bytes("long text");
    ASSERT_EQ(zelObject_setAttributeValue(obj, notes, ZEL_NATIVE_BYTES, &in),
            0) << lastMessage();
    EXPECT_EQ(conn->openLobs->numUsedSlots, lobsBefore);
    zelLob *lob = nullptr;
    ASSERT_EQ(zelConn_newTempLob(conn, ZEL_DB_TYPE_BLOB, &lob), 0)
            << lastMessage();
    ASSERT_EQ(zelLob_writeBytes(lob, 1, "\x01\x02\x03", 3), 0);
    zelData fromLob = {};
    fromLob.value.asLob = lob;
    ASSERT_EQ(zelObject_setAttributeValue(obj, data, ZEL_NATIVE_LOB,
            &fromLob), 0) << lastMessage();
    // the object keeps its own value: a change of the handle after the
    // set is not seen
    ASSERT_EQ(zelLob_writeBytes(lob, 4, "\x04", 1), 0);
    // The attribute does not depend on the handle any more; the reads below come after this
    // release.
    EXPECT_EQ(zelLob_release(lob), 0);
    EXPECT_EQ(readAll(obj, notes), "long text");
    EXPECT_EQ(readAll(obj, data), "\x01\x02\x03");

    zelVar *var = objectVar(doc, obj);
    zelStmt *insert = prepare("insert into zdocs values (1, :1)");
    ASSERT_EQ(zelStmt_bindByPos(insert, 1, var), 0) << lastMessage();
    ASSERT_EQ(zelStmt_execute(insert, 0, nullptr), 0) << lastMessage();
    // The attribute handles were looked up on the type before the insert and work on the fetched
    // object as well.
    std::vector<zelData> rows = fetchAll(prepare("select d from zdocs"));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_FALSE(rows[0].isNull);
    zelObject *fetched = rows[0].value.asObject;
    EXPECT_EQ(readAll(fetched, notes), "long text");
    EXPECT_EQ(readAll(fetched, data), "\x01\x02\x03");

    // a LOB handle of another type is refused
    zelData wrong = {};
    // A BLOB is offered to the CLOB attribute. The refused set takes nothing over, so the test
    // still has to release the handle.
    ASSERT_EQ(zelConn_newTempLob(conn, ZEL_DB_TYPE_BLOB, &wrong.value.asLob),
            0);
    EXPECT_EQ(zelObject_setAttributeValue(obj, notes, ZEL_NATIVE_LOB,
            &wrong), -1);
    EXPECT_TRUE(failedWith("ZKV-22322"));
    EXPECT_EQ(zelLob_release(wrong.value.asLob), 0);
}

// Rows an UPDATE or INSERT returns come back as objects of their own, a
// null column as null, and a later execute leaves kept objects alone.
TEST_F(ZelObjectColumnTest, ObjectsReturnedByDml)
{
    zelObjectType *point = type("ZPOINT");
    zelObjectAttr *x = attr(point, "X");
    insert(1, "p", objectVar(point, pointAt(point, x, 5)));
    insert(2, "p", objectVar(point, pointAt(point, x, 7)));
    insert(3, "p", objectVar(point, nullptr));
    // Reads x, or records a failure and gives -1 for a null, so that no missing object is touched.
    // The cast keeps both returns the same type, which a lambda without a declared result type
    // needs.
    auto xOf = [&](const zelData &data) {
        zelData value = {};
        EXPECT_FALSE(data.isNull);
        if (data.isNull)
            return int64_t(-1);
        EXPECT_EQ(zelObject_getAttributeValue(data.value.asObject, x,
                ZEL_NATIVE_INT64, &value), 0) << lastMessage();
        return value.value.asInt64;
    };
    // the rows the only execute row of var got
    auto returned = [&](zelVar *var) {
        uint32_t numRows = 0;
        zelData *rows = nullptr;
        EXPECT_EQ(zelVar_getReturnedData(var, 0, &numRows, &rows), 0);
        return rows ? std::vector<zelData>(rows, rows + numRows) :
                std::vector<zelData>();
    };

    // Made with one element, yet it has to take three rows: that element stands for one execute
    // row, and the returned rows are asked for separately.
    zelVar *out = objectVar(point, nullptr);
    // With no condition the statement touches every row and can be run again: ids 1, 2 and 3
    // become 11, 12 and 13, and on the second run 21, 22 and 23.
    zelStmt *update = prepare("update zshapes set id = id + 10 returning p "
            "into :1");
    ASSERT_EQ(zelStmt_bindByPos(update, 1, out), 0) << lastMessage();
    ASSERT_EQ(zelStmt_execute(update, 0, nullptr), 0) << lastMessage();
    std::vector<zelData> rows = returned(out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(xOf(rows[0]), 5);
    EXPECT_EQ(xOf(rows[1]), 7);
    EXPECT_TRUE(rows[2].isNull);
    zelObject *kept = rows[0].value.asObject;
    // Taken before the second execute, which replaces what the variable holds.
    ASSERT_EQ(zelObject_addRef(kept), 0);
    objects.push_back(kept);

    // Id 11 is the first row after one run of the update, the one whose point was 5.
    zelStmt *change = prepare("update zshapes set p = :1 where id = 11");
    ASSERT_EQ(zelStmt_bindByPos(change, 1,
            objectVar(point, pointAt(point, x, 99))), 0) << lastMessage();
    ASSERT_EQ(zelStmt_execute(change, 0, nullptr), 0) << lastMessage();
    // Runs after the change, so the first returned row must show 99. The variable bound earlier is
    // used again without a new bind.
    ASSERT_EQ(zelStmt_execute(update, 0, nullptr), 0) << lastMessage();
    rows = returned(out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(xOf(rows[0]), 99);
    // The kept object is still referenced, so its address cannot have been reused, and a different
    // pointer does mean a new object.
    EXPECT_NE(rows[0].value.asObject, kept);
    // Wraps the kept object for xOf; the zeroed structure counts as not null.
    zelData keptData = {};
    keptData.value.asObject = kept;
    EXPECT_EQ(xOf(keptData), 5);

    // The input and the returned object use separate variables, so the 8 read back cannot be the
    // bound input.
    zelVar *inserted = objectVar(point, nullptr);
    zelStmt *add = prepare("insert into zshapes (id, p) values (30, :1) "
            "returning p into :2");
    ASSERT_EQ(zelStmt_bindByPos(add, 1,
            objectVar(point, pointAt(point, x, 8))), 0) << lastMessage();
    ASSERT_EQ(zelStmt_bindByPos(add, 2, inserted), 0) << lastMessage();
    ASSERT_EQ(zelStmt_execute(add, 0, nullptr), 0) << lastMessage();
    rows = returned(inserted);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(xOf(rows[0]), 8);

    // a collection comes back with its elements
    zelObjectType *points = type("ZPOINTS");
    zelObject *list = create(points);
    zelData element = {};
    // The same point is appended twice, which gives the size of 2 checked at the end.
    element.value.asObject = pointAt(point, x, 1);
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(zelObject_appendElement(list, ZEL_NATIVE_OBJECT, &element),
                0) << lastMessage();
    insert(40, "ps", objectVar(points, list));
    zelVar *lists = objectVar(points, nullptr);
    // Setting id to itself changes no value but makes the row part of an UPDATE, so its collection
    // can be returned. The other ids are 21, 22, 23 and 30 by now, so exactly one row matches.
    zelStmt *touch = prepare("update zshapes set id = id where id = 40 "
            "returning ps into :1");
    ASSERT_EQ(zelStmt_bindByPos(touch, 1, lists), 0) << lastMessage();
    ASSERT_EQ(zelStmt_execute(touch, 0, nullptr), 0) << lastMessage();
    rows = returned(lists);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_FALSE(rows[0].isNull);
    int32_t size = -1;
    ASSERT_EQ(zelObject_getSize(rows[0].value.asObject, &size), 0);
    EXPECT_EQ(size, 2);
}

} // namespace
