// RETURNING ... INTO in procedural blocks gives the row as stored: rounded
// to its column's scale, padded to its CHAR length.
#include "vxlSqlStmtTestSupport.h"

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

class VxlBlockReturningTest : public VxlSqlStmtTest {};

TEST_F(VxlBlockReturningTest, TargetsTakeTheRowAsStored)
{
    run("create table k (id number(3), n number(5,2), c char(4))");
    run("create table r (v varchar2(100))");
    struct {
        const char *change; // RETURNING ... INTO a, b
        const char *returned;
    } cases[] = {
        {"insert into k values (1, 1.234, 'x') returning n, c into a, b", "1.23|x   |"},
        {"insert into k (id, n, c) select 2, 2.345, 'ab' from dual returning n, c into a, b", "2.35|ab  |"},
        {"update k set n = n + 0.006, c = 'y' where id = 1 returning n, c into a, b", "1.24|y   |"},
        // A variable in the expressions is bound to the reread too.
        {"update k set n = v where id = 2 returning n + v, c || 'z' into a, b", "6.916|ab  z|"},
        // A DELETE's row is the one that was stored.
        {"delete from k where id = 1 returning n, c into a, b", "1.24|y   |"},
    };
    for (const auto &c : cases) {
        run("delete from r");
        run(std::string("declare a varchar2(20); b varchar2(20); v number := 3.456; begin ") + c.change +
            "; insert into r values (a || '|' || b || '|'); end;");
        EXPECT_EQ(rows("select v from r"), Rows{c.returned}) << c.change;
    }
    // More than one row for the targets fails, and undoes the block.
    run("insert into k values (3, 1, 'q')");
    EXPECT_EQ(exec("declare a number; begin update k set n = 0 returning n into a; end;"), 1422);
    EXPECT_EQ(rows("select count(*) from k where n = 0"), Rows{"0"});
}

} // namespace
