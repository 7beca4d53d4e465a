// Cursor columns: CURSOR(subquery) items of a select list, correlated or
// not, described as cursors and fetched into statement handles.
#include "vxlSqlStmtTestSupport.h"

#include <gtest/gtest.h>

namespace {

class VxlNestedCursorTest : public VxlSqlStmtTest {
protected:
    void SetUp() override
    {
        VxlSqlStmtTest::SetUp();
        run("create table dept(id number(4) primary key, name varchar2(20))");
        run("create table emp(id number(4) primary key, dept_id number(4), name varchar2(20))");
        run("insert into dept values (1, 'Sales')");
        run("insert into dept values (2, 'Dev')");
        run("insert into dept values (3, 'Ops')");
        run("insert into emp values (10, 1, 'Bob')");
        run("insert into emp values (11, 1, 'Ann')");
        run("insert into emp values (12, 2, 'Cid')");
    }

    // The rows of an executed query as "a|b,c|d" with a cursor column's
    // rows in brackets (read into a handle of its own for each row).
    std::string read(VXLStmt *stmt)
    {
        uint32_t count = 0;
        VXLAttrGet(stmt, VXL_HTYPE_STMT, &count, nullptr, VXL_ATTR_PARAM_COUNT, error);
        std::vector<std::vector<char>> buffers(count, std::vector<char>(64));
        std::vector<VXLStmt *> cursors(count, nullptr);
        std::vector<int16_t> nulls(count);
        std::vector<uint32_t> lengths(count);
        for (uint32_t i = 0; i < count; i++) {
            void *param = nullptr;
            uint16_t type = 0;
            EXPECT_EQ(VXLParamGet(stmt, VXL_HTYPE_STMT, error, &param, i + 1), VXL_SUCCESS);
            VXLAttrGet(param, VXL_DTYPE_PARAM, &type, nullptr, VXL_ATTR_DATA_TYPE, error);
            VXLDescriptorFree(param, VXL_DTYPE_PARAM);
            VXLDefine *define = nullptr;
            if (type == VXL_TYPE_CURSOR) {
                cursors[i] = alloc<VXLStmt>(VXL_HTYPE_STMT);
                EXPECT_EQ(VXLDefineByPos2(stmt, &define, error, i + 1, &cursors[i], sizeof(VXLStmt *),
                                          VXL_TYPE_CURSOR, &nulls[i], nullptr, nullptr, 0),
                          VXL_SUCCESS);
            } else {
                EXPECT_EQ(VXLDefineByPos2(stmt, &define, error, i + 1, buffers[i].data(), 64,
                                          VXL_TYPE_VARCHAR, &nulls[i], &lengths[i], nullptr, 0),
                          VXL_SUCCESS);
            }
        }
        std::string all;
        int status;
        while ((status = VXLStmtFetch2(stmt, error, 1, VXL_FETCH_NEXT, 0, 0)) == VXL_SUCCESS) {
            if (!all.empty())
                all += ',';
            for (uint32_t i = 0; i < count; i++) {
                if (i)
                    all += '|';
                if (cursors[i]) {
                    all += '[';
                    all += read(cursors[i]);
                    all += ']';
                }
                else
                    all.append(nulls[i] ? "~" : buffers[i].data(), nulls[i] ? 1 : lengths[i]);
            }
        }
        if (status != VXL_NO_DATA)
            all += "error " + std::to_string(lastCode());
        for (VXLStmt *cursor : cursors) {
            if (cursor) {
                EXPECT_EQ(VXLHandleFree(cursor, VXL_HTYPE_STMT), VXL_SUCCESS);
            }
        }
        return all;
    }

    std::string query(const std::string &sql)
    {
        VXLStmt *stmt = prepared(sql);
        std::string all = VXLStmtExecute(s.svc, stmt, error, 0, 0, nullptr, nullptr, 0) == VXL_SUCCESS
                              ? read(stmt)
                              : "error " + std::to_string(lastCode());
        VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
        return all;
    }
};

TEST_F(VxlNestedCursorTest, CursorItemsOpenTheirSubqueryForEachRow)
{
    struct Case {
        const char *sql, *rows;
    } cases[] = {
        // correlated, by alias and by table name
        {"select d.name, cursor(select e.name from emp e where e.dept_id = d.id order by e.name)"
         " from dept d order by d.id",
         "Sales|[Ann,Bob],Dev|[Cid],Ops|[]"},
        {"select dept.name, cursor(select name from emp where emp.dept_id = dept.id and"
         " emp.name <> 'Ann') c from dept where dept.id < 3 order by dept.id",
         "Sales|[Bob],Dev|[Cid]"},
        // both tables of a join
        {"select d.name, cursor(select x.name from emp x where x.dept_id = d.id and x.id <> e.id)"
         " from dept d join emp e on e.dept_id = d.id where e.name = 'Bob'",
         "Sales|[Ann]"},
        // not correlated, and two cursors in one list
        {"select cursor(select count(*) from emp) n, cursor(select id from dept where id > 2)"
         " from dual",
         "[3]|[3]"},
        // an alias the subquery gives itself hides the outer one
        {"select d.id, cursor(select d.name from dept d where d.id = 3) from dept d where d.id = 1",
         "1|[Ops]"},
        // two levels: the inner cursor refers to the middle query's row
        {"select d.name, cursor(select e.name, cursor(select x.id from emp x where x.id = e.id)"
         " from emp e where e.dept_id = d.id order by e.name) from dept d where d.id = 1",
         "Sales|[Ann|[11],Bob|[10]]"},
        // and to the outermost row, through the middle one
        {"select d.name, cursor(select e.name, cursor(select d.name || '/' || e.name from dual)"
         " from emp e where e.dept_id = d.id order by e.name) from dept d where d.id = 1",
         "Sales|[Ann|[Sales/Ann],Bob|[Sales/Bob]]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(query(c.sql), c.rows) << c.sql;
}

TEST_F(VxlNestedCursorTest, LobColumnsBesideAndInsideACursorColumn)
{
    // LOB columns of a one-table query get a hidden rowid column of their own
    run("create table doc(id number(4), dept_id number(4), body clob)");
    run("insert into doc values (1, 1, 'memo')");
    EXPECT_EQ(query("select d.body, cursor(select e.name from emp e where e.dept_id = d.dept_id"
                    " order by e.name) from doc d"),
              "memo|[Ann,Bob]");
    EXPECT_EQ(query("select d.name, cursor(select x.body from doc x where x.dept_id = d.id)"
                    " from dept d where d.id < 3 order by d.id"),
              "Sales|[memo],Dev|[]");
}

TEST_F(VxlNestedCursorTest, ACursorColumnDescribesAsACursorAndHidesTheOuterValues)
{
    EXPECT_EQ(described("select d.name, cursor(select e.name from emp e where e.dept_id = d.id)"
                        " as emps from dept d"),
              "NAME:1,EMPS:1");
    VXLStmt *stmt = prepared("select cursor(select 1 from dual where d.id = 1) from dept d");
    ASSERT_EQ(VXLStmtExecute(s.svc, stmt, error, 0, 0, nullptr, nullptr, 0), VXL_SUCCESS)
        << vxlTestError(error).message;
    void *param = nullptr;
    uint16_t type = 0;
    ASSERT_EQ(VXLParamGet(stmt, VXL_HTYPE_STMT, error, &param, 1), VXL_SUCCESS);
    VXLAttrGet(param, VXL_DTYPE_PARAM, &type, nullptr, VXL_ATTR_DATA_TYPE, error);
    EXPECT_EQ(type, VXL_TYPE_CURSOR);
    VXLDescriptorFree(param, VXL_DTYPE_PARAM);
    // the hidden outer value is no column of the query
    EXPECT_EQ(VXLParamGet(stmt, VXL_HTYPE_STMT, error, &param, 2), VXL_ERROR);
    VXLDefine *define = nullptr;
    char buffer[8];
    EXPECT_EQ(VXLDefineByPos2(stmt, &define, error, 2, buffer, 8, VXL_TYPE_VARCHAR, nullptr,
                              nullptr, nullptr, 0),
              VXL_ERROR);
    VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
}

TEST_F(VxlNestedCursorTest, WhatACursorItemCannotBe)
{
    struct Case {
        const char *sql;
        int32_t code;
    } cases[] = {
        {"select cursor(delete from emp) from dual", 928},
        // a placeholder inside moves to the end of the list: none may follow it there
        {"select cursor(select name from emp where id = :id), :x from dual", 3001},
        {"select d.*, cursor(select 1 from dual) from dept d", 3001},
        // known at the execute, before any row opens the subquery
        {"select cursor(select nothing from emp) from dept where id = 0", 936},
        {"select d.id, cursor(select cursor(select nothing from emp) from dual) from dept d"
         " where d.id = 0", 936},
    };
    for (const Case &c : cases)
        EXPECT_EQ(query(c.sql), "error " + std::to_string(c.code)) << c.sql;
    EXPECT_EQ(one("select count(*) from emp"), "3"); // the session goes on

    // A failure after the item is placed in the caller's text.
    const std::string sql = "select cursor(select e.name from emp e where e.dept_id = d.id),"
                            " d.nosuch from dept d";
    VXLStmt *failing = prepared(sql);
    EXPECT_EQ(VXLStmtExecute(s.svc, failing, error, 0, 0, nullptr, nullptr, 0), VXL_ERROR);
    uint16_t offset = 0;
    VXLAttrGet(failing, VXL_HTYPE_STMT, &offset, nullptr, VXL_ATTR_PARSE_ERROR_OFFSET, error);
    EXPECT_EQ(offset, sql.find("d.nosuch")) << vxlTestError(error).message;
    VXLStmtRelease(failing, error, nullptr, 0, VXL_STRLS_DROP);

    // The define's element must be a statement handle holding no prepared statement.
    VXLStmt *stmt = prepared("select cursor(select 1 from dual) from dual");
    VXLStmt *other = prepared("select 1 from dual");
    ASSERT_EQ(VXLStmtExecute(s.svc, stmt, error, 0, 0, nullptr, nullptr, 0), VXL_SUCCESS);
    VXLDefine *define = nullptr;
    ASSERT_EQ(VXLDefineByPos2(stmt, &define, error, 1, &other, sizeof(VXLStmt *), VXL_TYPE_CURSOR,
                              nullptr, nullptr, nullptr, 0),
              VXL_SUCCESS);
    EXPECT_EQ(VXLStmtFetch2(stmt, error, 1, VXL_FETCH_NEXT, 0, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1001);
    // nor may the define be without elements
    ASSERT_EQ(VXLStmtExecute(s.svc, stmt, error, 0, 0, nullptr, nullptr, 0), VXL_SUCCESS);
    ASSERT_EQ(VXLDefineByPos2(stmt, &define, error, 1, nullptr, 0, VXL_TYPE_CURSOR, nullptr,
                              nullptr, nullptr, 0),
              VXL_SUCCESS);
    EXPECT_EQ(VXLStmtFetch2(stmt, error, 1, VXL_FETCH_NEXT, 0, 0), VXL_ERROR);
    EXPECT_EQ(lastCode(), 1001);
    VXLStmtRelease(other, error, nullptr, 0, VXL_STRLS_DROP);
    VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
}

} // namespace
