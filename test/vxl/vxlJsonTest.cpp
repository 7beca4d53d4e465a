// JSON documents: text into JSON columns, descriptors bound and defined,
// and the operations of a document.
#include "vxlSqlStmtTestSupport.h"

#include "vxlNumber.h"

#include <cstring>

namespace {

// Gives each test an empty docs table and one JSON descriptor. fetch and insertDescriptor both
// work on that same descriptor, so a fetch replaces what a test had built in it, and a test that
// builds a document must insert it before it fetches.
class VxlJsonTest : public VxlSqlStmtTest {
protected:
    void SetUp() override
    {
        // The base class comes first because the allocation needs its env and the create table
        // needs its session.
        VxlSqlStmtTest::SetUp();
        ASSERT_EQ(VXLDescriptorAlloc(env, reinterpret_cast<void **>(&json), VXL_DTYPE_JSON, 0, nullptr),
                  VXL_SUCCESS);
        run("create table docs (id number, doc json)");
    }
    void TearDown() override
    {
        // Freed before the base class tears down, since the descriptor was allocated from the env
        // that the base class set up.
        VXLDescriptorFree(json, VXL_DTYPE_JSON);
        VxlSqlStmtTest::TearDown();
    }

    // The document of row `id`, fetched into the test's descriptor.
    VXLJsonDomDoc *fetch(int id)
    {
        VXLStmt *stmt = prepared("select doc from docs where id = " + std::to_string(id));
        VXLDefine *define = nullptr;
        int16_t indicator = 0;
        // The define is given the address of the descriptor pointer, so the document lands in the
        // descriptor that json already points to.
        EXPECT_EQ(VXLDefineByPos2(stmt, &define, error, 1, &json, sizeof json, VXL_TYPE_JSON,
                                  &indicator, nullptr, nullptr, 0),
                  VXL_SUCCESS);
        // One iteration makes the execute fetch the first row as well, so no separate fetch call
        // follows. The indicator is filled by this call.
        int status = VXLStmtExecute(s.svc, stmt, error, 1, 0, nullptr, nullptr, 0);
        EXPECT_EQ(status, VXL_SUCCESS) << vxlTestError(error).message;
        // The statement can go before the document is read, because the document is taken from the
        // descriptor and not from the statement.
        VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
        VXLJsonDomDoc *doc = nullptr;
        EXPECT_EQ(VXLJsonDomDocGet(s.svc, json, &doc, error, 0), VXL_SUCCESS);
        // An indicator of -1 means the column was null. The caller then gets a null pointer
        // instead of whatever document the descriptor holds.
        return indicator == -1 ? nullptr : doc;
    }

    // Inserts the test's descriptor as row `id`.
    int32_t insertDescriptor(int id)
    {
        VXLStmt *stmt = prepared("insert into docs values (" + std::to_string(id) + ", :1)");
        VXLBind *bind = nullptr;
        EXPECT_EQ(VXLBindByPos2(stmt, &bind, error, 1, &json, sizeof json, VXL_TYPE_JSON, nullptr,
                                nullptr, nullptr, 0, nullptr, 0),
                  VXL_SUCCESS);
        // The status is not checked here, because refusals are tested through this method too: the
        // caller gets 0 or the error code.
        int status = VXLStmtExecute(s.svc, stmt, error, 1, 0, nullptr, nullptr, 0);
        // The code is read before the release, which is handed the same error handle.
        int32_t code = status == VXL_SUCCESS ? 0 : lastCode();
        VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
        return code;
    }

    // Returns the raw bytes of a scalar, which are text for strings but a binary form for numbers,
    // dates and intervals. The length is used throughout, so zero bytes inside a value survive,
    // and the copy does not depend on the document.
    std::string scalarText(VXLJsonDomDoc *doc, VXLJsonNode *node, uint32_t *kind)
    {
        const void *value = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(doc->ops->readScalar(doc, node, kind, &value, &length, error), VXL_SUCCESS);
        return std::string(static_cast<const char *>(value), length);
    }

    VXLJson *json = nullptr;
};

TEST_F(VxlJsonTest, TextInsertedIsStoredAndReadBackInFieldOrderWithExactNumbers)
{
    run("insert into docs values (1, '{\"zeta\": 1, \"alpha\": [1.5, \"x\", null, true, false], "
        "\"n\": 1234567890123456789012345678901234567.8, \"\xc3\xa9t\xc3\xa9\": \"\\u00e9\\ud83d\\ude00\"}')");
    EXPECT_EQ(one("select doc from docs"),
              "{\"zeta\":1,\"alpha\":[1.5,\"x\",null,true,false],"
              "\"n\":1234567890123456789012345678901234567.8,\"\xc3\xa9t\xc3\xa9\":\"\xc3\xa9\xf0\x9f\x98\x80\"}");
    // a number given to the column is a JSON number
    run("insert into docs values (2, 42)");
    EXPECT_EQ(one("select doc from docs where id = 2"), "42");
    // an update converts too
    run("update docs set doc = '[1,2]' where id = 2");
    EXPECT_EQ(one("select doc from docs where id = 2"), "[1,2]");
}

TEST_F(VxlJsonTest, MalformedTextIsRefusedAndNothingStored)
{
    // Besides plain syntax errors, the list has a high surrogate without its partner, a byte that
    // cannot occur in UTF-8, and 1e999, which is well-formed JSON but too large a number. They
    // share one code.
    const char *cases[] = {"{", "[1,]", "{\"a\" 1}", "{a: 1}", "nul", "01", "1.", "\"abc",
                           "\"\\x\"", "[1] 2", "\"\\ud800\"", "\"\xff\"", "1e999"};
    for (const char *text : cases) {
        std::string sql = std::string("insert into docs values (1, '") + text + "')";
        EXPECT_EQ(exec(sql), 40441) << text;
        EXPECT_NE(message.find("JSON syntax error"), std::string::npos) << message;
    }
    // Row 1 was tried once per case, and the count shows that none of the refused inserts left a
    // row behind. The update below checks the same for a value that is already stored.
    EXPECT_EQ(one("select count(*) from docs"), "0");
    run("insert into docs values (1, '{\"a\": 1}')");
    EXPECT_EQ(exec("update docs set doc = '{' where id = 1"), 40441);
    EXPECT_EQ(one("select doc from docs"), "{\"a\":1}");
}

TEST_F(VxlJsonTest, LargeObjectsAndArraysAreReadInBatches)
{
    // Builds 150 number fields, f0 to f149, and then a list of 130 numbers. The list is written
    // last, and the reading loop below relies on that.
    std::string text = "{";
    for (int i = 0; i < 150; i++) {
        std::string number = std::to_string(i);
        text.append(i ? "," : "").append("\"f").append(number).append("\":").append(number);
    }
    text += ",\"list\":[";
    for (int i = 0; i < 130; i++)
        text.append(i ? "," : "").append(std::to_string(i));
    text += "]}";
    run("insert into docs values (1, '" + text + "')");

    VXLJsonDomDoc *doc = fetch(1);
    ASSERT_NE(doc, nullptr);
    VXLJsonNode *root = doc->ops->root(doc);
    ASSERT_EQ(doc->ops->nodeKind(doc, root), VXL_JSON_NODE_OBJECT);
    ASSERT_EQ(doc->ops->fieldCount(doc, root), 151u);
    VXLJsonField fields[VXL_JSON_BATCH];
    std::vector<std::string> names;
    VXLJsonNode *list = nullptr;
    // n is set in the condition, and start moves on by the number of fields returned, not by the
    // batch size, so a short batch skips nothing. A return of 0 ends the loop once start reaches
    // 151.
    for (uint32_t start = 0, n; (n = doc->ops->fields(doc, root, start, VXL_JSON_BATCH, fields)) > 0;
         start += n) {
        EXPECT_LE(n, uint32_t{VXL_JSON_BATCH});
        for (uint32_t i = 0; i < n; i++) {
            names.emplace_back(fields[i].name, fields[i].nameLength);
            // Overwritten for each field, so after the loop it holds the value of the last one,
            // which is the list.
            list = fields[i].value;
        }
    }
    ASSERT_EQ(names.size(), 151u);
    EXPECT_EQ(names[0], "f0");
    EXPECT_EQ(names[149], "f149");
    ASSERT_EQ(doc->ops->nodeKind(doc, list), VXL_JSON_NODE_ARRAY);
    ASSERT_EQ(doc->ops->elementCount(doc, list), 130u);
    VXLJsonNode *elements[VXL_JSON_BATCH];
    // A full batch is asked for, but from position 128 of 130 there are two elements left, 128 and
    // 129. The call returns that smaller count.
    ASSERT_EQ(doc->ops->elements(doc, list, 128, VXL_JSON_BATCH, elements), 2u);
    uint32_t kind = 0;
    std::string number = scalarText(doc, elements[1], &kind);
    EXPECT_EQ(kind, uint32_t{VXL_JSON_NUMBER});
    double real = 0;
    // The 8 is the size in bytes of the real that is wanted, here a double. 129 is exact in a
    // double, so the comparison below needs no tolerance.
    ASSERT_EQ(VXLNumberToReal(error, reinterpret_cast<const VXLNumber *>(number.data()), 8, &real),
              VXL_SUCCESS);
    EXPECT_EQ(real, 129);
}

TEST_F(VxlJsonTest, BuiltDocumentKeepsEveryScalarKindThroughAColumn)
{
    uint8_t one = 1;
    // The root can be replaced only after this attribute is set; without it setRoot fails with
    // 40442, as the misuse test shows.
    ASSERT_EQ(VXLAttrSet(json, VXL_DTYPE_JSON, &one, 0, VXL_ATTR_JSON_DOM_MUTABLE, error), VXL_SUCCESS);
    // The 0 is a placeholder that gives the descriptor a document. setRoot below replaces it with
    // the built object.
    ASSERT_EQ(VXLJsonTextBufferParse(s.svc, json, "0", 1, VXL_JSON_PARSE_REPLACE, VXL_JSON_TEXT_UTF8, error),
              VXL_SUCCESS);
    VXLJsonDomDoc *doc = nullptr;
    ASSERT_EQ(VXLJsonDomDocGet(s.svc, json, &doc, error, 0), VXL_SUCCESS);
    ASSERT_NE(doc, nullptr);
    const VXLJsonDomOps *ops = doc->ops;

    VXLNumber number;
    // 36 significant digits, so a detour through a double would show in the text and in the byte
    // comparison at the end.
    const char *digits = "-12345678901234567890.0123456789012345";
    VxlDecimal decimal;
    ASSERT_EQ(vxlDecimal_parse(digits, strlen(digits), &decimal), VxlNumberStatus::ok);
    vxlDecimal_encode(&decimal, number.bytes);
    VXLDate date{2024, 2, 29, 13, 14, 15};
    VXLDateTime *stamp = nullptr;
    VXLInterval *ds = nullptr, *ym = nullptr;
    ASSERT_EQ(VXLDescriptorAlloc(env, reinterpret_cast<void **>(&stamp), VXL_DTYPE_TIMESTAMP, 0, nullptr), 0);
    ASSERT_EQ(VXLDescriptorAlloc(env, reinterpret_cast<void **>(&ds), VXL_DTYPE_INTERVAL_DS, 0, nullptr), 0);
    ASSERT_EQ(VXLDescriptorAlloc(env, reinterpret_cast<void **>(&ym), VXL_DTYPE_INTERVAL_YM, 0, nullptr), 0);
    ASSERT_EQ(VXLDateTimeConstruct(env, error, stamp, 1999, 12, 31, 23, 59, 58, 123456789, nullptr, 0), 0);
    ASSERT_EQ(VXLIntervalSetDaySecond(error, ds, 3, 4, 5, 6, 700000000), 0);
    ASSERT_EQ(VXLIntervalSetYearMonth(error, ym, -1, -2), 0);
    // 0.25 is exact in binary and 0.1 is not. The text is still expected to say 0.1, without the
    // digits of the nearest double.
    float f = 0.25f;
    double d = 0.1;
    // Starts with a zero byte, so the value survives only if the length is used and not a
    // terminator.
    const char bytes[] = {0, 1, '\xff'};

    // One row per field, in the order the fields are added. Plain values pass their size in bytes,
    // while the timestamp and interval descriptors, and the kinds without a value, pass 0. Both
    // intervals use the same build kind; the descriptor decides whether a day-second or a
    // year-month interval is read back.
    struct Scalar {
        const char *name;
        uint32_t kind;
        const void *value;
        uint32_t length;
    } scalars[] = {
        {"null", VXL_JSON_NULL, nullptr, 0},        {"t", VXL_JSON_TRUE, nullptr, 0},
        {"f", VXL_JSON_FALSE, nullptr, 0},          {"s", VXL_JSON_STRING, "h\xc3\xa9", 3},
        {"bin", VXL_JSON_BINARY, bytes, 3},         {"float", VXL_JSON_FLOAT, &f, 4},
        {"double", VXL_JSON_DOUBLE, &d, 8},         {"num", VXL_JSON_BUILD_NUMBER, &number, 22},
        {"date", VXL_JSON_BUILD_DATE, &date, 8},    {"ts", VXL_JSON_BUILD_TIMESTAMP, stamp, 0},
        {"ds", VXL_JSON_BUILD_INTERVAL, ds, 0},     {"ym", VXL_JSON_BUILD_INTERVAL, ym, 0},
    };
    VXLJsonNode *object = ops->newObject(doc, 12, error);
    ASSERT_NE(object, nullptr);
    for (const Scalar &scalar : scalars) {
        VXLJsonNode *node = ops->newScalar(doc, scalar.kind, scalar.value, scalar.length, error);
        ASSERT_NE(node, nullptr) << scalar.name << ": " << vxlTestError(error).message;
        ASSERT_EQ(ops->putField(doc, object, scalar.name, static_cast<uint16_t>(strlen(scalar.name)),
                                node, error),
                  VXL_SUCCESS);
    }
    // The object becomes part of the document only here, after its fields are in place. Until then
    // the root is still the 0.
    ASSERT_EQ(ops->setRoot(doc, object, error), VXL_SUCCESS);
    ASSERT_EQ(insertDescriptor(1), 0) << vxlTestError(error).message;
    // The row is stored by now, so what is checked from here on comes from the column and not from
    // these descriptors.
    VXLDescriptorFree(stamp, VXL_DTYPE_TIMESTAMP);
    VXLDescriptorFree(ds, VXL_DTYPE_INTERVAL_DS);
    VXLDescriptorFree(ym, VXL_DTYPE_INTERVAL_YM);

    // The qualified name is needed because the local variable one hides the inherited method. In
    // the text, binary becomes a string of hex digits, dates and intervals become ISO 8601 style
    // strings, and a negative interval carries its sign on each component.
    EXPECT_EQ(VxlSqlStmtTest::one("select doc from docs"),
              "{\"null\":null,\"t\":true,\"f\":false,\"s\":\"h\xc3\xa9\",\"bin\":\"0001FF\","
              "\"float\":0.25,\"double\":0.1,\"num\":-12345678901234567890.0123456789012345,"
              "\"date\":\"2024-02-29T13:14:15\",\"ts\":\"1999-12-31T23:59:58.123456789\","
              "\"ds\":\"P3DT4H5M6.700000000S\",\"ym\":\"P-1Y-2M\"}");

    doc = fetch(1);
    ASSERT_NE(doc, nullptr);
    VXLJsonField fields[VXL_JSON_BATCH];
    ASSERT_EQ(doc->ops->fields(doc, doc->ops->root(doc), 0, VXL_JSON_BATCH, fields), 12u);
    // Runs parallel to scalars, so the order of both must be kept when a kind is added, along with
    // the count of 12 in this test.
    uint32_t expected[] = {VXL_JSON_NULL, VXL_JSON_TRUE, VXL_JSON_FALSE, VXL_JSON_STRING,
                           VXL_JSON_BINARY, VXL_JSON_FLOAT, VXL_JSON_DOUBLE, VXL_JSON_NUMBER,
                           VXL_JSON_DATE, VXL_JSON_TIMESTAMP, VXL_JSON_INTERVAL_DS, VXL_JSON_INTERVAL_YM};
    std::string values[12];
    for (int i = 0; i < 12; i++) {
        uint32_t kind = 0;
        values[i] = scalarText(doc, fields[i].value, &kind);
        EXPECT_EQ(kind, expected[i]) << scalars[i].name;
    }
    EXPECT_EQ(values[4], std::string(bytes, 3));
    // The first byte of a number counts the bytes that follow it, so the comparison covers that
    // many plus one and leaves out the unused rest of the buffer.
    EXPECT_EQ(std::memcmp(values[7].data(), &number, number.bytes[0] + 1u), 0);
    VXLJsonDateTime time;
    // Copied out instead of cast, because the bytes of a string need not be aligned for the
    // structure.
    std::memcpy(&time, values[9].data(), sizeof time);
    EXPECT_EQ(time.date.year, 1999);
    EXPECT_EQ(time.fsecond, 123456789u);
    VXLJsonIntervalYM yearMonth;
    std::memcpy(&yearMonth, values[11].data(), sizeof yearMonth);
    EXPECT_EQ(yearMonth.years, -1);
    EXPECT_EQ(yearMonth.months, -2);
}

TEST_F(VxlJsonTest, DocumentOperationsRefuseMisuse)
{
    // not mutable yet: a document to read but not to build in
    ASSERT_EQ(VXLJsonTextBufferParse(s.svc, json, "[1]", 3, VXL_JSON_PARSE_REPLACE, VXL_JSON_TEXT_UTF8, error),
              VXL_SUCCESS);
    VXLJsonDomDoc *doc = nullptr;
    ASSERT_EQ(VXLJsonDomDocGet(s.svc, json, &doc, error, 0), VXL_SUCCESS);
    // Making a node works without the mutable attribute. What is refused is putting it in as the
    // root; appending it to the existing array succeeds further down.
    VXLJsonNode *node = doc->ops->newScalar(doc, VXL_JSON_TRUE, nullptr, 0, error);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(doc->ops->setRoot(doc, node, error), VXL_ERROR);
    EXPECT_EQ(lastCode(), 40442);
    // The root is the array [1], so adding a named field fails because of the kind of node.
    VXLJsonNode *array = doc->ops->root(doc);
    EXPECT_EQ(doc->ops->putField(doc, array, "a", 1, node, error), VXL_ERROR);
    EXPECT_EQ(lastCode(), 40444);
    ASSERT_EQ(doc->ops->appendElement(doc, array, node, error), VXL_SUCCESS);
    // a node placed once cannot be placed again
    EXPECT_EQ(doc->ops->appendElement(doc, array, node, error), VXL_ERROR);
    EXPECT_EQ(lastCode(), 40444);
    // A double needs 8 bytes and gets 1. newScalar reports this with a null pointer as well as a
    // code.
    EXPECT_EQ(doc->ops->newScalar(doc, VXL_JSON_DOUBLE, "x", 1, error), nullptr);
    EXPECT_EQ(lastCode(), 40445);
    // a failed parse leaves the document as it was
    EXPECT_EQ(VXLJsonTextBufferParse(s.svc, json, "[", 1, VXL_JSON_PARSE_REPLACE, VXL_JSON_TEXT_UTF8, error),
              VXL_ERROR);
    char text[16];
    // Goes in as the size of the buffer and comes back as the length of the text, which is why the
    // string below is built with it.
    uint64_t length = sizeof text;
    ASSERT_EQ(VXLJsonToTextBuffer(s.svc, json, text, &length, error), VXL_SUCCESS);
    EXPECT_EQ(std::string(text, length), "[1,true]");
    // a tree nested deeper than stored values are read back is not stored
    uint8_t one = 1;
    ASSERT_EQ(VXLAttrSet(json, VXL_DTYPE_JSON, &one, 0, VXL_ATTR_JSON_DOM_MUTABLE, error), VXL_SUCCESS);
    // Each new array goes into the one before it, so with top there are 1001 levels at the end.
    // Neither the appends nor setRoot object to the depth; the insert does.
    VXLJsonNode *top = doc->ops->newArray(doc, 1, error);
    VXLJsonNode *at = top;
    for (int level = 1; level <= 1000; level++) {
        VXLJsonNode *inner = doc->ops->newArray(doc, 1, error);
        ASSERT_EQ(doc->ops->appendElement(doc, at, inner, error), VXL_SUCCESS);
        at = inner;
    }
    ASSERT_EQ(doc->ops->setRoot(doc, top, error), VXL_SUCCESS);
    EXPECT_EQ(insertDescriptor(2), 40446);
    // a JSON column that holds other bytes fails its fetch
    run("insert into docs values (1, x'00')");
    // No where clause is needed: the insert of row 2 was refused, so the row with the byte 00 is
    // the only one.
    VXLStmt *stmt = prepared("select doc from docs");
    VXLDefine *define = nullptr;
    ASSERT_EQ(VXLDefineByPos2(stmt, &define, error, 1, &json, sizeof json, VXL_TYPE_JSON, nullptr,
                              nullptr, nullptr, 0),
              VXL_SUCCESS);
    EXPECT_EQ(VXLStmtExecute(s.svc, stmt, error, 1, 0, nullptr, nullptr, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 40443);
    VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
}

TEST_F(VxlJsonTest, JsonValueFindsScalarsByPath)
{
    run("insert into docs values (1, '{\"name\": \"ann\", \"age\": 41, \"tags\": [\"a\", \"b\"], "
        "\"address\": {\"city\": \"Oslo\", \"zip code\": \"0150\"}, \"ok\": true, "
        "\"big\": 123456789012345678901234567890, \"half\": 0.5, \"none\": null}')");
    run("insert into docs values (2, '{\"name\": \"bob\", \"age\": 7}')");
    // A null result shows as ~. It stands for a JSON null, a path that ends at an array, a
    // position past the end and a missing field alike, and none of these is an error. Positions
    // count from 0, so $.tags[1] is b, and spaces around the path are ignored.
    struct Case {
        const char *path, *value;
    } cases[] = {
        {"$.name", "ann"},           {"$.age", "41"},        {"$.tags[1]", "b"},
        {"$.address.city", "Oslo"},  {"$.address.\"zip code\"", "0150"},
        {"$.ok", "true"},            {"$.big", "123456789012345678901234567890"},
        {"$.half", "0.5"},           {"$.none", "~"},        {"$.tags", "~"},
        {"$.tags[5]", "~"},          {"$.nosuch.x", "~"},    {" $.age ", "41"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(one(std::string("select json_value(doc, '") + c.path + "') from docs where id = 1"),
                  c.value)
            << c.path;
    // numbers compare as numbers, in WHERE and ORDER BY
    EXPECT_EQ(rows("select id from docs where json_value(doc, '$.age') > 10"),
              std::vector<std::string>{"1"});
    // As text, 41 would sort before 7 and row 1 would come first. As numbers, 7 comes first, which
    // gives 2 and then 1.
    EXPECT_EQ(rows("select id from docs order by json_value(doc, '$.age')"),
              (std::vector<std::string>{"2", "1"}));
    // JSON text in a text column works too; a path that is none fails
    EXPECT_EQ(one("select json_value('{\"a\": [10, 20]}', '$.a[1]') from dual"), "20");
    // rfind from position 0 checks that the result begins with the error code, whatever message
    // follows it.
    EXPECT_EQ(one("select json_value(doc, 'name') from docs where id = 1").rfind("error 40447", 0), 0u);
}

} // namespace
