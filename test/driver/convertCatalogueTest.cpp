// convertCatalogueTest.cpp - the type catalogue: which numbers have rows,
// and rows whose properties decide how variables hold their values.
#include "zelTestSupport.h"

// Looks up types by number and checks which numbers the catalogue knows and what chosen rows
// contain. The first test walks past both ends of the catalogue and counts its hits, and the
// second compares ten rows field by field with literals.
TEST(ZelCatalogueTest, EveryNumberOfTheRangeButTheJsonNodesHasItsRow)
{
    zelTestErrorContext call;
    int numRows = 0;

    for (uint32_t num = 1990; num <= 2040; num++) {
        const zelDbType *dbType = nullptr;
        // Two numbers inside the range have no row, so its 31 numbers give 29 rows.
        bool hasRow = num >= ZEL_DB_TYPE_VARCHAR &&
                num <= ZEL_DB_TYPE_LONG_NCHAR &&
                num != ZEL_DB_TYPE_JSON_OBJECT && num != ZEL_DB_TYPE_JSON_ARRAY;
        if (!hasRow) {
            EXPECT_EQ(zelDbType_getByNum(num, &dbType, &call.error), -1);
            EXPECT_EQ(call.message(), "ZEL-1021: Varenta type " +
                    std::to_string(num) + " is invalid");
            EXPECT_STREQ(call.error.buffer->action, "check type");
            continue;
        }
        ASSERT_EQ(zelDbType_getByNum(num, &dbType, &call.error), 0) << num;
        // Catches a table whose rows have slipped against their numbers, which a successful lookup
        // alone would not show.
        EXPECT_EQ(dbType->num, num);
        numRows++;
    }
    EXPECT_EQ(numRows, 29);
}

TEST(ZelCatalogueTest, RowsHoldTheirTypesProperties)
{
    // The values follow the order in which zelDbType declares its fields. Reordering that struct
    // would shift them here, often without a compile error.
    const zelDbType rows[] = {
        { 2002, 3004, 1, 2, 0, 1, 1, 0 },
        { 2005, 3012, 104, 1, 8, 1, 1, 1 },
        { 2010, 3003, 6, 1, 22, 0, 1, 0 },
        { 2011, 3005, 156, 1, 8, 0, 1, 0 },
        { 2018, 3008, 112, 2, 8, 1, 0, 1 },
        { 2022, 3011, 252, 1, 4, 0, 0, 0 },
        { 2025, 3004, 23, 1, 32768, 0, 0, 0 },
        { 2026, 3001, 68, 1, 8, 0, 1, 0 },
        { 2027, 3013, 119, 1, 8, 0, 0, 1 },
        { 2031, 3004, 1, 2, 32768, 1, 0, 0 },
    };
    zelTestErrorContext call;
    for (const zelDbType &expected : rows) {
        // The lookup hands back a pointer to a row, so nothing is copied or freed here.
        const zelDbType *row;
        ASSERT_EQ(zelDbType_getByNum(expected.num, &row, &call.error), 0);
        EXPECT_EQ(row->defaultNativeType, expected.defaultNativeType) <<
                expected.num;
        EXPECT_EQ(row->vxlTypeCode, expected.vxlTypeCode) << expected.num;
        EXPECT_EQ(row->charsetForm, expected.charsetForm) << expected.num;
        EXPECT_EQ(row->sizeInBytes, expected.sizeInBytes) << expected.num;
        EXPECT_EQ(row->isCharacterData, expected.isCharacterData) <<
                expected.num;
        EXPECT_EQ(row->canBeInArray, expected.canBeInArray) << expected.num;
        EXPECT_EQ(row->holdsHandles, expected.holdsHandles) << expected.num;
    }
}
