// JSON values: node trees written into JSON variables, stored in a JSON
// column and read back, and the trees the driver refuses.
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "stmtTestSupport.h"

namespace {

// A JSON value described for a test, built into a node tree whose arrays
// the builder owns.
struct JsonValue {
    // The defaults describe a JSON null, so JsonValue() needs no further setup. Which member
    // counts follows from nativeType: bytes for ZEL_NATIVE_BYTES, fields for an object, elements
    // for an array, scalar for the rest.
    uint32_t dbType = ZEL_DB_TYPE_NONE, nativeType = ZEL_NATIVE_NULL;
    zelDataValue scalar{};
    std::string bytes;
    std::vector<std::pair<std::string, JsonValue>> fields;
    std::vector<JsonValue> elements;
};

// Containers start here too: called without a value it gives an empty object or array, which the
// test then fills through fields or elements.
JsonValue scalar(uint32_t dbType, uint32_t nativeType, zelDataValue value = {})
{
    JsonValue v;
    v.dbType = dbType;
    v.nativeType = nativeType;
    v.scalar = value;
    return v;
}

JsonValue bytes(uint32_t dbType, const std::string &text)
{
    // The text is kept as a string and not yet as a pointer, because a JsonValue is copied into
    // its parent's fields or elements. build() takes the pointer once the value has its final
    // place.
    JsonValue v = scalar(dbType, ZEL_NATIVE_BYTES);
    v.bytes = text;
    return v;
}

JsonValue real(double value)
{
    zelDataValue v;
    v.asDouble = value;
    return scalar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_DOUBLE, v);
}

// The finished tree points into this builder's vectors and into the strings of the JsonValue it
// was built from, so both must outlive every use of the tree, and the JsonValue must not change
// meanwhile.
class JsonBuilder {
public:
    // Fills a node and a value slot that the caller owns. For a container it allocates slots for
    // the children and calls itself on each pair, so only the top pair comes from outside. The
    // source is not const because the field name pointers are plain char *.
    void build(JsonValue &from, zelJsonNode &node, zelDataValue &value)
    {
        node.dbType = from.dbType;
        node.nativeType = from.nativeType;
        node.value = &value;
        // Copied first for every kind; the bytes, object and array branches below then replace it
        // with pointers and counts.
        value = from.scalar;
        if (from.nativeType == ZEL_NATIVE_BYTES)
            value.asBytes = { from.bytes.data(), (uint32_t) from.bytes.size(), "UTF-8" };
        if (from.nativeType == ZEL_NATIVE_JSON_OBJECT) {
            size_t n = from.fields.size();
            // The recursive calls below append to these same deques while the references are in
            // use. A deque keeps references to its elements valid when it grows at the end, where
            // a vector would move them. The inner vectors get their full size here and never grow,
            // so the addresses of nodes[i] and values[i] stay fixed as well.
            auto &nodes = nodes_.emplace_back(n);
            auto &values = values_.emplace_back(n);
            auto &names = names_.emplace_back(n);
            auto &lengths = lengths_.emplace_back(n);
            for (size_t i = 0; i < n; i++) {
                names[i] = from.fields[i].first.data();
                lengths[i] = (uint32_t) from.fields[i].first.size();
                build(from.fields[i].second, nodes[i], values[i]);
            }
            value.asJsonObject = { (uint32_t) n, names.data(), lengths.data(), nodes.data(),
                                   values.data() };
        } else if (from.nativeType == ZEL_NATIVE_JSON_ARRAY) {
            size_t n = from.elements.size();
            auto &nodes = nodes_.emplace_back(n);
            auto &values = values_.emplace_back(n);
            for (size_t i = 0; i < n; i++)
                build(from.elements[i], nodes[i], values[i]);
            value.asJsonArray = { (uint32_t) n, nodes.data(), values.data() };
        }
    }

private:
    // An object adds an entry to all four deques, an array only to the first two, so equal
    // positions in nodes_ and names_ need not belong to the same container.
    std::deque<std::vector<zelJsonNode>> nodes_;
    std::deque<std::vector<zelDataValue>> values_;
    std::deque<std::vector<char *>> names_;
    std::deque<std::vector<uint32_t>> lengths_;
};

// A tree as text: each node its database type, then its value.
std::string describe(const zelJsonNode *node)
{
    // Only bytes and doubles carry their type number in the result; the other kinds are told apart
    // by their form, such as "ym:2-3" for an interval or "true" for a boolean.
    const zelDataValue *v = node->value;
    char text[64];
    switch (node->nativeType) {
        case ZEL_NATIVE_NULL: return "null";
        case ZEL_NATIVE_BYTES:
            // Built from pointer and length, so zero bytes inside a binary value are kept and no
            // terminator is needed.
            return std::to_string(node->dbType) + ":" +
                    std::string(v->asBytes.ptr, v->asBytes.length);
        case ZEL_NATIVE_DOUBLE:
            // Seventeen significant digits tell any two doubles apart, so a value changed in its
            // last bit shows up. The price is text such as 0.10000000000000001 for 0.1.
            snprintf(text, sizeof text, "%u:%.17g", node->dbType, v->asDouble);
            return text;
        case ZEL_NATIVE_BOOLEAN: return v->asBoolean ? "true" : "false";
        case ZEL_NATIVE_INTERVAL_YM:
            snprintf(text, sizeof text, "ym:%d-%d", v->asIntervalYM.years, v->asIntervalYM.months);
            return text;
        case ZEL_NATIVE_INTERVAL_DS:
            snprintf(text, sizeof text, "ds:%d %d:%d:%d.%d", v->asIntervalDS.days,
                    v->asIntervalDS.hours, v->asIntervalDS.minutes, v->asIntervalDS.seconds,
                    v->asIntervalDS.fseconds);
            return text;
        case ZEL_NATIVE_JSON_OBJECT: {
            std::string all = "{";
            // Fields appear in the order the node lists them, without sorting, so a comparison
            // with the expected text checks their order too.
            for (uint32_t i = 0; i < v->asJsonObject.numFields; i++)
                all.append(i ? "," : "")
                        .append(v->asJsonObject.fieldNames[i], v->asJsonObject.fieldNameLengths[i])
                        .append("=").append(describe(&v->asJsonObject.fields[i]));
            return all + "}";
        }
        case ZEL_NATIVE_JSON_ARRAY: {
            std::string all = "[";
            for (uint32_t i = 0; i < v->asJsonArray.numElements; i++)
                all.append(i ? "," : "").append(describe(&v->asJsonArray.elements[i]));
            return all + "]";
        }
    }
    // A kind without a case above still gives text, so a comparison fails with the kind's number
    // in its output.
    return "native " + std::to_string(node->nativeType);
}

class ZelJsonTest : public ZelStmtTestBase {
protected:
    void SetUp() override
    {
        ZelStmtTestBase::SetUp();
        // A fatal failure here keeps the test body from running, so no test goes on without its
        // table.
        ASSERT_EQ(run("create table docs (id number, doc json)"), 0) << lastMessage();
    }

    int run(const std::string &sql)
    {
        zelStmt *stmt = prepare(sql);
        return stmt ? zelStmt_execute(stmt, 0, nullptr) : -1;
    }

    // Stores the value as row id: -1 when the driver refused it.
    int store(int id, JsonValue value)
    {
        zelVar *var = newVar(ZEL_DB_TYPE_JSON, ZEL_NATIVE_JSON);
        if (!var)
            return -1;
        zelJsonNode top;
        zelDataValue topValue;
        JsonBuilder builder;
        // The builder and the value parameter live until the function returns, so the tree's
        // pointers hold through both the setting and the insert.
        builder.build(value, top, topValue);
        zelData *data = var->buffer.externalData;
        if (zelJson_setValue(data[0].value.asJson, &top) < 0)
            return -1;
        // Reached only once the tree was accepted. A refused tree has already returned -1, before
        // any insert was prepared, so it leaves no row.
        data[0].isNull = 0;
        zelStmt *stmt = prepare("insert into docs values (" + std::to_string(id) + ", :1)");
        if (!stmt || zelStmt_bindByPos(stmt, 1, var) < 0)
            return -1;
        return zelStmt_execute(stmt, 0, nullptr);
    }

    // The document of row id as text.
    std::string fetch(int id)
    {
        zelStmt *stmt = prepare("select doc from docs where id = " + std::to_string(id));
        uint32_t index = 0, numRows = 0;
        int more = 0;
        // Failures are returned as text, not asserted, so the caller's comparison prints the
        // reason beside the expected document. A missing row counts as a failure through numRows.
        if (!stmt || zelStmt_execute(stmt, 0, nullptr) < 0 ||
                zelStmt_fetchRows(stmt, 1, &index, &numRows, &more) < 0 || numRows != 1)
            return "failed: " + lastMessage();
        zelData *data = &stmt->queryVars[0]->buffer.externalData[index];
        // A SQL null has no document to read, so it is answered before the JSON value is touched.
        // It stays distinct from a document that is a JSON null, which describe() gives as "null".
        if (data->isNull)
            return "sql null";
        zelJsonNode *top = nullptr;
        if (zelJson_getValue(data->value.asJson, &top) < 0)
            return "failed: " + lastMessage();
        return describe(top);
    }
};

TEST_F(ZelJsonTest, EveryScalarKindRoundTrips)
{
    zelDataValue v;
    JsonValue object = scalar(ZEL_DB_TYPE_JSON_OBJECT, ZEL_NATIVE_JSON_OBJECT);
    auto add = [&](const char *name, JsonValue value) { object.fields.emplace_back(name, value); };
    add("null", JsonValue());
    add("s", bytes(ZEL_DB_TYPE_VARCHAR, "h\xc3\xa9llo"));
    // The length is given because the literal begins with a zero byte; without it the string would
    // be empty.
    add("bin", bytes(ZEL_DB_TYPE_RAW, std::string("\0\x01\xff", 3)));
    add("d", real(0.1));
    add("big", real(1.7976931348623157e308));   // beyond the numbers' range
    // read back as doubles, as every number is
    v.asInt64 = -9007199254740993;
    add("int", scalar(ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, v));
    add("text", bytes(ZEL_DB_TYPE_NUMBER, "12.5"));
    // 0.25 is exact in binary, so widening the float to a double leaves its text unchanged.
    v.asFloat = 0.25f;
    add("float", scalar(ZEL_DB_TYPE_BINARY_FLOAT, ZEL_NATIVE_FLOAT, v));
    v.asDouble = 1e-300;
    add("double", scalar(ZEL_DB_TYPE_BINARY_DOUBLE, ZEL_NATIVE_DOUBLE, v));
    // Milliseconds since 1970 in UTC; the negative timestamp that follows lies 1.234 seconds
    // before that point.
    v.asDouble = 1709212455000.0; // 2024-02-29 13:14:15 UTC
    add("date", scalar(ZEL_DB_TYPE_DATE, ZEL_NATIVE_DOUBLE, v));
    v.asDouble = -1234.0;
    add("ts", scalar(ZEL_DB_TYPE_TIMESTAMP, ZEL_NATIVE_DOUBLE, v));
    v.asBoolean = 1;
    add("t", scalar(ZEL_DB_TYPE_BOOLEAN, ZEL_NATIVE_BOOLEAN, v));
    v.asBoolean = 0;
    add("f", scalar(ZEL_DB_TYPE_BOOLEAN, ZEL_NATIVE_BOOLEAN, v));
    v.asIntervalYM = { 2, 3 };
    add("ym", scalar(ZEL_DB_TYPE_INTERVAL_YM, ZEL_NATIVE_INTERVAL_YM, v));
    v.asIntervalDS = { 1, 2, 3, 4, 500000000 };
    add("ds", scalar(ZEL_DB_TYPE_INTERVAL_DS, ZEL_NATIVE_INTERVAL_DS, v));
    add("\xe5\x90\x8d\xe5\x89\x8d", real(7));   // a name of multi-byte characters
    ASSERT_EQ(store(1, object), 0) << lastMessage();
    // Float and double values come back as 2010, the same type as the numbers, while the date and
    // the timestamp keep types of their own, 2011 and 2012.
    EXPECT_EQ(fetch(1),
            "{null=null,s=2001:h\xc3\xa9llo,bin=2006:" + std::string("\0\x01\xff", 3) +
            ",d=2010:0.10000000000000001,big=2010:1.7976931348623157e+308,"
            "int=2010:-9007199254740992,text=2010:12.5,float=2010:0.25,"
            "double=2010:1e-300,date=2011:1709212455000,ts=2012:-1234,"
            "t=true,f=false,ym=ym:2-3,ds=ds:1 2:3:4.500000000,"
            "\xe5\x90\x8d\xe5\x89\x8d=2010:7}");
}

TEST_F(ZelJsonTest, LargeContainersAreReadCompletely)
{
    JsonValue object = scalar(ZEL_DB_TYPE_JSON_OBJECT, ZEL_NATIVE_JSON_OBJECT);
    JsonValue array = scalar(ZEL_DB_TYPE_JSON_ARRAY, ZEL_NATIVE_JSON_ARRAY);
    std::string expected = "{";
    for (int i = 0; i < 100; i++) {
        object.fields.emplace_back(std::string("f").append(std::to_string(i)), real(i));
        expected.append(i ? ",f" : "f").append(std::to_string(i)).append("=2010:")
                .append(std::to_string(i));
    }
    std::string list = "[";
    for (int i = 0; i < 130; i++) {
        array.elements.push_back(bytes(ZEL_DB_TYPE_VARCHAR, std::to_string(i)));
        list.append(i ? ",2001:" : "2001:").append(std::to_string(i));
    }
    // The array is copied into the field, so it has to be complete by now; elements added to it
    // later would not reach the object.
    object.fields.emplace_back("list", array);
    ASSERT_EQ(store(1, object), 0) << lastMessage();
    EXPECT_EQ(fetch(1), expected + ",list=" + list + "]}");

    // a top-level array, and a SQL null
    ASSERT_EQ(run("insert into docs values (2, null)"), 0);
    EXPECT_EQ(fetch(2), "sql null");
    // This document is given as JSON text in the statement and not built as a node tree, so it
    // checks reading alone, with empty containers at depth.
    ASSERT_EQ(run("insert into docs values (3, '[[], {}, [[1]]]')"), 0);
    EXPECT_EQ(fetch(3), "[[],{},[[2010:1]]]");
}

TEST_F(ZelJsonTest, TreesTheDriverCannotStoreAreRefused)
{
    JsonValue object = scalar(ZEL_DB_TYPE_JSON_OBJECT, ZEL_NATIVE_JSON_OBJECT);
    object.fields.emplace_back("ok", real(1));
    zelDataValue v{};
    // Placed after a good field, so the refusal comes when part of the tree has already been
    // accepted.
    object.fields.emplace_back("bad", scalar(ZEL_DB_TYPE_CLOB, ZEL_NATIVE_LOB, v));
    EXPECT_EQ(store(1, object), -1);
    EXPECT_TRUE(failedWith("ZEL-1078: native type 3008 with Varenta type 2017",
            "from native to Varenta node"));

    JsonValue named = scalar(ZEL_DB_TYPE_JSON_OBJECT, ZEL_NATIVE_JSON_OBJECT);
    // One byte more than the largest name length, 65535.
    named.fields.emplace_back(std::string(65536, 'n'), real(1));
    EXPECT_EQ(store(1, named), -1);
    EXPECT_TRUE(failedWith("ZEL-1057: buffer size of 65536 is too large (max 65535)",
            "check JSON field name length"));

    EXPECT_EQ(store(2, real(std::nan(""))), -1);
    // The double itself is an ordinary zero; it is the pairing with no database type that is
    // refused.
    EXPECT_EQ(store(3, scalar(ZEL_DB_TYPE_NONE, ZEL_NATIVE_DOUBLE)), -1);
    EXPECT_TRUE(failedWith("ZEL-1078"));
    // the refusals left the variable usable: a value stored after them
    ASSERT_EQ(store(4, real(2)), 0) << lastMessage();
    EXPECT_EQ(fetch(4), "2010:2");
}

TEST_F(ZelJsonTest, NullHandleAndOldClientAreRefused)
{
    zelJsonNode *top = nullptr;
    EXPECT_EQ(zelJson_getValue(nullptr, &top), -1);
    EXPECT_TRUE(failedWith("ZEL-1002"));

    zelVersionInfo oldClient = *conn->header.env->versionInfo;
    const zelVersionInfo *client = conn->header.env->versionInfo;
    oldClient.major = 19;
    oldClient.minor = 3;
    // The environment points at a local copy until the last line puts the old pointer back. The
    // checks in between are EXPECT and not ASSERT, since an early return would leave it pointing
    // at a dead local.
    conn->header.env->versionInfo = &oldClient;
    EXPECT_EQ(newVar(ZEL_DB_TYPE_JSON, ZEL_NATIVE_JSON), nullptr);
    EXPECT_TRUE(failedWith("ZEL-1050: Varenta Client library is at version "
            "19.3 but version 21.0 or higher is needed",
            "check Varenta Client version"));
    conn->header.env->versionInfo = client;
}

} // namespace
