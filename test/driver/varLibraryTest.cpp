// varLibraryTest.cpp - variable buffers as the client library reads and
// writes them: rows inserted from bound variables with one array execute
// come back through variables defined on a query, and a column longer than
// its variable's element is reported with the library's truncation code.
//
// Statements of the driver are not built yet: the statements here are the
// library's own, prepared, bound and defined by the test. The values stay
// within what the library's columns keep exactly today; the edge values of
// each type go through the buffers in varValueTest.cpp.
#include <cstring>

#include "varTestSupport.h"

namespace {

// Wraps the library calls the tests need, all on the fixture's connection and error handle. The
// order matters: prepare, then bind before execute for an insert, or execute and then define
// before fetch for a query, and release at the end.
class ZelVarLibraryTest : public ZelVarTest {
protected:
    void SetUp() override
    {
        ZelVarTest::SetUp();
        // The library calls below pass error()->handle directly, so it has to exist before the
        // first of them. The base setup must run first, since it provides the connection and the
        // error context.
        ASSERT_EQ(zelErrorContext_ensureHandle(error()), 0);
    }

    void check(int status, const char *what)
    {
        // No data counts as success because a fetch may report the end of the rows together with
        // the last ones.
        if (status == VXL_SUCCESS || status == VXL_NO_DATA)
            return;
        // Starts empty so that the failure still prints the step's name if the library supplies no
        // text.
        char text[512] = "";
        int32_t code = 0;
        ZEL_TEST_VXL(VXLErrorGet)(error()->handle, 1, nullptr, &code, text,
                sizeof(text), VXL_HTYPE_ERROR);
        // Records the failure without leaving the test, so the caller goes on; steps that must not
        // continue are guarded by ASSERT at the call.
        ADD_FAILURE() << what << ": " << text;
    }

    VXLStmt *prepare(const std::string &sql)
    {
        VXLStmt *stmt = nullptr;
        check(ZEL_TEST_VXL(VXLStmtPrepare2)(conn->handle, &stmt,
                error()->handle, sql.data(), (uint32_t) sql.size(), nullptr,
                0, VXL_NTV_SYNTAX, 0), sql.c_str());
        return stmt;
    }

    // Returns the raw status for the caller to judge. The iterations are the number of bound rows
    // for an insert, 1 for a create, and 0 for a query, which then fetches nothing until its
    // columns are defined.
    int execute(VXLStmt *stmt, uint32_t iterations)
    {
        return ZEL_TEST_VXL(VXLStmtExecute)(conn->handle, stmt,
                error()->handle, iterations, 0, nullptr, nullptr, 0);
    }

    void release(VXLStmt *stmt)
    {
        ZEL_TEST_VXL(VXLStmtRelease)(stmt, error()->handle, nullptr, 0, 0);
    }

    // the length array the library takes for the variable's type
    static uint32_t *lengths(zelVar *var)
    {
        // A type with a fixed size passes no lengths, since each element is as long as the type
        // says. The others need a length per element, as text rows differ.
        return var->type->sizeInBytes ? nullptr : var->buffer.actualLength32;
    }

    // Hands over the variable's own arrays rather than single values. sizeInBytes is the distance
    // between elements, so one bind serves as many rows as the execute asks for. Positions start
    // at 1.
    void bind(VXLStmt *stmt, uint32_t pos, zelVar *var)
    {
        VXLBind *handle = nullptr;
        check(ZEL_TEST_VXL(VXLBindByPos2)(stmt, &handle, error()->handle, pos,
                var->buffer.data, var->sizeInBytes, var->type->vxlTypeCode,
                var->buffer.indicator, lengths(var), var->buffer.returnCode,
                0, nullptr, 0), "bind");
    }

    // The counterpart of bind for results. The length array is passed for fixed types too, because
    // here the library fills it in.
    void define(VXLStmt *stmt, uint32_t pos, zelVar *var)
    {
        VXLDefine *handle = nullptr;
        check(ZEL_TEST_VXL(VXLDefineByPos2)(stmt, &handle, error()->handle,
                pos, var->buffer.data, var->sizeInBytes,
                var->type->vxlTypeCode, var->buffer.indicator,
                var->buffer.actualLength32, var->buffer.returnCode, 0),
                "define");
    }
};

// One column of the round trip. Columns with native bytes use texts and the others use values; the
// list in use needs one entry per row, since the loops index it by row without checking.
struct zelTestColumn {
    uint32_t dbType;
    uint32_t nativeType;
    uint32_t size;
    std::vector<std::string> texts;       // bytes; "" is null
    std::vector<zelDataValue> values;     // the others; isNull by position
};

}  // namespace

TEST_F(ZelVarLibraryTest, BoundRowsComeBackThroughDefinedVariables)
{
    const uint32_t numRows = 3;
    // The order must match the columns of the table created below. The RAW value is built with an
    // explicit length because its zero bytes would end a plain literal, and it fills its 4 bytes
    // exactly. The accented character takes two bytes, so that text is 6 bytes long. The integers
    // reach 2 to the power 52 in both directions. Column 5 holds 1, 2, 3 and doubles as the sort
    // key.
    const zelTestColumn columns[] = {
        { ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_BYTES, 0,
                { "123456789012345", "-0.5", "" },
                {} },
        { ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 20,
                { "h\xc3\xa9llo", "", "a b" }, {} },
        { ZEL_DB_TYPE_RAW, ZEL_NATIVE_BYTES, 4,
                { std::string("\0\x01\xff\0", 4), "\x7f", "" }, {} },
        { ZEL_DB_TYPE_NUMBER, ZEL_NATIVE_INT64, 0, {},
                { { .asInt64 = 4503599627370496 }, { .asInt64 = -1 },
                  { .asInt64 = -4503599627370496 } } },
        { ZEL_DB_TYPE_BINARY_INTEGER, ZEL_NATIVE_INT64, 0, {},
                { { .asInt64 = 1 }, { .asInt64 = 2 }, { .asInt64 = 3 } } },
        { ZEL_DB_TYPE_NATIVE_UINT, ZEL_NATIVE_UINT64, 0, {},
                { { .asUint64 = uint64_t(1) << 62 }, { .asUint64 = 0 },
                  { .asUint64 = 7 } } },
        { ZEL_DB_TYPE_BINARY_DOUBLE, ZEL_NATIVE_DOUBLE, 0, {},
                { { .asDouble = -2.25 }, { .asDouble = 1e300 },
                  { .asDouble = 0.1 } } },
        { ZEL_DB_TYPE_BINARY_FLOAT, ZEL_NATIVE_FLOAT, 0, {},
                { { .asFloat = 1.5f }, { .asFloat = -0.25f },
                  { .asFloat = 3.0f } } },
        { ZEL_DB_TYPE_BOOLEAN, ZEL_NATIVE_BOOLEAN, 0, {},
                { { .asBoolean = 1 }, { .asBoolean = 0 },
                  { .asBoolean = 1 } } },
    };
    const size_t numColumns = sizeof(columns) / sizeof(columns[0]);
    VXLStmt *create = prepare("create table t(c1 number, c2 varchar2(20), "
            "c3 raw(4), c4 number, c5 integer, c6 number, c7 binary_double, "
            "c8 binary_float, c9 boolean)");
    ASSERT_EQ(execute(create, 1), 0);
    release(create);

    VXLStmt *insert = prepare("insert into t values (:1, :2, :3, :4, :5, "
            ":6, :7, :8, :9)");
    std::vector<zelVar *> in;
    for (size_t c = 0; c < numColumns; c++) {
        const zelTestColumn &column = columns[c];
        zelVar *var = newVar(column.dbType, column.nativeType, numRows,
                column.size);
        ASSERT_NE(var, nullptr) << lastMessage();
        // An empty text is not set at all, leaving the element null as creation made it; that is
        // how nulls get into the insert.
        for (uint32_t row = 0; row < numRows; row++) {
            if (column.nativeType == ZEL_NATIVE_BYTES) {
                const std::string &text = column.texts[row];
                if (!text.empty()) {
                    ASSERT_EQ(zelVar_setFromBytes(var, row, text.data(),
                            (uint32_t) text.size()), 0) << lastMessage();
                }
            } else {
                // Only byte values have a setter used here. The others are written straight into
                // externalData, and isNull must be cleared by hand, or the value would be stored
                // as null.
                var->buffer.externalData[row].isNull = 0;
                var->buffer.externalData[row].value = column.values[row];
            }
            // Moves the value from externalData into the form the library reads, indicator
            // included. It runs for the null elements as well, and must come before the execute.
            ASSERT_EQ(zelVar_storeValue(var, &var->buffer, row, error()), 0)
                    << message();
        }
        bind(insert, (uint32_t) c + 1, var);
        in.push_back(var);
    }
    // A single execute sends three rows, row r being element r of all nine variables.
    ASSERT_EQ(execute(insert, numRows), 0) << "insert";
    release(insert);

    // Rows have no order of their own in a table; sorting by c5 brings them back in the order
    // inserted, so row r can be compared with row r.
    VXLStmt *query = prepare("select * from t order by c5");
    ASSERT_EQ(execute(query, 0), 0);
    std::vector<zelVar *> out;
    for (size_t c = 0; c < numColumns; c++) {
        const zelTestColumn &column = columns[c];
        // New variables, so that what is compared later can only have come from the library and
        // not from values left by the insert.
        zelVar *var = newVar(column.dbType, column.nativeType, numRows,
                column.size);
        ASSERT_NE(var, nullptr) << lastMessage();
        define(query, (uint32_t) c + 1, var);
        out.push_back(var);
    }
    // One call fetches the three rows into elements 0 to 2. Nothing is in externalData yet; that
    // takes zelVar_loadValue.
    check(ZEL_TEST_VXL(VXLStmtFetch2)(query, error()->handle, numRows,
            VXL_FETCH_NEXT, 0, 0), "fetch");
    release(query);

    for (size_t c = 0; c < numColumns; c++) {
        SCOPED_TRACE(c + 1);
        for (uint32_t row = 0; row < numRows; row++) {
            SCOPED_TRACE(row);
            // The reverse of zelVar_storeValue. True marks fetched data; for the rows of a
            // RETURNING clause varPiecesTest.cpp passes false.
            ASSERT_EQ(zelVar_loadValue(out[c], &out[c]->buffer, row, true,
                    error()), 0) << message();
            const zelData &sent = in[c]->buffer.externalData[row];
            const zelData &got = out[c]->buffer.externalData[row];
            ASSERT_EQ(got.isNull, sent.isNull);
            // The value of a null element carries no meaning, so only the flags are compared.
            if (got.isNull)
                continue;
            // Byte values are compared by length, so zero bytes inside them count. The others are
            // compared bit by bit: 4 bytes for BINARY_FLOAT and BOOLEAN, 8 for the rest. NUMBER
            // falls among the latter because its native integer has 8 bytes, whatever its size in
            // the buffer.
            if (columns[c].nativeType == ZEL_NATIVE_BYTES)
                EXPECT_EQ(std::string(got.value.asBytes.ptr,
                        got.value.asBytes.length),
                        std::string(sent.value.asBytes.ptr,
                        sent.value.asBytes.length));
            else
                EXPECT_EQ(memcmp(&got.value, &sent.value,
                        out[c]->sizeInBytes == 4 ? 4 : 8), 0);
        }
    }
}

TEST_F(ZelVarLibraryTest, ColumnLongerThanTheElementIsReported)
{
    // Stores a value of 6 bytes in the column; the variable defined below has elements of 4, so it
    // cannot fit.
    for (const char *sql : { "create table t(s varchar2(10))",
            "insert into t values ('abcdef')" }) {
        VXLStmt *stmt = prepare(sql);
        ASSERT_EQ(execute(stmt, 1), 0) << sql;
        release(stmt);
    }
    VXLStmt *query = prepare("select s from t");
    ASSERT_EQ(execute(query, 0), 0);
    zelVar *var = newVar(ZEL_DB_TYPE_VARCHAR, ZEL_NATIVE_BYTES, 1, 4);
    ASSERT_NE(var, nullptr) << lastMessage();
    define(query, 1, var);
    // The fetch as a whole succeeds with a warning, so the status alone does not tell which
    // element was cut. It is compared here directly because check would report it as a failure.
    EXPECT_EQ(ZEL_TEST_VXL(VXLStmtFetch2)(query, error()->handle, 1,
            VXL_FETCH_NEXT, 0, 0), VXL_SUCCESS_WITH_INFO);
    // The fetched data and return codes lie in the variable's arrays, so they can be read after
    // the statement is gone.
    release(query);

    // Loading is where the element's return code is examined: a truncated value must give an error
    // naming its position, not four bytes that look complete.
    EXPECT_EQ(zelVar_loadValue(var, &var->buffer, 0, true, error()), -1);
    EXPECT_EQ(message(), "ZEL-1037: column at array position 0 fetched with "
            "error 1406");
    // The library's code is kept as a number too, so callers need not search the message for it.
    EXPECT_EQ(error()->buffer->code, 1406);
}
