// The document store's filters: translated, then run by the engine over a
// small table of documents, and the keys they find compared.
#include "vxlKivoFilter.h"

#include "vxlSqlTypeFunctions.h"
#include "vxlTestSupport.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// Twenty documents, keys k01 to k20, chosen so that each operator family
// has documents it must find and near misses it must not (a number against
// the string of its digits, a value in an array, a value one array deeper).
const char *const DOCUMENTS[] = {
    R"({"name":"ann","age":41,"tags":["a","b"],"address":{"city":"Oslo","zip":"0150"},"ok":true})",
    R"({"name":"bob","age":7,"tags":["b"],"address":{"city":"Bergen"},"ok":false})",
    R"({"name":"cy","age":"41","tags":"a"})",
    R"({"name":"dee","age":41.5,"none":null})",
    R"({"name":"Eve","age":30,"orders":[{"item":"pen","qty":2},{"item":"ink","qty":5}]})",
    R"({"name":"fay","orders":[{"item":"pen","qty":1}],"matrix":[[1,2],[3]]})",
    R"({"name":"gus","address":[{"city":"Oslo"},{"city":"Rome"}]})",
    R"({"name":"hal","tags":[],"ok":null})",
    R"({"name":"ivy","age":-3,"title":"Dr. Who"})",
    R"({"name":"jo","age":100,"title":"x' OR 1=1 --"})",
    R"({"name":"kim","nested":{"a":[{"b":{"c":1}},{"b":{"c":2}}]},"deep":{"a":{"b":{"c":1}}}})",
    R"({"name":"lee","sizes":[10,20,30]})",
    R"({"name":"max","created":"2024-01-15","at":"2024-01-15T10:00:00+02:00"})",
    R"({"name":"ned","created":"2023-12-31","at":"2024-01-15T09:00:00Z"})",
    R"({"name":"oz","tags":["a",["a","b"]],"obj":{"x":1}})",
    R"({"name":"pat","obj":{"x":1,"y":2},"weird key":5,"it's":"q"})",
    R"({"name":"quin","age":1e2})",
    R"({"name":"rae","big":12345678901234567890})",
    R"({"name":"sam","flag":true,"age":0})",
    R"({"name":"tia","name2":"ann"})",
};

struct Case {
    const char *filter;
    const char *keys; // the keys found, in order, joined by spaces
};

// Every test gets its own engine, loaded with DOCUMENTS. find translates a filter into query, puts
// the pieces into a select and hands it to run, which binds the values and joins the rows into one
// string; expectAll compares that string with the expected keys. query keeps the last translation,
// so a test can look at it after a find.
class VxlKivoFilterTest : public VxlEnvTest {
protected:
    void SetUp() override
    {
        VxlEnvTest::SetUp();
        // A database in memory belongs to this connection alone, so the rows and indexes a test
        // adds are gone for the next one.
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        // SQLite has no regexp function of its own, so this has to come before SQL that uses it.
        ASSERT_EQ(vxlSqlTypeFunctions_register(db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "create table docs (k text primary key, doc text)", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        int n = 0;
        for (const char *document : DOCUMENTS) {
            char key[8];
            // The zero padding makes the order of the keys as text the same as their numeric
            // order, k02 before k10, which the expected lists rely on.
            std::snprintf(key, sizeof key, "k%02d", ++n);
            // A value is its kind, then text, integer and real, of which the kind selects one.
            run("insert into docs values (?, ?)", {{VxlKivoValue::Kind::text, key, 0, 0},
                                                    {VxlKivoValue::Kind::text, document, 0, 0}});
        }
    }
    void TearDown() override
    {
        // sqlite3_close refuses to close while a statement is open, so run has to finalize each
        // statement it prepares.
        sqlite3_close(db);
        VxlEnvTest::TearDown();
    }

    // Runs SQL with bind values: a column of its rows joined by spaces ("~"
    // for null), or "engine error: ..." when the engine refuses it.
    std::string run(const std::string &sql, const std::vector<VxlKivoValue> &binds, int column = 0)
    {
        // A statement that does not compile is returned as text with its SQL. It then fails the
        // comparison in the test and shows what the translation produced.
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return std::string("engine error: ") + sqlite3_errmsg(db) + " in " + sql;
        int index = 0;
        for (const VxlKivoValue &value : binds) {
            // SQLite numbers its parameters from 1, so the index moves on before it is used.
            ++index;
            // The type bound matters, because SQLite does not treat the text 41 and the number 41
            // as equal here. Any kind other than text or integer goes in as a double, so a new
            // kind needs a branch of its own. SQLITE_TRANSIENT makes SQLite copy the text, so
            // value need not outlive the call.
            if (value.kind == VxlKivoValue::Kind::text)
                sqlite3_bind_text(stmt, index, value.text.data(), static_cast<int>(value.text.size()),
                                  SQLITE_TRANSIENT);
            else if (value.kind == VxlKivoValue::Kind::integer)
                sqlite3_bind_int64(stmt, index, value.integer);
            else
                sqlite3_bind_double(stmt, index, value.real);
        }
        // SQLite treats a parameter without a value as null, which would quietly match nothing.
        // Comparing the counts exposes a condition whose placeholders and values do not pair up.
        EXPECT_EQ(sqlite3_bind_parameter_count(stmt), index) << sql;
        std::string found;
        int status;
        while ((status = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!found.empty())
                found += ' ';
            // The pointer holds only until the next step, so the text is appended at once. It is
            // null for an SQL null.
            const unsigned char *text = sqlite3_column_text(stmt, column);
            found += text ? reinterpret_cast<const char *>(text) : "~";
        }
        // An error in the middle of the rows replaces what was found so far, so a partial result
        // cannot pass for a full one. The message is read before the statement is finalized.
        if (status != SQLITE_DONE)
            found = std::string("engine error: ") + sqlite3_errmsg(db) + " in " + sql;
        sqlite3_finalize(stmt);
        return found;
    }

    // The keys a filter finds, in the order of its $orderby (then by key).
    std::string find(const std::string &filter)
    {
        // A refused filter comes back as text too, so the failed comparison shows the reason in
        // place of the keys.
        if (vxlKivoFilter_translate(error, filter, columns, query) != VXL_SUCCESS)
            return "error " + vxlTestError(error).message;
        std::string sql = "select k from docs";
        // A filter without conditions translates to an empty condition, and an empty where would
        // not compile.
        if (!query.condition.empty())
            sql += " where " + query.condition;
        // The key comes last as a tie-breaker. Without it, documents with equal sort values could
        // come back in varying order.
        sql += " order by " + (query.orderBy.empty() ? "" : query.orderBy + ", ") + "k";
        // Values are bound by position, so those of the condition have to precede those of the
        // order by, just as in the SQL.
        return run(sql, query.binds);
    }

    // Uses EXPECT, so one wrong case does not hide the results of the ones after it.
    void expectAll(const std::vector<Case> &cases)
    {
        for (const Case &c : cases)
            EXPECT_EQ(find(c.filter), c.keys) << c.filter;
    }

    sqlite3 *db = nullptr;
    // The first member is SQL text and may be an expression, as the test with a null document
    // shows; the second is the key column.
    VxlKivoColumns columns{"doc", "k"};
    VxlKivoQuery query;
};

TEST_F(VxlKivoFilterTest, EqualityComparesByJsonTypeAndLooksIntoArrays)
{
    // A number does not match the string of its digits, but 100 does match 1e2 in k17. "a" finds
    // k03, where it is the value itself, and arrays that contain it. ["a","b"] finds k01 as the
    // whole array and k15 as an element. An object has to match whole, so {"x":1} leaves out k16
    // with its extra field, and null needs a field that is there, as in k08.
    expectAll({
        {R"({"name":"ann"})", "k01"},
        {R"({"age":41})", "k01"},
        {R"({"age":"41"})", "k03"},
        {R"({"age":100})", "k10 k17"},
        {R"({"tags":"a"})", "k01 k03 k15"},
        {R"({"tags":["a","b"]})", "k01 k15"},
        {R"({"ok":true})", "k01"},
        {R"({"ok":false})", "k02"},
        {R"({"ok":null})", "k08"},
        {R"({"obj":{"x":1}})", "k15"},
        {R"({"matrix":[1,2]})", "k06"},
        {R"({"name":"ann","age":41})", "k01"},
        {R"({"name":"ann","age":7})", ""},
        {R"({"age":{"$eq":"41"}})", "k03"},
        {"", "k01 k02 k03 k04 k05 k06 k07 k08 k09 k10 k11 k12 k13 k14 k15 k16 k17 k18 k19 k20"},
        {"{}", "k01 k02 k03 k04 k05 k06 k07 k08 k09 k10 k11 k12 k13 k14 k15 k16 k17 k18 k19 k20"},
    });
}

TEST_F(VxlKivoFilterTest, PathsFollowFieldsPositionsAndArrays)
{
    // A field step looks into arrays by itself: in k07 address is an array, and address.city still
    // finds Oslo in its first object. A numbered step, counted from 0, takes that one position, so
    // orders[0].qty finds no 5 although k05 has one at position 1. In matrix[*][1] the inner array
    // [3] has no position 1 and simply does not match.
    expectAll({
        {R"({"address.city":"Oslo"})", "k01 k07"},
        {R"({"orders.item":"ink"})", "k05"},
        {R"({"orders[1].qty":5})", "k05"},
        {R"({"orders[0].qty":5})", ""},
        {R"({"orders[*].qty":1})", "k06"},
        {R"({"matrix[*][1]":2})", "k06"},
        {R"({"deep.a.b.c":1})", "k11"},
        {R"({"deep.a.b":{"c":1}})", "k11"},
        {R"({"nested.a.b.c":2})", "k11"},
        {R"({"nested.a[1].b.c":1})", ""},
        {R"({"nested.a[1].b.c":2})", "k11"},
        {R"({"sizes[2]":30})", "k12"},
        {R"({"weird key":5})", "k16"},
        {R"({"it's":"q"})", "k16"},
        {R"({"address.city":{"$exists":true}})", "k01 k02 k07"},
        {R"({"address.city":{"$regex":"^R"}})", "k07"},
    });
}

TEST_F(VxlKivoFilterTest, ComparisonsKeepNumbersAndStringsApart)
{
    // k03 has the string "41" and stays out of the comparisons with numbers. Strings compare by
    // byte, so Eve comes before b. An array matches when one element does: 30 in k12 exceeds 25.
    // The value of big is beyond a 64-bit integer, and $ne also finds the documents that have no
    // age at all.
    expectAll({
        {R"({"age":{"$gt":40}})", "k01 k04 k10 k17"},
        {R"({"age":{"$gte":41,"$lt":100}})", "k01 k04"},
        {R"({"age":{"$lte":0}})", "k09 k19"},
        {R"({"name":{"$lt":"b"}})", "k01 k05"},
        {R"({"name":{"$gte":"t"}})", "k20"},
        {R"({"sizes":{"$gt":25}})", "k12"},
        {R"({"big":{"$gt":1e19}})", "k18"},
        {R"({"age":{"$ne":41}})",
         "k02 k03 k04 k05 k06 k07 k08 k09 k10 k11 k12 k13 k14 k15 k16 k17 k18 k19 k20"},
    });
}

TEST_F(VxlKivoFilterTest, MembershipExistenceAndText)
{
    // $nin is the exact opposite of $in, so it also finds documents without the field; k03 drops
    // out just because "41" is listed as a string next to 41. An empty $in list matches nothing.
    // $exists asks for the field and not for a value, so k08 with its null counts.
    expectAll({
        {R"({"name":{"$in":["ann","bob","zed"]}})", "k01 k02"},
        {R"({"age":{"$in":[7,"41"]}})", "k02 k03"},
        {R"({"tags":{"$in":["b"]}})", "k01 k02"},
        {R"({"age":{"$in":[]}})", ""},
        {R"({"age":{"$nin":[41,7,"41",41.5,30,-3,100,0]}})",
         "k06 k07 k08 k11 k12 k13 k14 k15 k16 k18 k20"},
        {R"({"ok":{"$exists":true}})", "k01 k02 k08"},
        {R"({"age":{"$exists":false}})", "k06 k07 k08 k11 k12 k13 k14 k15 k16 k18 k20"},
        {R"({"name":{"$startsWith":"a"}})", "k01"},
        {R"({"title":{"$startsWith":"Dr."}})", "k09"},
        {R"({"name":{"$regex":"^[a-c]"}})", "k01 k02 k03"},
        {R"({"name":{"$regex":"e$"}})", "k04 k05 k12 k18"},
    });
}

TEST_F(VxlKivoFilterTest, LogicalOperatorsAndKeys)
{
    // $not turns the result of the whole condition around, so {"$not":{"$gt":5}} also finds
    // documents without an age, and k03, whose age is a string. The $nor case removes those
    // without an age first and leaves k03, k09 and k19. The empty object in $or matches
    // everything, which leaves age 7 to decide.
    expectAll({
        {R"({"$or":[{"name":"ann"},{"age":7}]})", "k01 k02"},
        {R"({"$and":[{"age":{"$gt":5}},{"age":{"$lt":50}}]})", "k01 k02 k04 k05"},
        {R"({"$nor":[{"age":{"$exists":false}},{"age":{"$gt":5}}]})", "k03 k09 k19"},
        {R"({"age":{"$not":{"$gt":5}}})",
         "k03 k06 k07 k08 k09 k11 k12 k13 k14 k15 k16 k18 k19 k20"},
        {R"({"name":"ann","$or":[{"age":41},{"age":7}]})", "k01"},
        {R"({"$or":[{},{"name":"ann"}],"age":7})", "k02"},
        {R"({"$id":"k03"})", "k03"},
        {R"({"$id":["k01","k20","nope"],"name":{"$ne":"tia"}})", "k01"},
    });
    // The keys of $id are also handed out as a list, in the order given, apart from the condition.
    ASSERT_EQ(vxlKivoFilter_translate(error, R"({"$id":["k01","k20"]})", columns, query), VXL_SUCCESS);
    EXPECT_EQ(query.keys, (std::vector<std::string>{"k01", "k20"}));
}

TEST_F(VxlKivoFilterTest, OrderByWithTypesAndDirections)
{
    // k10 and k17 both have 100 and stay in key order even when the ages descend. In ascending
    // order a document without a usable value comes after the others: k03 follows the numbers, and
    // k01, which has no orders, follows k06 and k05. The sort field can stand next to the
    // conditions or outside a $query.
    expectAll({
        // as the engine compares: numbers, then text
        {R"({"$query":{"age":{"$exists":true}},"$orderby":{"age":-1}})",
         "k03 k10 k17 k04 k01 k05 k02 k19 k09"},
        // as numbers: "41" has none and comes first when descending
        {R"({"$query":{"age":{"$exists":true}},"$orderby":[{"path":"age","datatype":"number","order":"desc"}]})",
         "k03 k10 k17 k04 k01 k05 k02 k19 k09"},
        {R"({"$query":{"age":{"$exists":true}},"$orderby":[{"path":"age","datatype":"number"}]})",
         "k09 k19 k02 k05 k01 k04 k10 k17 k03"},
        // 10:00+02:00 is before 09:00Z
        {R"({"at":{"$exists":true},"$orderby":[{"path":"at","datatype":"datetime"}]})", "k13 k14"},
        {R"({"created":{"$exists":true},"$orderby":[{"path":"created","datatype":"date"}]})", "k14 k13"},
        {R"({"$query":{"name":{"$regex":"^[A-Za-c]"}},"$orderby":[{"path":"name","datatype":"string"}]})",
         "k05 k01 k02 k03"},
        {R"({"$query":{"$or":[{"orders":{"$exists":true}},{"name":"ann"}]},"$orderby":{"orders[0].qty":1,"name":-1}})",
         "k06 k05 k01"},
    });
}

// A null document behaves like one without fields. Conditions that need a value pass it over,
// while the negated ones, $exists false, $nin and $ne, do find k21.
TEST_F(VxlKivoFilterTest, ANullDocumentMatchesNoCondition)
{
    // a collection that may hold other content gives null for it
    run("insert into docs values ('k21', 'not json')", {});
    // This expression takes the place of the column in the translated SQL. SQLite's JSON functions
    // raise an error on text that is not JSON, so without it k21 would fail the whole query.
    columns.document = "CASE WHEN json_valid(doc) THEN doc END";
    expectAll({
        {R"({"name":"ann"})", "k01"},
        {R"({"orders.item":"pen"})", "k05 k06"},
        {R"({"tags[*]":"b"})", "k01 k02 k15"}, // an element that is an array is looked into
        {R"({"name":{"$exists":false}})", "k21"},
        {R"({"name":{"$nin":["ann","bob","cy","dee","Eve","fay","gus","hal","ivy","jo"]},"age":{"$ne":0}})",
         "k11 k12 k13 k14 k15 k16 k17 k18 k20 k21"},
    });
}

TEST_F(VxlKivoFilterTest, FilterValuesStayValues)
{
    // text that looks like SQL is bound as a value, in values and in names
    expectAll({
        {R"({"title":"x' OR 1=1 --"})", "k10"},
        {R"({"x' OR 1=1 --":1})", ""},
        {R"({"name":{"$in":["') OR 1=1 --"]}})", ""},
        {R"({"$id":"k01' OR '1'='1"})", ""},
        {R"({"$orderby":{"name') --":1},"name":"ann"})", "k01"},
    });
    // Finding the right keys does not prove how the value travelled. This looks at the SQL itself,
    // where the text of the value must not appear.
    ASSERT_EQ(vxlKivoFilter_translate(error, R"({"title":"x' OR 1=1 --"})", columns, query), VXL_SUCCESS);
    EXPECT_EQ(query.condition.find("1=1"), std::string::npos);
}

TEST_F(VxlKivoFilterTest, BadFiltersNameTheOperatorAndTheOperand)
{
    // message is a part that the real message has to contain. The raw strings pass \\1 on to the
    // JSON, which makes it \1, a back-reference the patterns do not support. The nested repeat of
    // 1000 in three levels stands for 1000000000 copies of a and is refused as a pattern. $and is
    // known at the top of a filter but not below a field.
    struct Bad {
        const char *filter;
        int32_t code;
        const char *message;
    } cases[] = {
        {"[1]", 40460, "a filter must be a JSON object"},
        {"{", 40441, "JSON syntax error"},
        {R"({"a":{"$foo":1}})", 40461, "unknown filter operator $foo"},
        {R"({"$foo":1})", 40461, "unknown filter operator $foo"},
        {R"({"a":{"$and":[]}})", 40461, "unknown filter operator $and"},
        {R"({"a":{"$gt":true}})", 40462, "filter operator $gt expects a number or a string"},
        {R"({"a":{"$lte":[1]}})", 40462, "filter operator $lte expects a number or a string"},
        {R"({"a":{"$in":5}})", 40462, "filter operator $in expects an array"},
        {R"({"a":{"$exists":1}})", 40462, "filter operator $exists expects true or false"},
        {R"({"a":{"$startsWith":1}})", 40462, "filter operator $startsWith expects a string"},
        {R"({"a":{"$regex":null}})", 40462, "filter operator $regex expects a string"},
        {R"({"a":{"$not":5}})", 40462, "filter operator $not expects an object of operators"},
        {R"({"a":{"$not":{"b":1}}})", 40462, "filter operator $not expects an object of operators"},
        {R"({"$and":{}})", 40462, "filter operator $and expects a non-empty array of filter objects"},
        {R"({"$or":[]})", 40462, "filter operator $or expects a non-empty array"},
        {R"({"$nor":[1]})", 40462, "filter operator $nor expects a non-empty array"},
        {R"({"$id":5})", 40462, "filter operator $id expects a key"},
        {R"({"$id":[]})", 40462, "filter operator $id expects a key"},
        {R"({"$query":5})", 40462, "filter operator $query expects a filter object"},
        {R"({"a":{"$regex":"(a"}})", 40465, "filter operator $regex: pattern is not valid"},
        {R"({"a":{"$regex":"(a)\\1"}})", 40465, "filter operator $regex: pattern is not valid"},
        {R"({"a":{"$regex":"((a{1000}){1000}){1000}"}})", 40465, "pattern is not valid"},
        {R"({"a..b":1})", 40463, "invalid field path \"a..b\""},
        {R"({"a[x]":1})", 40463, "invalid field path \"a[x]\""},
        {R"({"a[1":1})", 40463, "an array step ends with ]"},
        {R"({"a\"b":1})", 40463, "invalid field path"},
        {R"({"[0]":1})", 40463, "a step needs a field name"},
        {R"({"a":{"$gt":1,"b":2}})", 40466, "field \"a\" mixes operators with the field b"},
        {R"({"a":{"b":1,"$gt":2}})", 40466, "field \"a\" mixes operators with the field $gt"},
        {R"({"$orderby":{"a":2}})", 40464, "field \"a\" expects 1 or -1"},
        {R"({"$orderby":5})", 40464, "$orderby expects an object of fields or an array"},
        {R"({"$orderby":[{"path":"a","datatype":"blob"}]})", 40464, "datatype \"blob\""},
        {R"({"$orderby":[{"path":"a","order":"up"}]})", 40464, "order \"up\""},
        {R"({"$orderby":[{"order":"asc"}]})", 40464, "with \"path\""},
        {R"({"$orderby":[{"path":"a","size":1}]})", 40464, "\"size\" is not path"},
        {R"({"$orderby":[{"path":"a[*]"}]})", 40463, "[*] does not lead to one value"},
    };
    for (const Bad &c : cases) {
        // Left there on purpose: a failed translation has to clear the condition, so that a caller
        // who goes on cannot run the one from before.
        query.condition = "stale";
        EXPECT_EQ(vxlKivoFilter_translate(error, c.filter, columns, query), VXL_ERROR) << c.filter;
        VxlTestError e = vxlTestError(error);
        EXPECT_EQ(e.code, c.code) << c.filter << ": " << e.message;
        EXPECT_NE(e.message.find(c.message), std::string::npos) << c.filter << ": " << e.message;
        EXPECT_TRUE(query.condition.empty() && query.binds.empty()) << c.filter;
    }
}

TEST_F(VxlKivoFilterTest, RegexpIsTheEnginesToo)
{
    // the engine's REGEXP serves any SQL, refuses a bad pattern, and runs in
    // time polynomial in the text (a pattern that backtracks exponentially
    // elsewhere returns at once here)
    EXPECT_EQ(run("select count(*) from docs where json_extract(doc, '$.name') regexp '^.a'", {}), "6");
    // A bad pattern fails the statement, and run passes on the engine's message, which carries the
    // same code that the translation gives.
    EXPECT_NE(run("select 'x' regexp '('", {}).find("ZKV-40465"), std::string::npos);
    // Each of the 5000 letters can match either side of (a|a), and there is no b at the end, so a
    // matcher that backtracks would try up to 2 to the power of 5000 ways before giving up.
    std::string text(5000, 'a');
    EXPECT_EQ(run("select ? regexp '^(a|a)*b$'", {{VxlKivoValue::Kind::text, text, 0, 0}}), "0");
    EXPECT_EQ(run("select null regexp 'a'", {}), "~");
}

TEST_F(VxlKivoFilterTest, IndexesOverFieldsServeTheirConditions)
{
    int n = 0;
    for (const char *field : {"name", "age", "address.city"}) {
        // A field can need more than one index, and each string is the column list for one of
        // them.
        std::vector<std::string> indexes;
        ASSERT_EQ(vxlKivoFilter_indexExpressions(error, field, "doc", indexes), VXL_SUCCESS);
        for (const std::string &expressions : indexes)
            ASSERT_EQ(run("create index i" + std::to_string(++n) + " on docs (" + expressions + ")", {}), "");
    }
    EXPECT_EQ(n, 4); // address.city has two: its own and the type of address
    const Case cases[] = {
        {R"({"name":"ann"})", "k01"},
        {R"({"age":{"$gt":40}})", "k01 k04 k10 k17"},
        {R"({"age":{"$in":[7,"41"]}})", "k02 k03"},
        {R"({"address.city":"Oslo"})", "k01 k07"},
    };
    for (const Case &c : cases) {
        // find also leaves the translated condition and its values in query, and the plan below is
        // asked for exactly those.
        EXPECT_EQ(find(c.filter), c.keys) << c.filter;
        // Column 3 of the plan holds its description. SQLite uses an index over an expression only
        // if the query contains the same expression, so a change to the SQL of the conditions has
        // to be made in the index expressions as well. Otherwise the results stay right but the
        // plan falls back to SCAN docs.
        std::string plan = run("explain query plan select k from docs where " + query.condition, query.binds, 3);
        EXPECT_EQ(plan.find("SCAN docs"), std::string::npos) << c.filter << ": " << plan;
    }
    std::vector<std::string> indexes;
    // [*] can lead to several values in one document, and an index over an expression holds one
    // per row.
    EXPECT_EQ(vxlKivoFilter_indexExpressions(error, "tags[*]", "doc", indexes), VXL_ERROR);
    EXPECT_EQ(lastCode(), 40463);
}

TEST_F(VxlKivoFilterTest, JsonPathLiteralsForIndexes)
{
    std::string literal;
    // Each field name is put in double quotes, so the space in b c needs no special care, and the
    // position stays outside them. The result is an SQL literal, so the single quote in it's is
    // doubled.
    ASSERT_EQ(vxlKivoFilter_jsonPath(error, "a.b c[12].it's", literal), VXL_SUCCESS);
    EXPECT_EQ(literal, R"('$."a"."b c"[12]."it''s"')");
    // The dot at the end announces a step that has no name.
    EXPECT_EQ(vxlKivoFilter_jsonPath(error, "a.", literal), VXL_ERROR);
    EXPECT_EQ(lastCode(), 40463);
}

} // namespace
