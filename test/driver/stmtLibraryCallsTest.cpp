// stmtLibraryCallsTest.cpp - what a statement tells the library around its
// calls: the prefetch rows of a query's execute, and whether a statement
// goes back to the session's statement cache or is dropped from it.
#include "stmtTestSupport.h"

namespace {

// the prefetch rows each set on a statement asked for, in order
std::vector<uint32_t> zelTestPrefetchSets;

int zelTestAttrSet(void *handle, uint32_t type, const void *value,
        uint32_t valueLength, uint32_t attribute, VXLError *error)
{
    if (type == VXL_HTYPE_STMT && attribute == VXL_ATTR_PREFETCH_ROWS)
        zelTestPrefetchSets.push_back(*static_cast<const uint32_t *>(value));
    return ZEL_TEST_VXL(VXLAttrSet)(handle, type, value, valueLength,
            attribute, error);
}

// the modes statements were released with
std::vector<uint32_t> zelTestReleaseModes;

int zelTestStmtRelease(VXLStmt *stmt, VXLError *error, const char *key,
        uint32_t keyLength, uint32_t mode)
{
    zelTestReleaseModes.push_back(mode);
    return ZEL_TEST_VXL(VXLStmtRelease)(stmt, error, key, keyLength, mode);
}

class ZelStmtLibraryCallsTest : public ZelStmtTestBase {};

}  // namespace

// the prefetch rows asked for hold for the execute of a query only
TEST_F(ZelStmtLibraryCallsTest, PrefetchRowsHoldForTheExecute)
{
    zelTestVxlStandIn<decltype(&VXLAttrSet)> standIn(
            zelVxlSymbols.VXLAttrSet, zelTestAttrSet);
    zelTestPrefetchSets.clear();
    zelStmt *query = prepare("select 1 from dual");
    ASSERT_NE(query, nullptr) << lastMessage();
    ASSERT_EQ(zelStmt_execute(query, 0, nullptr), 0) << lastMessage();
    ASSERT_EQ(zelStmt_setPrefetchRows(query, 40), 0) << lastMessage();
    ASSERT_EQ(zelStmt_execute(query, 0, nullptr), 0) << lastMessage();
    EXPECT_EQ(zelTestPrefetchSets,
            (std::vector<uint32_t> { ZEL_STMT_DEFAULT_PREFETCH_ROWS, 0, 40,
                    0 }));
    zelStmt *other = prepare("commit");
    ASSERT_EQ(zelStmt_execute(other, 0, nullptr), 0) << lastMessage();
    EXPECT_EQ(zelTestPrefetchSets.size(), 4u);
}

// a statement marked for deletion is dropped from the cache when it
// closes; any other goes back to it
TEST_F(ZelStmtLibraryCallsTest, DeletedFromCacheIsDroppedOnClose)
{
    zelTestVxlStandIn<decltype(&VXLStmtRelease)> standIn(
            zelVxlSymbols.VXLStmtRelease, zelTestStmtRelease);
    zelTestReleaseModes.clear();
    zelStmt *kept = prepare("select 1 from dual");
    zelStmt *dropped = prepare("select 2 from dual");
    ASSERT_NE(dropped, nullptr) << lastMessage();
    ASSERT_EQ(zelStmt_deleteFromCache(dropped), 0) << lastMessage();
    ASSERT_EQ(zelStmt_close(kept), 0) << lastMessage();
    ASSERT_EQ(zelStmt_close(dropped), 0) << lastMessage();
    EXPECT_EQ(zelTestReleaseModes,
            (std::vector<uint32_t> { VXL_STRLS_DEFAULT, VXL_STRLS_DROP }));
}
