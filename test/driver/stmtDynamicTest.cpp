// stmtDynamicTest.cpp - statements whose values pass through the
// variables' callbacks, against the library: long values bound and fetched
// in chunks, DML RETURNING into variables, the last rowid, a query whose
// table was re-created, and failures that leave the session usable.
#include <cstring>

#include "stmtTestSupport.h"

namespace {

// Bytes that tell their position apart.
std::string zelTest_text(size_t length, char seed)
{
    std::string text(length, '\0');
    for (size_t i = 0; i < length; i++)
        text[i] = (char) ('a' + (seed + i) % 26);
    return text;
}

std::string zelTest_bytes(const zelData &data)
{
    return data.isNull ? "<null>" :
            std::string(data.value.asBytes.ptr, data.value.asBytes.length);
}

// a read of the rows a RETURNING bind gave that fails
int zelTestRowsReturnedFail(const void *handle, uint32_t type, void *value,
        uint32_t *valueLength, uint32_t attribute, VXLError *error)
{
    if (type == VXL_HTYPE_BIND && attribute == VXL_ATTR_ROWS_RETURNED)
        return VXL_INVALID_HANDLE;
    return ZEL_TEST_VXL(VXLAttrGet)(handle, type, value, valueLength,
            attribute, error);
}

class ZelStmtDynamicTest : public ZelStmtTestBase {
protected:
    void SetUp() override
    {
        ZelStmtTestBase::SetUp();
        ASSERT_EQ(run("create table t (id number(9), v long)"), 0)
                << lastMessage();
    }

    int run(const std::string &sql)
    {
        zelStmt *stmt = prepare(sql);
        return stmt ? zelStmt_execute(stmt, 0, nullptr) : -1;
    }

    // A variable of the values, each set from its bytes.
    zelVar *values(uint32_t dbType, uint32_t size,
            const std::vector<std::string> &texts)
    {
        zelVar *var = newVar(dbType, ZEL_NATIVE_BYTES,
                (uint32_t) texts.size(), size);
        for (size_t i = 0; var && i < texts.size(); i++)
            EXPECT_EQ(zelVar_setFromBytes(var, (uint32_t) i, texts[i].data(),
                    (uint32_t) texts[i].size()), 0) << lastMessage();
        return var;
    }

    zelVar *ids(uint32_t count, int64_t first = 1)
    {
        zelVar *var = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, count);
        for (uint32_t i = 0; var && i < count; i++) {
            var->buffer.externalData[i].isNull = 0;
            var->buffer.externalData[i].value.asInt64 = first + i;
        }
        return var;
    }

    void insert(zelVar *idVar, zelVar *valueVar, uint32_t count)
    {
        zelStmt *stmt = prepare("insert into t (id, v) values (:1, :2)");
        ASSERT_NE(stmt, nullptr) << lastMessage();
        ASSERT_EQ(zelStmt_bindByPos(stmt, 1, idVar), 0) << lastMessage();
        ASSERT_EQ(zelStmt_bindByPos(stmt, 2, valueVar), 0) << lastMessage();
        ASSERT_EQ(zelStmt_executeMany(stmt, 0, count), 0) << lastMessage();
    }

    // The values of column v in the order of id, fetched by a statement
    // the caller may execute again.
    std::vector<std::string> fetchValues(zelStmt *stmt)
    {
        std::vector<std::string> fetched;
        EXPECT_EQ(zelStmt_execute(stmt, 0, nullptr), 0) << lastMessage();
        for (int more = 1; more;) {
            uint32_t index = 0, numRows = 0;
            if (zelStmt_fetchRows(stmt, 100, &index, &numRows, &more) < 0) {
                ADD_FAILURE() << lastMessage();
                break;
            }
            for (uint32_t row = index; row < index + numRows; row++)
                fetched.push_back(zelTest_bytes(
                        stmt->queryVars[0]->buffer.externalData[row]));
        }
        return fetched;
    }
};

}  // namespace

// a value of 32767 bytes is bound from the variable's buffer, one of 32768
// and more from its chunks; both come back whole through a LONG column
TEST_F(ZelStmtDynamicTest, LongValuesGoInBuffersOrChunksAndComeBackWhole)
{
    std::string buffered = zelTest_text(32767, 1);
    std::string chunked = zelTest_text(32768, 2);
    zelVar *small = values(ZEL_DB_TYPE_VARCHAR, 32767, { buffered });
    zelVar *large = values(ZEL_DB_TYPE_VARCHAR, 32768, { chunked, "" });
    ASSERT_FALSE(small->isDynamic);
    ASSERT_TRUE(large->isDynamic);
    insert(ids(1), small, 1);
    insert(ids(2, 2), large, 2);

    zelStmt *query = prepare("select v from t order by id");
    EXPECT_EQ(fetchValues(query),
            (std::vector<std::string> { buffered, chunked, "<null>" }));
    EXPECT_TRUE(query->queryVars[0]->isDynamic);
}

// a value of three chunks is joined into one block, which the next fetch
// takes whole as its first chunk
TEST_F(ZelStmtDynamicTest, ThreeChunkValueIsJoinedAndItsBlockReused)
{
    std::string value = zelTest_text(2 * 65536 + 1000, 3);
    insert(ids(1), values(ZEL_DB_TYPE_LONG, 0, { value }), 1);

    zelStmt *query = prepare("select v from t");
    EXPECT_EQ(fetchValues(query), (std::vector<std::string> { value }));
    const zelDynamicBytes &element = query->queryVars[0]->buffer.dynamicBytes[0];
    EXPECT_EQ(element.numChunks, 1u);
    EXPECT_EQ(element.chunks[0].allocatedLength, value.size());
    const char *block = element.chunks[0].ptr;

    std::string next = zelTest_text(value.size(), 4);
    zelStmt *update = prepare("update t set v = :1");
    ASSERT_EQ(zelStmt_bindByPos(update, 1,
            values(ZEL_DB_TYPE_LONG, 0, { next })), 0) << lastMessage();
    ASSERT_EQ(zelStmt_execute(update, 0, nullptr), 0) << lastMessage();
    EXPECT_EQ(fetchValues(query), (std::vector<std::string> { next }));
    EXPECT_EQ(element.chunks[0].ptr, block);
    EXPECT_EQ(query->queryVars[0]->buffer.externalData[0].value.asBytes.ptr,
            block);
}

// the rows RETURNING gives go into a buffer per execute row: one row, none,
// several, and one per iteration of an array execute
TEST_F(ZelStmtDynamicTest, ReturningIntoVariables)
{
    zelStmt *add = prepare("insert into t (id, v) values (:id, :v) "
            "returning id * 10, v || '!' into :rid, :rv");
    ASSERT_NE(add, nullptr) << lastMessage();
    zelVar *rid = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 3);
    zelVar *rv = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 3, 40);
    ASSERT_EQ(zelStmt_bindByName(add, "id", 2, ids(3)), 0) << lastMessage();
    ASSERT_EQ(zelStmt_bindByName(add, "v", 1,
            values(ZEL_DB_TYPE_VARCHAR, 20, { "a", "b", "c" })), 0);
    ASSERT_EQ(zelStmt_bindByName(add, "rid", 3, rid), 0) << lastMessage();
    ASSERT_EQ(zelStmt_bindByName(add, "rv", 2, rv), 0) << lastMessage();
    ASSERT_EQ(zelStmt_executeMany(add, 0, 3), 0) << lastMessage();
    for (uint32_t row = 0; row < 3; row++) {
        SCOPED_TRACE(row);
        uint32_t numElements = 0;
        zelData *data = nullptr;
        ASSERT_EQ(zelVar_getReturnedData(rid, row, &numElements, &data), 0);
        ASSERT_EQ(numElements, 1u);
        EXPECT_EQ(data[0].value.asInt64, 10 * (row + 1));
        ASSERT_EQ(zelVar_getReturnedData(rv, row, &numElements, &data), 0);
        ASSERT_EQ(numElements, 1u);
        EXPECT_EQ(zelTest_bytes(data[0]), std::string(1, 'a' + row) + "!");
    }

    struct Case {
        const char *where;
        std::vector<int64_t> returned;
    };
    for (const Case &c : { Case { "id > 1", { 2, 3 } }, Case { "id > 9", {} },
            Case { "id = 1", { 1 } } }) {
        SCOPED_TRACE(c.where);
        zelStmt *remove = prepare(std::string("delete from t where ") +
                c.where + " returning id into :1");
        zelVar *removed = newVar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 1);
        ASSERT_EQ(zelStmt_bindByPos(remove, 1, removed), 0) << lastMessage();
        ASSERT_EQ(zelStmt_execute(remove, 0, nullptr), 0) << lastMessage();
        uint32_t numElements = 99;
        zelData *data = nullptr;
        ASSERT_EQ(zelVar_getReturnedData(removed, 0, &numElements, &data), 0);
        std::vector<int64_t> returned;
        for (uint32_t i = 0; i < numElements; i++)
            returned.push_back(data[i].value.asInt64);
        EXPECT_EQ(returned, c.returned);
    }
}

// the last rowid names the row DML changed; none after an update of none
TEST_F(ZelStmtDynamicTest, LastRowidOfTheRowChanged)
{
    auto rowidOf = [&](const std::string &sql) {
        zelStmt *stmt = prepare(sql);
        zelRowid *rowid = nullptr;
        const char *text = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(zelStmt_execute(stmt, 0, nullptr), 0) << lastMessage();
        EXPECT_EQ(zelStmt_getLastRowid(stmt, &rowid), 0) << lastMessage();
        if (!rowid)
            return std::string("<none>");
        EXPECT_EQ(zelRowid_getStringValue(rowid, &text, &length), 0)
                << lastMessage();
        return std::string(text, length);
    };
    std::string first = rowidOf("insert into t (id) values (1)");
    std::string second = rowidOf("insert into t (id) values (2)");
    EXPECT_EQ(first.size(), 18u);
    EXPECT_NE(first, second);
    EXPECT_EQ(rowidOf("update t set v = 'x' where id = 1"), first);
    EXPECT_EQ(rowidOf("update t set v = 'x' where id = 3"), "<none>");
    EXPECT_EQ(rowidOf("delete from t where id = 2"), second);
}

// a cached query whose table was dropped and made again with other columns
// is prepared again by the execute, which then succeeds
TEST_F(ZelStmtDynamicTest, RecreatedTableIsPreparedAgain)
{
    insert(ids(1), values(ZEL_DB_TYPE_VARCHAR, 10, { "old" }), 1);
    zelStmt *query = prepare("select v, id from t");
    EXPECT_EQ(fetchValues(query), (std::vector<std::string> { "old" }));
    EXPECT_EQ(query->numQueryVars, 2u);

    ASSERT_EQ(run("drop table t"), 0) << lastMessage();
    ASSERT_EQ(run("create table t (id varchar2(10), v varchar2(10))"), 0)
            << lastMessage();
    ASSERT_EQ(run("insert into t values ('one', 'new')"), 0) << lastMessage();
    EXPECT_EQ(fetchValues(query), (std::vector<std::string> { "new" }));
    EXPECT_EQ(zelTest_bytes(query->queryVars[1]->buffer.externalData[0]),
            "one");
}

// bad SQL and bad binds fail clearly, and the next statement runs
TEST_F(ZelStmtDynamicTest, FailuresLeaveTheSessionUsable)
{
    zelStmt *ddl = prepare("create table u (a number default :1)");
    ASSERT_NE(ddl, nullptr) << lastMessage();
    EXPECT_EQ(zelStmt_bindByPos(ddl, 1, ids(1)), -1);
    EXPECT_TRUE(failedWith("ZEL-1059: bind variables are not supported in "
            "DDL statements"));

    zelStmt *syntax = prepare("select id frm t");
    EXPECT_EQ(zelStmt_execute(syntax, 0, nullptr), -1);
    EXPECT_EQ(lastError().code, 936);
    EXPECT_EQ(lastError().offset, 14u) << lastMessage();

    zelStmt *named = prepare("insert into t (id) values (:id)");
    EXPECT_EQ(zelStmt_bindByName(named, "nope", 4, ids(1)), -1);
    EXPECT_EQ(lastError().code, 1036) << lastMessage();
    zelStmt *unbound = prepare("insert into t (id) values (:id)");
    EXPECT_EQ(zelStmt_execute(unbound, 0, nullptr), -1);
    EXPECT_EQ(lastError().code, 1008) << lastMessage();

    insert(ids(1), values(ZEL_DB_TYPE_VARCHAR, 10, { "still" }), 1);
    EXPECT_EQ(fetchValues(prepare("select v from t")),
            (std::vector<std::string> { "still" }));
}

// a column of the database's SYS.XMLTYPE is fetched as LONG text
TEST_F(ZelStmtDynamicTest, XmlTypeColumnsDescribeAsLongText)
{
    ASSERT_EQ(run("create table x (doc xmltype)"), 0) << lastMessage();
    ASSERT_EQ(run("insert into x values ('<a>1</a>')"), 0) << lastMessage();
    zelStmt *query = prepare("select doc from x");
    EXPECT_EQ(fetchValues(query), (std::vector<std::string> { "<a>1</a>" }));
    zelQueryInfo info = {};
    ASSERT_EQ(zelStmt_getQueryInfo(query, 1, &info), 0) << lastMessage();
    EXPECT_EQ(info.typeInfo.vxlTypeCode, 1);
    EXPECT_EQ(info.typeInfo.dbType, (uint32_t) ZEL_DB_TYPE_LONG);
    EXPECT_EQ(info.typeInfo.defaultNativeType, (uint32_t) ZEL_NATIVE_BYTES);
    EXPECT_EQ(info.typeInfo.objectType, nullptr);
}

// a callback that fails ends the execute with its own reason, not with the
// library's report of it
TEST_F(ZelStmtDynamicTest, FailedCallbackReportsItsReason)
{
    zelStmt *add = prepare("insert into t (id) values (1) returning id into :1");
    ASSERT_NE(add, nullptr) << lastMessage();
    ASSERT_EQ(zelStmt_bindByPos(add, 1, newVar(ZEL_DB_TYPE_NUMBER,
            ZEL_NATIVE_INT64, 1)), 0) << lastMessage();
    {
        zelTestVxlStandIn<decltype(&VXLAttrGet)> standIn(
                zelVxlSymbols.VXLAttrGet, zelTestRowsReturnedFail);
        EXPECT_EQ(zelStmt_execute(add, 0, nullptr), -1);
        EXPECT_STREQ(lastError().action, "get rows returned")
                << lastMessage();
    }
    EXPECT_EQ(zelStmt_execute(add, 0, nullptr), 0) << lastMessage();
}
