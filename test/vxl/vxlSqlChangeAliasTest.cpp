// The table of an UPDATE or DELETE under an alias, with and without AS,
// and a DELETE without FROM.
#include "vxlSqlStmtTestSupport.h"

#include <string>
#include <vector>

namespace {

class VxlSqlChangeAliasTest : public VxlSqlStmtTest {};

TEST_F(VxlSqlChangeAliasTest, UpdateAndDeleteTakeTheirTablesAlias)
{
    run("create table w (id number(3) primary key, v varchar2(10))");
    const char *changes[] = {
        "update w x set v = 'a' where x.id = 1",
        "update w as x set v = 'b' where x.id = 1",
        "update w \"x\" set v = 'c' where \"x\".id = 1",
        "update scott.w x set v = 'd' where x.id = 1",
        "update w set v = 'e' where w.id = 1",
        "update w x set x.v = 'f' where x.id = 1",
        "update w set w.v = 'g' where id = 1",
        "update w x set (x.v) = (select 'h' from dual) where x.id = 1",
        "delete from w x where x.id = 1",
        "delete from w as x where x.id = 1",
        "delete from w \"x\" where \"x\".id = 1",
        "delete from scott.w x where x.id = 1",
        "delete from w where w.id = 1",
        "delete w where id = 1",
        "delete w x where x.id = 1",
        "delete scott.w where id = 1",
    };
    for (const char *change : changes) {
        run("insert into w values (1, 'z')");
        uint32_t count = 0;
        EXPECT_EQ(exec(change, &count), 0) << change << ": " << message;
        EXPECT_EQ(count, 1u) << change;
        run("delete from w");
    }
    // Under an alias the table's own name no longer stands for it.
    run("insert into w values (1, 'z')");
    EXPECT_EQ(exec("update w x set v = 'f' where w.id = 1"), 904);
    EXPECT_EQ(rows("select v from w"), std::vector<std::string>{"z"});
}

} // namespace
