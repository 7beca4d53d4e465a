// Declared types: what a column of each of the database's types reports,
// through the engine declared type the translator gives it.
#include "vxlSqlType.h"

#include <gtest/gtest.h>

namespace {

// Checks the translator between declared types and the engine's own declarations, with no session
// involved. A user's declaration is parsed into a `VxlColumnType`, written out as an engine
// declaration and, in the first test, parsed back, so only what that text carries can reach the
// checks. The second test applies the engine's affinity rules to the same text, to see that stored
// values keep their form. The last one covers declarations written directly for the engine and
// texts that have to be refused.
TEST(VxlSqlType, DeclaredTypesDescribeAsTheirVarentaTypes)
{
    struct Case {
        const char *declared; // as the user wrote it
        // The type number and `code` vary independently: varchar2 and nvarchar2 share code 1 but
        // have 2001 and 2002.
        uint32_t dbType;
        uint16_t code;
        // 2 for the national types nvarchar2, nchar and nclob, otherwise 1.
        uint8_t form;
        // Lengths in characters reserve four bytes each: VARCHAR2(40 CHAR) gives 160 bytes and 40
        // chars, nchar(3) gives 12 and 3. Types that are not varchar2 or char variants have 0
        // chars.
        uint32_t bytes, chars;
        // Reused by the time types: a timestamp keeps its fractional digits in `scale`, 6 by
        // default, and an interval its leading digits in `precision`, 2 by default. Scale -127
        // marks a float, which sets it apart from number(5,-2) with a true negative scale.
        int precision, scale;
        VxlStoredForm stored;
    } cases[] = {
        {"number", 2010, 2, 1, 22, 0, 0, 0, VxlStoredForm::number},
        {"NUMBER(9)", 2010, 2, 1, 22, 0, 9, 0, VxlStoredForm::number},
        {"number ( 38 , 2 )", 2010, 2, 1, 22, 0, 38, 2, VxlStoredForm::number},
        {"number(*, 0)", 2010, 2, 1, 22, 0, 0, 0, VxlStoredForm::number},
        {"number(5,-2)", 2010, 2, 1, 22, 0, 5, -2, VxlStoredForm::number},
        {"integer", 2010, 2, 1, 22, 0, 38, 0, VxlStoredForm::number},
        {"float", 2010, 2, 1, 22, 0, 126, -127, VxlStoredForm::number},
        {"float(63)", 2010, 2, 1, 22, 0, 63, -127, VxlStoredForm::number},
        {"binary_float", 2007, 100, 1, 4, 0, 0, 0, VxlStoredForm::real},
        {"binary_double", 2008, 101, 1, 8, 0, 0, 0, VxlStoredForm::real},
        {"varchar2(40)", 2001, 1, 1, 40, 40, 0, 0, VxlStoredForm::text},
        {"varchar2(40 byte)", 2001, 1, 1, 40, 40, 0, 0, VxlStoredForm::text},
        {"VARCHAR2(40 CHAR)", 2001, 1, 1, 160, 40, 0, 0, VxlStoredForm::text},
        {"nvarchar2(10)", 2002, 1, 2, 40, 10, 0, 0, VxlStoredForm::text},
        {"char", 2003, 96, 1, 1, 1, 0, 0, VxlStoredForm::text},
        {"char(2000)", 2003, 96, 1, 2000, 2000, 0, 0, VxlStoredForm::text},
        {"nchar(3)", 2004, 96, 2, 12, 3, 0, 0, VxlStoredForm::text},
        {"raw(16)", 2006, 23, 1, 16, 0, 0, 0, VxlStoredForm::bytes},
        {"date", 2011, 12, 1, 7, 0, 0, 0, VxlStoredForm::date},
        {"timestamp", 2012, 187, 1, 11, 0, 0, 6, VxlStoredForm::timestamp},
        {"timestamp(0)", 2012, 187, 1, 11, 0, 0, 0, VxlStoredForm::timestamp},
        {"timestamp(9) with time zone", 2013, 188, 1, 13, 0, 0, 9, VxlStoredForm::timestampTz},
        {"timestamp with local time zone", 2014, 232, 1, 11, 0, 0, 6, VxlStoredForm::timestampLtz},
        {"interval year to month", 2016, 189, 1, 5, 0, 2, 0, VxlStoredForm::intervalYM},
        {"interval year(4) to month", 2016, 189, 1, 5, 0, 4, 0, VxlStoredForm::intervalYM},
        {"interval day to second", 2015, 190, 1, 11, 0, 2, 6, VxlStoredForm::intervalDS},
        {"interval day(3) to second(0)", 2015, 190, 1, 11, 0, 3, 0, VxlStoredForm::intervalDS},
        {"clob", 2017, 112, 1, 4000, 0, 0, 0, VxlStoredForm::text},
        {"nclob", 2018, 112, 2, 4000, 0, 0, 0, VxlStoredForm::text},
        {"blob", 2019, 113, 1, 4000, 0, 0, 0, VxlStoredForm::bytes},
        {"bfile", 2020, 114, 1, 4000, 0, 0, 0, VxlStoredForm::bytes},
        {"long", 2024, 8, 1, 0, 0, 0, 0, VxlStoredForm::text},
        {"long raw", 2025, 24, 1, 0, 0, 0, 0, VxlStoredForm::bytes},
        {"boolean", 2022, 252, 1, 4, 0, 0, 0, VxlStoredForm::boolean},
        {"json", 2027, 119, 1, 8200, 0, 0, 0, VxlStoredForm::json},
        {"rowid", 2005, 104, 1, 10, 0, 0, 0, VxlStoredForm::text},
    };
    for (const Case &c : cases) {
        VxlColumnType parsed;
        // Fatal, because the engine declaration below is built from `parsed`.
        ASSERT_TRUE(vxlSqlType_fromVarenta(c.declared, parsed)) << c.declared;
        // What describe sees is the engine's declared type, read back.
        std::string engine = vxlSqlType_engineDeclared(parsed);
        // A fresh object, so that a field lost in the engine's text cannot pass by keeping its
        // value from `parsed`.
        VxlColumnType type;
        ASSERT_TRUE(vxlSqlType_fromDeclared(engine.c_str(), type)) << engine;
        EXPECT_EQ(type.dbType, c.dbType) << engine;
        EXPECT_EQ(type.typeCode, c.code) << engine;
        EXPECT_EQ(type.charsetForm, c.form) << engine;
        EXPECT_EQ(type.sizeInBytes, c.bytes) << engine;
        EXPECT_EQ(type.sizeInChars, c.chars) << engine;
        EXPECT_EQ(type.precision, c.precision) << engine;
        EXPECT_EQ(type.scale, c.scale) << engine;
        EXPECT_EQ(type.form, c.stored) << engine;
        // Writing the type out again has to give the same text. Otherwise a declaration would
        // change each time it was read and written.
        EXPECT_EQ(vxlSqlType_engineDeclared(type), engine) << "canonical: " << engine;
    }
}

TEST(VxlSqlType, EngineAffinityNeverConvertsAStoredValue)
{
    // The engine's rules: INT before CHAR/CLOB/TEXT, before BLOB, before
    // REAL/FLOA/DOUB; anything else converts numbers. Stored text forms
    // must land on text, blobs on none, reals on real.
    auto affinity = [](const std::string &declared) {
        std::string upper = declared;
        // The cast matters: `toupper` is undefined for negative values, which a plain `char` may
        // hold.
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto has = [&](const char *part) { return upper.find(part) != std::string::npos; };
        // The tests run in the engine's order and the first match wins, so a declaration
        // containing INT is integer even if CHAR or BLOB appears later in it.
        if (has("INT"))
            return "integer";
        if (has("CHAR") || has("CLOB") || has("TEXT"))
            return "text";
        if (has("BLOB"))
            return "none";
        if (has("REAL") || has("FLOA") || has("DOUB"))
            return "real";
        // The affinity that no listed type except boolean is allowed to reach, since it would turn
        // text that looks like a number into one.
        return "numeric";
    };
    struct Case {
        const char *declared;
        // The affinity of the engine's declaration, not of the user's word: "integer" itself
        // contains INT, yet its translation has to land on text. Numbers kept as text hold all 38
        // digits, more than a 64-bit integer or a double can.
        const char *affinity;
    } cases[] = {
        {"number(38)", "text"}, {"integer", "text"},      {"float", "text"},
        {"date", "text"},       {"timestamp", "text"},    {"long", "text"},
        {"json", "text"},       {"rowid", "text"},        {"raw(4)", "none"},
        {"long raw", "none"},   {"bfile", "none"},        {"binary_float", "real"},
        {"boolean", "numeric"},
        // Intervals hold text that never looks like a number.
        {"interval day to second", "integer"},
    };
    for (const Case &c : cases) {
        VxlColumnType type;
        ASSERT_TRUE(vxlSqlType_fromVarenta(c.declared, type)) << c.declared;
        // Both sides are C strings, so they are compared by their characters and not by address.
        EXPECT_STREQ(affinity(vxlSqlType_engineDeclared(type)), c.affinity) << c.declared;
    }
}

TEST(VxlSqlType, PlainEngineTypesAndNonTypes)
{
    VxlColumnType type;
    // A column without a declared type may come as null or as empty text; both are refused, and
    // null must not be read.
    EXPECT_FALSE(vxlSqlType_fromDeclared(nullptr, type));
    EXPECT_FALSE(vxlSqlType_fromDeclared("", type));
    ASSERT_TRUE(vxlSqlType_fromDeclared("INTEGER", type));
    EXPECT_EQ(type.dbType, 2010u);
    // The engine's bare INTEGER is taken as an alias of the rowid, whereas a user's "integer"
    // translates to the form `number`.
    EXPECT_EQ(type.form, VxlStoredForm::rowidAlias);
    ASSERT_TRUE(vxlSqlType_fromDeclared("TEXT", type));
    EXPECT_EQ(type.dbType, 2001u);
    // TEXT states no length, so it is reported as a varchar2 of 4000 bytes.
    EXPECT_EQ(type.sizeInBytes, 4000u);
    ASSERT_TRUE(vxlSqlType_fromDeclared("REAL", type));
    // The same type number as binary_double.
    EXPECT_EQ(type.dbType, 2008u);
    // Several of these lie just beyond a limit: precision 38 is accepted above and 39 is not,
    // likewise char(2000) and char(2001), timestamp(9) and timestamp(10). The others miss a
    // required length, have a zero one, stop halfway, or carry text after a complete type.
    for (const char *bad : {"number(0)", "number(39)", "varchar2", "varchar2(0)", "raw",
                            "timestamp(10)", "interval day to", "char(2001)", "number(5) x"})
        EXPECT_FALSE(vxlSqlType_fromVarenta(bad, type)) << bad;
}

} // namespace
