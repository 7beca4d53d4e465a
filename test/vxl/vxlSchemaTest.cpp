// Schemas: each user's objects under its own name, reached by others only
// with a grant, an ANY privilege or as an administrator; views and
// triggers with their owner's rights; users dropped with their objects.
#include "vxlDbTestSupport.h"

#include <sqlite3.h>

namespace {

class VxlSchemas : public VxlDbTest {
protected:
    void SetUp() override
    {
        VxlDbTest::SetUp();
        admin = connectAs("admin", "secret");
        ASSERT_EQ(sql(admin.svc, "create user amy identified by pa"), 0);
        ASSERT_EQ(sql(admin.svc, "create user bob identified by pb"), 0);
        amy = connectAs("amy", "pa");
        bob = connectAs("bob", "pb");
        ASSERT_EQ(sql(amy.svc, "create table t(id, who); insert into t values(1, 'amy');"
                               " create view v as select who from t"),
                  0)
            << vxlTestError(error).message;
        commit(amy);
        ASSERT_EQ(sql(bob.svc, "create table t(id, who); insert into t values(2, 'bob')"), 0);
        commit(bob);
    }

    void TearDown() override
    {
        end(amy);
        end(bob);
        end(admin);
        VxlDbTest::TearDown();
    }

    void commit(const VxlTestSession &s)
    {
        EXPECT_EQ(VXLTransCommit(s.svc, error, 0), VXL_SUCCESS) << vxlTestError(error).message;
    }

    // The query's value, or "error <code>" when it fails; whatever it
    // changed is committed.
    std::string run(const VxlTestSession &s, const std::string &statement)
    {
        std::string result = read(s, statement);
        commit(s);
        return result;
    }

    // Runs a statement through the statement interface: 0, or its error.
    int32_t statement(const VxlTestSession &s, const std::string &text)
    {
        VXLStmt *stmt = nullptr;
        if (VXLStmtPrepare2(s.svc, &stmt, error, text.data(), vxlLength(text), nullptr, 0,
                            VXL_NTV_SYNTAX, VXL_PREP_DEFAULT) != VXL_SUCCESS)
            return lastCode();
        int result = VXLStmtExecute(s.svc, stmt, error, 1, 0, nullptr, nullptr, 0);
        int32_t code = result == VXL_ERROR ? lastCode() : 0;
        EXPECT_EQ(VXLStmtRelease(stmt, error, nullptr, 0, 0), VXL_SUCCESS);
        return code;
    }

    // A block's text value of :r, or "error <code>".
    std::string block(const VxlTestSession &s, const std::string &text)
    {
        VXLStmt *stmt = nullptr;
        if (VXLStmtPrepare2(s.svc, &stmt, error, text.data(), vxlLength(text), nullptr, 0,
                            VXL_NTV_SYNTAX, VXL_PREP_DEFAULT) != VXL_SUCCESS)
            return "error " + std::to_string(lastCode());
        char r[64] = {};
        int16_t indicator = -1;
        uint32_t length = 0;
        VXLBind *bind = nullptr;
        EXPECT_EQ(VXLBindByName2(stmt, &bind, error, ":r", 2, r, sizeof r, VXL_TYPE_VARCHAR,
                                 &indicator, &length, nullptr, 0, nullptr, 0),
                  VXL_SUCCESS);
        int result = VXLStmtExecute(s.svc, stmt, error, 1, 0, nullptr, nullptr, 0);
        std::string value = result == VXL_ERROR ? "error " + std::to_string(lastCode())
                                                : std::string(r, length);
        EXPECT_EQ(VXLStmtRelease(stmt, error, nullptr, 0, 0), VXL_SUCCESS);
        return value;
    }

    // The query's value, or "error <code>" when it fails.
    std::string read(const VxlTestSession &s, const std::string &query)
    {
        VxlRows rows;
        int32_t code = sql(s.svc, query, &rows);
        if (code != 0)
            return "error " + std::to_string(code);
        return rows.empty() ? "<none>" : rows[0][0];
    }

    VxlTestSession admin, amy, bob;
};

TEST_F(VxlSchemas, NamesResolveInTheirSchemaAndOthersNeedAGrant)
{
    struct Case {
        const char *step; // run by AMY first, when set
        char who; // a(my), b(ob) or the (d)ba
        const char *query;
        const char *expected;
    };
    const Case cases[] = {
        {nullptr, 'a', "select who from t", "amy"},
        {nullptr, 'b', "select who from t", "bob"},
        {nullptr, 'a', "select amy.t.who from amy.t", "amy"},
        {nullptr, 'a', "select x.who from t x where x.id = 1", "amy"},
        {nullptr, 'b', "select who from amy.t", "error 942"},
        {nullptr, 'b', "select who from amy.v", "error 942"},
        {nullptr, 'b', "select who from amy.nothing", "error 942"},
        {"grant select on t to bob", 'b', "select who from amy.t", "amy"},
        {nullptr, 'b', "select count(*) from amy.t a join t b on a.id < b.id", "1"},
        {nullptr, 'b', "insert into amy.t values(3, 'bob')", "error 942"},
        {"grant insert, update on amy.t to bob", 'b',
         "insert into amy.t values(3, 'bob')", "<none>"},
        {nullptr, 'b', "update amy.t set who = 'b' where amy.t.id = 3", "<none>"},
        {nullptr, 'b', "delete from amy.t", "error 942"},
        {"revoke all on t from bob", 'b', "select who from amy.t", "error 942"},
        // A view runs with its owner's rights: granted, it reads AMY.T
        // for BOB, who still cannot read the table itself.
        {"grant select on v to bob", 'b', "select count(*) from amy.v", "2"},
        {nullptr, 'b', "select who from amy.t", "error 942"},
        // BOB cannot make a view of his own over it, nor over the view,
        // which would keep reading it after a revoke.
        {nullptr, 'b', "create view peek as select * from amy.t", "error 942"},
        {nullptr, 'b', "create view peek as select * from amy.v", "error 1720"},
        {nullptr, 'b', "create table log(x); create trigger peek after insert on log begin"
                       " select count(*) from amy.v; end",
         "error 1720"},
        // Nor name AMY's engine object himself.
        {nullptr, 'b', "select * from \"AMY.T\"", "error 903"},
        {nullptr, 'b', "select count(*) from [AMY.V]", "error 903"},
        {nullptr, 'b', "select count(*) from `AMY.V`", "error 903"},
        {nullptr, 'b', "select count(*) from 'AMY.V'", "error 903"},
        {nullptr, 'b', "select count(*) from (\"VXL$SEQUENCE\")", "error 903"},
        {nullptr, 'b', "pragma table_info('AMY.T')", "error 1031"},
        {nullptr, 'b', "select count(*) from pragma_table_info('AMY.T')", "error 1031"},
        // Creating in another schema needs CREATE ANY.
        {nullptr, 'b', "create table amy.planted(x)", "error 1031"},
        {nullptr, 'b', "drop table amy.t", "error 942"},
        // The administrator reaches both.
        {nullptr, 'd', "select group_concat(who) from (select who from amy.t"
                                      " union all select who from bob.t order by 1)",
         "amy,b,bob"},
        {nullptr, 'd', "select who from t", "error 942"},
    };
    for (const Case &c : cases) {
        if (c.step) {
            ASSERT_EQ(sql(amy.svc, c.step), 0) << c.step << ": " << vxlTestError(error).message;
        }
        const VxlTestSession &s = c.who == 'a' ? amy : c.who == 'b' ? bob : admin;
        EXPECT_EQ(run(s, c.query), c.expected)
            << c.query << ": " << vxlTestError(error).message;
    }
    // Grants go with their object: one made again under its name has none;
    // a drop rolled back keeps them.
    ASSERT_EQ(run(amy, "create table gone(x)"), "<none>");
    ASSERT_EQ(sql(amy.svc, "grant select on gone to bob"), 0);
    EXPECT_EQ(read(bob, "select count(*) from amy.gone"), "0");
    ASSERT_EQ(sql(amy.svc, "drop table gone"), 0);
    EXPECT_EQ(VXLTransRollback(amy.svc, error, 0), VXL_SUCCESS);
    EXPECT_EQ(read(bob, "select count(*) from amy.gone"), "0");
    ASSERT_EQ(run(amy, "drop table gone"), "<none>");
    ASSERT_EQ(run(amy, "create table gone(x)"), "<none>");
    EXPECT_EQ(read(bob, "select count(*) from amy.gone"), "error 942");
    // The message of a refused object is that of a missing one, and both
    // point at the name as written.
    for (const auto &[s, query] : {std::pair{&bob, "select * from t, amy.t"},
                                   std::pair{&admin, "select * from bob.t x, amy.nothing"}}) {
        EXPECT_EQ(sql(s->svc, query), 942);
        uint16_t offset = 0;
        EXPECT_EQ(VXLAttrGet(error, VXL_HTYPE_ERROR, &offset, nullptr, VXL_ATTR_PARSE_ERROR_OFFSET,
                             error),
                  VXL_SUCCESS);
        EXPECT_EQ(offset, s == &bob ? 17 : 23) << query;
    }
    EXPECT_EQ(sql(bob.svc, "select * from amy.t"), 942);
    EXPECT_EQ(vxlTestError(error).message, "ZKV-00942: table or view AMY.T does not exist");
}

TEST_F(VxlSchemas, AViewOrTriggerLosesWhatItsOwnerLoses)
{
    // BOB's view over AMY.T, made while he could read it, reads nothing
    // once he cannot: the engine checks his rights on every read.
    ASSERT_EQ(sql(amy.svc, "grant select, insert on t to bob"), 0);
    ASSERT_EQ(sql(bob.svc, "create view mine as select who from amy.t;"
                           " create view ones as select 1 one from amy.t;"
                           " create table log(x);"
                           " create trigger copy after insert on log begin"
                           " insert into amy.t values(new.x, 'trigger'); end"),
              0)
        << vxlTestError(error).message;
    commit(bob);
    EXPECT_EQ(read(bob, "select count(*) from mine"), "1");
    EXPECT_EQ(run(bob, "insert into log values(5)"), "<none>");
    EXPECT_EQ(read(bob, "select count(*) from ones"), "2");
    ASSERT_EQ(sql(amy.svc, "grant select on v to bob"), 0);
    ASSERT_EQ(sql(amy.svc, "revoke select, insert on t from bob"), 0);
    EXPECT_EQ(read(bob, "select who from mine"), "error 1031");
    EXPECT_EQ(run(bob, "insert into log values(6)"), "error 1031");
    EXPECT_EQ(read(amy, "select count(*) from t"), "2");
    // Nor a row count through a view that reads no column of the table:
    // the engine does not say which view such a read comes through, so it
    // needs the rights of every view owner of the statement (AMY's granted
    // view still counts alone).
    EXPECT_EQ(read(bob, "select count(*) from ones"), "error 1031");
    EXPECT_EQ(read(bob, "select count(*) from amy.v, ones"), "error 1031");
    EXPECT_EQ(read(bob, "select count(*) from amy.v, log"), "2");
}

TEST_F(VxlSchemas, TheEnginesRecordOfEverySchemaIsForAdministrators)
{
    // The engine's own tables and the pragmas that list every table hold
    // other schemas' names and definitions: for others they do not exist
    // or are refused; the engine's functions stay.
    struct Case {
        const char *query;
        const char *user;  // what a user gets
        const char *admin; // what an administrator gets
    };
    const Case cases[] = {
        {"select count(*) from sqlite_master where name = 'AMY.T'", "error 942", "1"},
        {"select sql from main.sqlite_schema where name = 'AMY.T'", "error 942",
         "CREATE TABLE \"AMY.T\"(id, who)"},
        {"select count(*) from \"sqlite_master\"", "error 942", nullptr},
        {"select count(*) from [sqlite_schema]", "error 942", nullptr},
        {"select count(*) from temp.sqlite_temp_master", "error 942", "0"},
        {"select count(*) from (select 1 from t union all select 1 from sqlite_stat1)",
         "error 942", nullptr},
        {"pragma table_list", "error 1031", nullptr},
        {"pragma main.table_list", "error 1031", nullptr},
        {"pragma foreign_key_check", "error 1031", "<none>"},
        {"select count(*) from main.pragma_table_list where name = 'AMY.T'", "error 1031", "1"},
        {"select count(*) from main.dbstat where name = 'AMY.T'", "error 1031", "1"},
        {"select count(*) from dbstat('main') where name = 'AMY.T'", "error 1031", "1"},
        {"select sqlite_version() is not null", "1", "1"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(bob, c.query), c.user) << c.query << ": " << vxlTestError(error).message;
        if (c.admin) {
            EXPECT_EQ(run(admin, c.query), c.admin)
                << c.query << ": " << vxlTestError(error).message;
        }
    }
    EXPECT_EQ(sql(bob.svc, "select * from t, sqlite_master"), 942);
    EXPECT_EQ(vxlTestError(error).message, "ZKV-00942: table or view SQLITE_MASTER does not exist");
    // A pragma naming a table of a user made since the grants were read.
    ASSERT_EQ(sql(admin.svc, "create user carol identified by pc"), 0);
    VxlTestSession carol = connectAs("carol", "pc");
    ASSERT_EQ(run(carol, "create table secret(x)"), "<none>");
    for (const char *pragma : {"pragma table_info('CAROL.SECRET')", "pragma index_list('CAROL.SECRET')"})
        EXPECT_EQ(run(bob, pragma), "error 1031") << pragma;
    EXPECT_EQ(run(carol, "select count(*) from pragma_table_info('CAROL.SECRET')"), "1");
    end(carol);
}

TEST_F(VxlSchemas, AnyPrivilegesAndTheCurrentSchema)
{
    // ALTER SESSION SET CURRENT_SCHEMA names objects without a schema.
    EXPECT_EQ(sql(bob.svc, "alter session set current_schema = nobody"), 1435);
    ASSERT_EQ(sql(bob.svc, "alter session set current_schema = amy"), 0);
    EXPECT_EQ(read(bob, "select who from t"), "error 942");
    EXPECT_EQ(read(bob, "select sys_context('USERENV', 'CURRENT_SCHEMA')"), "AMY");
    ASSERT_EQ(sql(admin.svc, "grant select any table, create any table to bob"), 0);
    EXPECT_EQ(read(bob, "select who from t"), "amy");
    EXPECT_EQ(run(bob, "create table made(x)"), "<none>");
    EXPECT_EQ(read(amy, "select count(*) from made"), "0");
    EXPECT_EQ(read(bob, "insert into t values(9, 'x')"), "error 942");
    ASSERT_EQ(sql(admin.svc, "revoke select any table from bob"), 0);
    EXPECT_EQ(read(bob, "select who from t"), "error 942");
    // Object grants belong to the object's owner and the administrators.
    EXPECT_EQ(sql(bob.svc, "grant select on amy.t to bob"), 942);
    EXPECT_EQ(sql(bob.svc, "grant select on bob.nothing to amy"), 942);
    EXPECT_EQ(sql(admin.svc, "grant select on amy.t to bob"), 0);
    EXPECT_EQ(read(bob, "select who from t"), "amy");
}

TEST_F(VxlSchemas, PreparedStatementsFollowGrantsAndTheSchema)
{
    ASSERT_EQ(sql(amy.svc, "grant select on t to bob"), 0);
    const std::string query = "select who from amy.t";
    VXLStmt *stmt = nullptr;
    ASSERT_EQ(VXLStmtPrepare2(bob.svc, &stmt, error, query.data(), vxlLength(query), nullptr, 0,
                              VXL_NTV_SYNTAX, VXL_PREP_DEFAULT),
              VXL_SUCCESS);
    auto execute = [&](VXLStmt *s) {
        int result = VXLStmtExecute(bob.svc, s, error, 0, 0, nullptr, nullptr, 0);
        return result == VXL_ERROR ? lastCode() : result;
    };
    EXPECT_EQ(execute(stmt), 0) << vxlTestError(error).message;
    // GRANT and REVOKE through the statement interface too.
    const std::string revoke = "revoke select on t from bob";
    VXLStmt *change = nullptr;
    ASSERT_EQ(VXLStmtPrepare2(amy.svc, &change, error, revoke.data(), vxlLength(revoke), nullptr,
                              0, VXL_NTV_SYNTAX, VXL_PREP_DEFAULT),
              VXL_SUCCESS);
    EXPECT_EQ(VXLStmtExecute(amy.svc, change, error, 1, 0, nullptr, nullptr, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    EXPECT_EQ(execute(stmt), 942);
    EXPECT_EQ(VXLStmtRelease(change, error, nullptr, 0, 0), VXL_SUCCESS);
    EXPECT_EQ(VXLStmtRelease(stmt, error, nullptr, 0, 0), VXL_SUCCESS);
    // The session's attribute names the current schema as ALTER SESSION
    // does, also for a statement resolved before it changed.
    ASSERT_EQ(sql(bob.svc, "create table only_bob(x)"), 0);
    commit(bob);
    const std::string unqualified = "select count(*) from only_bob";
    ASSERT_EQ(VXLStmtPrepare2(admin.svc, &stmt, error, unqualified.data(), vxlLength(unqualified),
                              nullptr, 0, VXL_NTV_SYNTAX, VXL_PREP_DEFAULT),
              VXL_SUCCESS);
    VXLSession *session = nullptr;
    ASSERT_EQ(VXLAttrGet(admin.svc, VXL_HTYPE_SVCCTX, &session, nullptr, VXL_ATTR_SESSION, error),
              VXL_SUCCESS);
    for (const char *schema : {"bob", "AMY", "\"BOB\""}) {
        setText(session, VXL_HTYPE_SESSION, VXL_ATTR_CURRENT_SCHEMA, schema);
        int result = VXLStmtExecute(admin.svc, stmt, error, 0, 0, nullptr, nullptr, 0);
        EXPECT_EQ(result == VXL_SUCCESS ? 0 : lastCode(), schema[0] == 'A' ? 942 : 0)
            << schema << ": " << vxlTestError(error).message;
    }
    EXPECT_EQ(VXLStmtRelease(stmt, error, nullptr, 0, 0), VXL_SUCCESS);
}

TEST_F(VxlSchemas, AProcedureRunsWithItsOwnersRights)
{
    ASSERT_EQ(statement(amy, "create procedure who_is(n out varchar2) is"
                             " begin select who into n from t where id = 1; end;"),
              0)
        << vxlTestError(error).message;
    EXPECT_EQ(block(amy, "declare n varchar2(20); begin who_is(n); :r := n; end;"), "amy");
    EXPECT_EQ(block(bob, "declare n varchar2(20); begin amy.who_is(n); :r := n; end;"),
              "error 6576"); // no such procedure
    ASSERT_EQ(sql(amy.svc, "grant execute on who_is to bob"), 0) << vxlTestError(error).message;
    // BOB reaches AMY.T through it, and only through it.
    EXPECT_EQ(block(bob, "declare n varchar2(20); begin amy.who_is(n); :r := n; end;"), "amy");
    EXPECT_EQ(block(bob, "declare n varchar2(20); begin select who into n from amy.t; :r := n; end;"),
              "error 6550");
    EXPECT_EQ(run(bob, "select who from amy.t"), "error 942");
    ASSERT_EQ(sql(amy.svc, "revoke execute on who_is from bob"), 0);
    EXPECT_EQ(block(bob, "declare n varchar2(20); begin amy.who_is(n); :r := n; end;"),
              "error 6576"); // no such procedure
}

TEST_F(VxlSchemas, DropUserNeedsCascadeForWhatItOwns)
{
    ASSERT_EQ(sql(bob.svc, "create table parent(id primary key); insert into parent values(2);"
                           " create table child(id references parent(id)); insert into child values(2);"
                           " create index child_id on child(id)"),
              0)
        << vxlTestError(error).message;
    commit(bob);
    ASSERT_EQ(sql(bob.svc, "grant select on t to amy"), 0);
    ASSERT_EQ(statement(bob, "create sequence s"), 0) << vxlTestError(error).message;
    commit(bob);
    EXPECT_EQ(statement(amy, "select bob.s.nextval from dual"), 2289);
    EXPECT_EQ(vxlTestError(error).message, "ZKV-02289: sequence BOB.S does not exist");
    EXPECT_EQ(statement(amy, "select vxl_nextval('BOB.S')"), 1031);
    ASSERT_EQ(sql(bob.svc, "grant select on s to amy"), 0);
    EXPECT_EQ(statement(amy, "select bob.s.nextval from dual"), 0) << vxlTestError(error).message;
    commit(amy);
    end(bob);
    EXPECT_EQ(sql(admin.svc, "drop user bob"), 1922);
    EXPECT_EQ(vxlTestError(error).message, "ZKV-01922: CASCADE must be specified to drop 'BOB'");
    EXPECT_EQ(read(amy, "select who from bob.t"), "bob");
    EXPECT_EQ(sql(admin.svc, "drop user bob cascade"), 0) << vxlTestError(error).message;
    EXPECT_EQ(logon("bob", "pb"), 1017);
    EXPECT_EQ(read(admin, "select count(*) from bob.t"), "error 942");
    EXPECT_EQ(read(amy, "select who from t"), "amy");
    // A user of the same name starts with an empty schema and no grants.
    ASSERT_EQ(sql(admin.svc, "create user bob identified by pb"), 0);
    bob = connectAs("bob", "pb");
    EXPECT_EQ(run(bob, "create table t(x)"), "<none>");
    EXPECT_EQ(read(bob, "select count(*) from t"), "0");
    EXPECT_EQ(read(amy, "select who from bob.t"), "error 942");
}

TEST_F(VxlSchemas, GrantsOnASequenceOrRoutineGoWithIt)
{
    ASSERT_EQ(statement(amy, "create sequence s"), 0) << vxlTestError(error).message;
    ASSERT_EQ(statement(amy, "create procedure p is begin null; end;"), 0)
        << vxlTestError(error).message;
    ASSERT_EQ(sql(amy.svc, "grant select on s to bob"), 0);
    ASSERT_EQ(sql(amy.svc, "grant execute on p to bob"), 0);
    EXPECT_EQ(statement(bob, "select amy.s.nextval from dual"), 0) << vxlTestError(error).message;
    EXPECT_EQ(block(bob, "begin amy.p; :r := 'ran'; end;"), "ran");
    ASSERT_EQ(statement(amy, "drop sequence s"), 0);
    ASSERT_EQ(statement(amy, "drop procedure p"), 0);
    ASSERT_EQ(statement(amy, "create sequence s"), 0);
    ASSERT_EQ(statement(amy, "create procedure p is begin null; end;"), 0);
    commit(amy);
    EXPECT_EQ(statement(bob, "select amy.s.nextval from dual"), 2289);
    EXPECT_EQ(block(bob, "begin amy.p; :r := 'ran'; end;"), "error 6576");
    // A dropped user's sequences give no more values from memory.
    ASSERT_EQ(statement(bob, "create sequence mine"), 0);
    ASSERT_EQ(statement(bob, "select mine.nextval from dual"), 0);
    commit(bob);
    end(bob);
    ASSERT_EQ(statement(admin, "select bob.mine.nextval from dual"), 0);
    commit(admin);
    ASSERT_EQ(sql(admin.svc, "drop user bob cascade"), 0) << vxlTestError(error).message;
    EXPECT_EQ(statement(admin, "select bob.mine.nextval from dual"), 2289);
    ASSERT_EQ(sql(admin.svc, "create user bob identified by pb"), 0);
    bob = connectAs("bob", "pb");
}

} // namespace

namespace {

// A database file of its own with users BOSS and CLERK (passwords "pw").
class VxlFileDatabase : public VxlDbTest {
protected:
    void create(const std::string &name)
    {
        ASSERT_EQ(VXLDatabaseCreate(env, error, name.data(), vxlLength(name), "boss", 4, "pw", 2,
                                    nullptr, 0, 0),
                  VXL_SUCCESS);
        ASSERT_EQ(VXLDatabaseUserCreate(env, error, name.data(), vxlLength(name), "clerk", 5,
                                        "pw", 2, 0),
                  VXL_SUCCESS);
    }

    VxlDataDir data;
};

class VxlOlderDatabase : public VxlFileDatabase {};
class VxlSchemaProcesses : public VxlFileDatabase {};

// A database made before schemas: its objects of plain names become its
// first user's, views and triggers still working over them.
TEST_F(VxlOlderDatabase, ObjectsOfPlainNamesBecomeTheFirstUsers)
{
    const std::string name = "older";
    ASSERT_NO_FATAL_FAILURE(create(name));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((data.path() / "older.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "drop table vxl_grant;"
                           "create table t(x primary key); insert into t values(1);"
                           "create table log(x); create index t_log on log(x);"
                           "create view v as select x from t;"
                           "create trigger keep after insert on t begin"
                           " insert into log values(new.x); end",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::string saved = connect;
    connect = name;
    VxlTestSession boss = connectAs("boss", "pw");
    EXPECT_EQ(sql(boss.svc, "insert into t values(2)"), 0) << vxlTestError(error).message;
    EXPECT_EQ(value(boss.svc, "select count(*) from v"), "2");
    EXPECT_EQ(value(boss.svc, "select count(*) from boss.log"), "1");
    EXPECT_EQ(sql(boss.svc, "drop index t_log"), 0) << vxlTestError(error).message;
    EXPECT_EQ(VXLTransCommit(boss.svc, error, 0), VXL_SUCCESS);
    end(boss);
    VxlTestSession clerk = connectAs("clerk", "pw");
    EXPECT_EQ(sql(clerk.svc, "select * from boss.t"), 942);
    EXPECT_EQ(sql(clerk.svc, "select * from t"), 942);
    end(clerk);
    connect = saved;
    EXPECT_EQ(VXLDatabaseDrop(env, error, name.data(), vxlLength(name), 0), VXL_SUCCESS);
}

// Another process sharing the file changes privileges: this one follows
// at its next statement, prepared ones included.
TEST_F(VxlSchemaProcesses, AGrantChangedElsewhereHoldsAtTheNextStatement)
{
    const std::string name = "shared";
    ASSERT_NO_FATAL_FAILURE(create(name));
    std::string saved = connect;
    connect = name;
    VxlTestSession boss = connectAs("boss", "pw");
    VxlTestSession clerk = connectAs("clerk", "pw");
    ASSERT_EQ(sql(boss.svc, "create table t(x); insert into t values(1)"), 0)
        << vxlTestError(error).message;
    ASSERT_EQ(sql(boss.svc, "grant select on t to clerk"), 0) << vxlTestError(error).message;
    EXPECT_EQ(VXLTransCommit(boss.svc, error, 0), VXL_SUCCESS);
    const std::string query = "select x from boss.t";
    VXLStmt *stmt = nullptr;
    ASSERT_EQ(VXLStmtPrepare2(clerk.svc, &stmt, error, query.data(), vxlLength(query), nullptr, 0,
                              VXL_NTV_SYNTAX, VXL_PREP_DEFAULT),
              VXL_SUCCESS);
    auto execute = [&] {
        int result = VXLStmtExecute(clerk.svc, stmt, error, 0, 0, nullptr, nullptr, 0);
        return result == VXL_ERROR ? lastCode() : result;
    };
    EXPECT_EQ(execute(), 0) << vxlTestError(error).message;
    // What another process's REVOKE writes to the file.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open((data.path() / "shared.db").c_str(), &other), SQLITE_OK);
    auto change = [&](const char *what) {
        ASSERT_EQ(sqlite3_exec(other, what, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(other);
    };
    change("insert into \"BOSS.T\" values(2)"); // data alone changes no rights
    EXPECT_EQ(execute(), 0) << vxlTestError(error).message;
    change("begin; delete from vxl_grant;"
           " update vxl_grant_change set changes = changes + 1; commit");
    EXPECT_EQ(execute(), 942);
    EXPECT_EQ(sql(clerk.svc, "select count(*) from boss.t"), 942);
    EXPECT_EQ(VXLStmtRelease(stmt, error, nullptr, 0, 0), VXL_SUCCESS);
    sqlite3_close(other);
    end(clerk);
    end(boss);
    connect = saved;
    EXPECT_EQ(VXLDatabaseDrop(env, error, name.data(), vxlLength(name), 0), VXL_SUCCESS);
}


// The dictionary views list what the user owns (USER_...) or may see
// (ALL_...): granted tables once granted and no longer after the
// revoke, every schema's for an administrator; the library's own objects
// never.
TEST_F(VxlSchemas, DictionaryViewsListWhatTheUserMaySee)
{
    ASSERT_EQ(statement(amy, "create table typed(n number(10,2) not null, s varchar2(20),"
                             " d date, ts timestamp(3), f binary_double)"),
              0)
        << vxlTestError(error).message;
    ASSERT_EQ(statement(amy, "create index typed_n on typed(n)"), 0);
    ASSERT_EQ(statement(amy, "create sequence seq"), 0);
    // Every row of a query, its columns joined by '|' and rows by ' '.
    auto list = [&](const VxlTestSession &s, const std::string &query) {
        VxlRows rows;
        int32_t code = sql(s.svc, query, &rows);
        if (code)
            return "error " + std::to_string(code) + ": " + vxlTestError(error).message;
        std::string out;
        for (const auto &row : rows) {
            out += out.empty() ? "" : " ";
            for (size_t i = 0; i < row.size(); i++)
                out += (i ? "|" : "") + row[i];
        }
        return out;
    };
    struct Case {
        const char *step; // run by AMY first, when set
        const VxlTestSession *who;
        const char *query;
        const char *expected;
    } cases[] = {
        {nullptr, &amy, "select table_name from user_tables order by 1", "T TYPED"},
        {nullptr, &bob, "select table_name, status from user_tables", "T|VALID"},
        {nullptr, &amy, "select object_name, object_type from user_objects order by 1",
         "T|TABLE TYPED|TABLE TYPED_N|INDEX V|VIEW"},
        {nullptr, &amy,
         "select column_name, data_type, data_length, data_precision, data_scale, nullable"
         " from user_tab_columns where table_name = 'TYPED' order by column_id",
         "N|NUMBER|22|10|2|N S|VARCHAR2|20|||Y D|DATE|7|||Y TS|TIMESTAMP(3)|11||3|Y"
         " F|BINARY_DOUBLE|8|||Y"},
        {nullptr, &bob, "select count(*) from user_tab_columns where table_name = 'TYPED'", "0"},
        {nullptr, &bob, "select owner || '.' || table_name from all_tables", "BOB.T"},
        {"grant select on typed to bob", &bob,
         "select owner || '.' || table_name from all_tables order by 1", "AMY.TYPED BOB.T"},
        {nullptr, &bob, "select owner || '.' || object_name || '|' || object_type from all_objects"
                        " order by 1", "AMY.TYPED|TABLE BOB.T|TABLE"},
        {nullptr, &bob, "select owner, column_name, data_type from all_tab_columns"
                        " where table_name = 'TYPED' and column_id = 2", "AMY|S|VARCHAR2"},
        {"revoke select on typed from bob", &bob, "select count(*) from all_tables", "1"},
        {nullptr, &bob, "select count(*) from all_tab_columns where owner = 'AMY'", "0"},
        {nullptr, &admin, "select count(*) from all_objects where owner = 'AMY'", "4"},
        {nullptr, &admin, "select owner || '.' || table_name from all_tables order by 1",
         "AMY.T AMY.TYPED BOB.T"},
        {nullptr, &bob, "select count(*) from user_tables u join all_tables a"
                        " on a.table_name = u.table_name", "1"},
        // A qualified name is no dictionary view.
        {nullptr, &bob, "select * from amy.user_tables", "error 942: ZKV-00942: table or view"
                                                          " AMY.USER_TABLES does not exist"},
    };
    for (const Case &c : cases) {
        if (c.step) {
            ASSERT_EQ(statement(amy, c.step), 0) << c.step;
        }
        EXPECT_EQ(list(*c.who, c.query), c.expected) << c.query;
    }
    // Statements and blocks of the database's SQL read them alike.
    EXPECT_EQ(statement(amy, "select t.table_name, data_type from user_tab_columns t"), 0)
        << vxlTestError(error).message;
    EXPECT_EQ(block(amy, "begin select count(*) into :r from user_tab_columns"
                         " where table_name = 'TYPED' and data_type like 'TIMESTAMP%'; end;"),
              "1");
}

} // namespace
