// The catalog's protection: no route of session SQL reaches the users, their
// hashes or their privileges, and none leaves the catalog changed.
#include "vxlCatalog.h"
#include "vxlDatabase.h"
#include "vxlDbTestSupport.h"

#include <unistd.h>

namespace {

class VxlCatalogGuard : public VxlDbTest {
protected:
    // Every user's record as the catalog keeps it, as one text.
    std::string catalogState()
    {
        VxlDatabaseRef database;
        EXPECT_EQ(vxlDatabase_resolve(error, connect, database), VXL_SUCCESS);
        std::string state;
        for (const char *name : {"ADMIN", "SCOTT"}) {
            VxlUserRecord user;
            bool found = false;
            EXPECT_EQ(vxlCatalog_findUser(error, *database, name, user, found), VXL_SUCCESS);
            state += name + std::string(found ? ":" : ":missing") + std::to_string(user.id) + "," +
                     std::to_string(user.privileges) + "," + std::to_string(user.iterations) +
                     "," + std::string(user.hash.begin(), user.hash.end()) + ";";
        }
        return state;
    }

};

TEST_F(VxlCatalogGuard, NoRouteOfSessionSqlReachesOrChangesTheCatalog)
{
    std::string before = catalogState();
    VxlTestSession scott = connectAs("scott", "tiger");
    ASSERT_EQ(sql(scott.svc, "create table loot(a, b, c, d, e, f); create table t(x)"), 0);
    std::string outside = testing::TempDir() + "vxl-guard-" + std::to_string(getpid()) + ".db";
    const std::string attempts[] = {
        // The routes found by probing.
        "alter table vxl_user rename to u",
        "alter table main.vxl_user rename to u",
        "create trigger steal after update on vxl_user begin"
        " insert into loot select * from vxl_user; end",
        "create temp trigger steal after update on main.vxl_user begin select 1; end",
        "create temp table vxl_user(id, name, salt, iterations, hash, privileges)",
        "create temp view vxl_user as select 1",
        // Reading and changing, directly and through other objects.
        "select * from vxl_user",
        "select hash from main.vxl_user",
        "insert into loot select * from vxl_user",
        "with u as (select * from vxl_user) select * from u",
        "create view v as select name, hash from vxl_user; select * from v",
        "create virtual table ft using fts4(content=\"vxl_user\", name, hash);"
        " select * from ft",
        "create virtual table ft5 using fts5(name, hash, content=vxl_user);"
        " select * from ft5",
        "update vxl_user set privileges = 255",
        "delete from vxl_proxy",
        "insert into vxl_setting values('x', 'y')",
        "drop table vxl_setting",
        "create index i on vxl_user(name)",
        "create table vxl_own(x)",
        "create trigger plant after insert on t begin"
        " update vxl_user set privileges = 255; end; insert into t values(1)",
        // Names over the catalog's.
        "alter table t rename to vxl_new",
        "alter table t rename /* to */ to [VXL_NEW]",
        "create temp table tt(x); alter table tt rename to \"vxl_user\"",
        // The engine's own doors.
        "pragma table_info(vxl_user)",
        "pragma writable_schema = on",
        "pragma journal_mode = off",
        "pragma main.journal_mode = delete",
        "pragma synchronous = off",
        "pragma locking_mode = exclusive",
        "attach database '" + outside + "' as other",
        "select load_extension('libnothing')",
    };
    for (const std::string &attempt : attempts) {
        EXPECT_EQ(sql(scott.svc, attempt), 1031) << attempt << ": " << vxlTestError(error).message;
        EXPECT_EQ(vxlTestError(error).message, "ZKV-01031: insufficient privileges") << attempt;
    }
    // Outside a transaction too.
    EXPECT_EQ(VXLTransCommit(scott.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(sql(scott.svc, "vacuum into '" + outside + "'"), 1031) << vxlTestError(error).message;
    EXPECT_NE(access(outside.c_str(), F_OK), 0);
    // A name the catalog already uses is refused as taken.
    EXPECT_EQ(sql(scott.svc, "alter table t rename to vxl_user"), 955);
    // What stays allowed: reading the pragmas, renaming within one's own
    // names, columns of any name.
    EXPECT_EQ(value(scott.svc, "pragma journal_mode"), "wal");
    EXPECT_EQ(sql(scott.svc, "alter table t rename to t2; alter table t2 rename column x to vxl_x;"
                             " select vxl_x from t2"),
              0)
        << vxlTestError(error).message;
    EXPECT_EQ(value(scott.svc, "select count(*) from loot"), "0");
    end(scott);

    // The catalog works on, unchanged, and SCOTT is still no administrator.
    VxlTestSession admin = connectAs("admin", "secret");
    EXPECT_EQ(sql(admin.svc, "alter user scott identified by tiger2"), 0);
    EXPECT_EQ(sql(admin.svc, "alter user scott identified by tiger"), 0);
    end(admin);
    EXPECT_EQ(logon("scott", "tiger", VXL_AUTH_SYSDBA), 1031);
    std::string after = catalogState();
    EXPECT_EQ(before.substr(0, before.find("SCOTT")), after.substr(0, after.find("SCOTT")));
    EXPECT_EQ(logon("scott", "tiger", 0), 0);
}

} // namespace
