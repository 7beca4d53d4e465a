// Object and collection types: their DDL in the catalog, describes of
// types, attributes and elements, pinned descriptors, and types of
// other schemas.
#include "vxlObjectTestSupport.h"

namespace {

// Runs type DDL in SCOTT's schema and checks what the catalog then reports, by error code, by
// describe and by pinned descriptor. A test creates its types with SQL, describes them by name or
// by descriptor, and reads the resulting parameters with the fixture's helpers. Most expectations
// rest on the statements before them, so the order within a test matters. The last test adds
// sessions of an administrator and a second user to check who can see, use and drop a type.
class VxlObjectTypes : public VxlObjectTest {};

TEST_F(VxlObjectTypes, DdlKeepsTypesAndRefusesWhatCannotHold)
{
    // The rows are one script, each running on what the earlier ones left. `point_t` can be
    // replaced until `line_t` uses it; from then on replace and drop give 2303. `lines_t` holds
    // `line_t` in the same way, so they are dropped from the outside in. `pts_t` still uses
    // `point_t` near the end, which is why only the drop with force succeeds, after which the name
    // is free again. Every `bad_t` row must fail, or the check after the loop would find a type to
    // drop.
    struct Case {
        const char *sql;
        int32_t code;
    } cases[] = {
        {"create type point_t as object (x number, y number)", 0},
        {"create type point_t as object (x number)", 955},
        {"create or replace type point_t as object (x number(5), y number, z number)", 0},
        {"create type line_t as object (a point_t, b scott.point_t)", 0},
        {"create or replace type point_t as object (x number)", 2303},
        {"drop type point_t", 2303},
        {"create type nums_t as varray(3) of number", 0},
        {"create type pts_t is table of point_t;", 0},
        {"create type names_t as table of varchar2(10) index by pls_integer", 0},
        {"create type lines_t as varray(2) of line_t", 0},
        {"create type bad_t as object (x varchar2)", 902},
        {"create type bad_t as object (x long)", 22312},
        {"create type bad_t as object (x nosuch_t)", 4043},
        {"create type bad_t as object (x number, x date)", 22309},
        {"create type bad_t as varray(0) of number", 22311},
        {"create type bad_t as object (x number", 933},
        {"create type bad_t as object (b bad_t)", 22312},
        {"create type bad_t as object (r raw)", 902},
        {"create type bad_t as object (r sys.raw)", 22312},
        {"drop type nosuch_t", 4043},
        {"drop type line_t", 2303},
        {"drop type lines_t", 0},
        {"drop type line_t", 0},
        {"drop type point_t", 2303},
        {"drop type point_t force", 0},
        {"create type point_t as object (x number, y number)", 0},
    };
    // EXPECT lets the script run to its end, so one wrong row can make later rows fail too; look
    // at the first mismatch.
    for (const Case &c : cases)
        EXPECT_EQ(exec(c.sql), c.code) << c.sql << ": " << message;
    // The type a failed statement named was never made.
    EXPECT_EQ(exec("drop type bad_t"), 4043);
    // Types are made and dropped by the session's SQL too.
    EXPECT_EQ(sql(s.svc, "create type via_sql_t as table of number"), 0);
    // Made through `sql` and dropped through `exec`, which shows that both paths work on the same
    // types.
    EXPECT_EQ(exec("drop type via_sql_t"), 0) << message;
}

TEST_F(VxlObjectTypes, DdlErrorsPointAtTheirPlace)
{
    // The attribute `y` is refused for its type, so the error should point at that type and not at
    // the statement's start.
    VXLStmt *stmt = prepared("create type bad_t as object (x number, y long)");
    EXPECT_EQ(VXLStmtExecute(s.svc, stmt, error, 1, 0, nullptr, nullptr, 0), VXL_ERROR);
    uint16_t offset = 0;
    VXLAttrGet(stmt, VXL_HTYPE_STMT, &offset, nullptr, VXL_ATTR_PARSE_ERROR_OFFSET, error);
    // Offsets count from 0: "create type bad_t as object (" takes 0 to 28, "x number, " 29 to 38
    // and "y " 39 to 40, so `long` begins at 41.
    EXPECT_EQ(offset, 41u);
    VXLStmtRelease(stmt, error, nullptr, 0, VXL_STRLS_DROP);
}

TEST_F(VxlObjectTypes, DescribesObjectTypesAndTheirAttributes)
{
    run("create type point_t as object (x number(5,2), label varchar2(20 char), at timestamp(3))");
    run("create type shape_t as object (id integer, origin point_t, flag boolean)");
    VXLDescribe *describe = describeByName("shape_t");
    VXLParam *type = paramOf(describe);
    EXPECT_EQ(u16(type, VXL_ATTR_TYPECODE), VXL_TYPECODE_OBJECT);
    EXPECT_EQ(text(type, VXL_ATTR_SCHEMA_NAME), "SCOTT");
    EXPECT_EQ(text(type, VXL_ATTR_NAME), "SHAPE_T");
    EXPECT_EQ(u16(type, VXL_ATTR_NUM_TYPE_ATTRS), 3);
    // `integer` comes back with scale 0 and precision 38 though none was declared. The object and
    // boolean attributes carry 0 for both.
    EXPECT_EQ(attributes(type), "ID:3:0:38,ORIGIN:108:0:0,FLAG:252:0:0");
    VXLParam *origin = attribute(type, 2);
    EXPECT_EQ(text(origin, VXL_ATTR_SCHEMA_NAME), "SCOTT");
    EXPECT_EQ(text(origin, VXL_ATTR_TYPE_NAME), "POINT_T");

    // The attribute's type, pinned from its reference and described in turn.
    VXLType *point = pinned(origin);
    // A second describe handle, because `origin` was read from the first one and is used again
    // below.
    VXLDescribe *inner = alloc<VXLDescribe>(VXL_HTYPE_DESCRIBE);
    // With VXL_OTYPE_PTR the descriptor itself is passed in place of a name, so the length is 0.
    ASSERT_EQ(VXLDescribeAny(s.svc, error, point, 0, VXL_OTYPE_PTR, VXL_DEFAULT_INFO_LEVEL,
                             VXL_PTYPE_TYPE, inner),
              VXL_SUCCESS)
        << vxlTestError(error).message;
    VXLParam *pointParam = paramOf(inner);
    // The 3 of `timestamp(3)` is reported as the scale, with precision 0. The 20 of `label`
    // appears in neither place, so it is read separately as the character size.
    EXPECT_EQ(attributes(pointParam), "X:2:2:5,LABEL:9:0:0,AT:187:3:0");
    VXLParam *label = attribute(pointParam, 2);
    EXPECT_EQ(u16(label, VXL_ATTR_CHAR_SIZE), 20);
    EXPECT_EQ(u16(label, VXL_ATTR_DATA_TYPE), VXL_TYPE_VARCHAR);
    void *missing = nullptr;
    // `point_t` has three attributes at positions 1 to 3, so 4 is the first one past the end.
    EXPECT_EQ(VXLParamGet(paramList(pointParam), VXL_DTYPE_PARAM, error, &missing, 4), VXL_ERROR);
    // Pinning again gives the same descriptor, counted.
    VXLType *again = pinned(origin);
    EXPECT_EQ(again, point);
    // The two pins returned one pointer but count separately, so it takes two unpins, and both
    // must succeed.
    EXPECT_EQ(VXLObjectUnpin(env, error, again), VXL_SUCCESS);
    EXPECT_EQ(VXLObjectUnpin(env, error, point), VXL_SUCCESS);
    // The parameters read above came from these describes, so the handles are freed only after the
    // last use of them.
    EXPECT_EQ(VXLHandleFree(inner, VXL_HTYPE_DESCRIBE), VXL_SUCCESS);
    EXPECT_EQ(VXLHandleFree(describe, VXL_HTYPE_DESCRIBE), VXL_SUCCESS);
}

TEST_F(VxlObjectTypes, DescribesCollectionsAndTheirElements)
{
    run("create type point_t as object (x number, y number)");
    // `limit` is the bound of a varray, such as 7 for `varray(7)`, and 0 for both kinds of table,
    // which have none.
    struct Case {
        const char *declaration;
        uint16_t kind;
        uint32_t limit;
        uint16_t elementCode;
        const char *elementType;
    } cases[] = {
        {"varray(7) of binary_double", VXL_TYPECODE_VARRAY, 7, VXL_TYPECODE_BDOUBLE, "BINARY_DOUBLE"},
        {"table of point_t", VXL_TYPECODE_TABLE, 0, VXL_TYPECODE_OBJECT, "POINT_T"},
        {"table of nvarchar2(5) index by binary_integer", VXL_TYPECODE_ITABLE, 0,
         VXL_TYPECODE_VARCHAR2, "NVARCHAR2(5)"},
        {"varying array(2) of date", VXL_TYPECODE_VARRAY, 2, VXL_TYPECODE_DATE, "DATE"},
    };
    for (const Case &c : cases) {
        // The same name is replaced on each pass, so a varray becomes a table and so on. This
        // works because no other type uses `coll_t`.
        run(std::string("create or replace type coll_t as ") + c.declaration);
        VXLDescribe *describe = describeByName("scott.coll_t");
        VXLParam *type = paramOf(describe);
        // All collections share this typecode; the collection typecode two lines down is what
        // tells a varray from the tables.
        EXPECT_EQ(u16(type, VXL_ATTR_TYPECODE), VXL_TYPECODE_NAMEDCOLLECTION) << c.declaration;
        EXPECT_EQ(u16(type, VXL_ATTR_NUM_TYPE_ATTRS), 0) << c.declaration;
        EXPECT_EQ(u16(type, VXL_ATTR_COLLECTION_TYPECODE), c.kind) << c.declaration;
        // Starts at a value no row expects, so a read that leaves it untouched fails even where
        // the expected limit is 0.
        uint32_t limit = 99;
        VXLAttrGet(type, VXL_DTYPE_PARAM, &limit, nullptr, VXL_ATTR_NUM_ELEMS, error);
        EXPECT_EQ(limit, c.limit) << c.declaration;
        VXLParam *element = nullptr;
        // ASSERT, since the reads below need the element's parameter.
        ASSERT_EQ(VXLAttrGet(type, VXL_DTYPE_PARAM, &element, nullptr, VXL_ATTR_COLLECTION_ELEMENT,
                             error),
                  VXL_SUCCESS);
        EXPECT_EQ(u16(element, VXL_ATTR_TYPECODE), c.elementCode) << c.declaration;
        // The type name keeps what the typecode drops: `nvarchar2(5)` has the code of VARCHAR2,
        // but its name still says NVARCHAR2 and the length.
        EXPECT_EQ(text(element, VXL_ATTR_TYPE_NAME), c.elementType) << c.declaration;
        VXLHandleFree(describe, VXL_HTYPE_DESCRIBE);
    }
    // An object type has no element.
    VXLDescribe *describe = describeByName("point_t");
    VXLParam *element = nullptr;
    EXPECT_EQ(VXLAttrGet(paramOf(describe), VXL_DTYPE_PARAM, &element, nullptr,
                         VXL_ATTR_COLLECTION_ELEMENT, error),
              VXL_ERROR);
    // The code is read straight after the failing call, before another call can use the shared
    // error handle.
    EXPECT_EQ(lastCode(), 22317);
    VXLHandleFree(describe, VXL_HTYPE_DESCRIBE);
}

TEST_F(VxlObjectTypes, TypeByNameFindsTypesAndTheBuiltInRaw)
{
    run("create type point_t as object (x number)");
    VXLType *raw = nullptr, *point = nullptr, *none = nullptr;
    // RAW is found under the schema SYS without any DDL having made it.
    ASSERT_EQ(VXLTypeByName(env, error, s.svc, "SYS", 3, "RAW", 3, nullptr, 0,
                            VXL_DURATION_SESSION_PIN, VXL_TYPEGET_ALL, &raw),
              VXL_SUCCESS);
    // No schema and a lower-case name: this finds the type just created in the session's own
    // schema.
    ASSERT_EQ(VXLTypeByName(env, error, s.svc, nullptr, 0, "point_t", 7, nullptr, 0,
                            VXL_DURATION_SESSION_PIN, VXL_TYPEGET_ALL, &point),
              VXL_SUCCESS);
    VXLDescribe *describe = alloc<VXLDescribe>(VXL_HTYPE_DESCRIBE);
    ASSERT_EQ(VXLDescribeAny(s.svc, error, raw, 0, VXL_OTYPE_PTR, 0, VXL_PTYPE_TYPE, describe),
              VXL_SUCCESS);
    EXPECT_EQ(u16(paramOf(describe), VXL_ATTR_TYPECODE), VXL_TYPECODE_RAW);
    EXPECT_EQ(VXLTypeByName(env, error, s.svc, "SCOTT", 5, "NOSUCH", 6, nullptr, 0,
                            VXL_DURATION_SESSION_PIN, VXL_TYPEGET_ALL, &none),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 4043);
    // The handle that described RAW is used again here; the failure must come from the name.
    EXPECT_EQ(VXLDescribeAny(s.svc, error, const_cast<char *>("nosuch"), 6, VXL_OTYPE_NAME, 0,
                             VXL_PTYPE_TYPE, describe),
              VXL_ERROR);
    EXPECT_EQ(lastCode(), 4043);
    // The message shows how the name was resolved: the unqualified "nosuch" was put in upper case
    // and given the session's schema.
    EXPECT_EQ(vxlTestError(error).message, "ZKV-04043: object SCOTT.NOSUCH does not exist");
    VXLHandleFree(describe, VXL_HTYPE_DESCRIBE);
    // `point` was pinned once, so this unpin releases its only pin and the descriptor goes with
    // it.
    EXPECT_EQ(VXLObjectUnpin(env, error, point), VXL_SUCCESS);
    EXPECT_EQ(VXLObjectUnpin(env, error, point), VXL_INVALID_HANDLE); // gone with its last pin
}

// Another schema's type exists for a user only with EXECUTE on it; a type
// is its owner's, and goes with its owner.
TEST_F(VxlObjectTypes, TypesLiveInTheirOwnersSchema)
{
    // Three sessions take part: the fixture's as SCOTT, who owns the type, an administrator who
    // creates and drops the user, and amy.
    VxlTestSession admin = connectAs("admin", "secret");
    ASSERT_EQ(sql(admin.svc, "create user amy identified by pa"), 0);
    VxlTestSession amy = connectAs("amy", "pa");
    run("create type point_t as object (x number)");
    // Gives "SCHEMA.NAME" on success or "error N" on failure, so one string comparison covers both
    // the outcome and the schema the name resolved to. The error handle is shared by all sessions,
    // so `lastCode` is read right after the describe.
    auto describeAs = [&](VxlTestSession &who, const char *name) {
        VXLDescribe *d = alloc<VXLDescribe>(VXL_HTYPE_DESCRIBE);
        int32_t code = VXLDescribeAny(who.svc, error, const_cast<char *>(name),
                                      static_cast<uint32_t>(strlen(name)), VXL_OTYPE_NAME, 0,
                                      VXL_PTYPE_TYPE, d) == VXL_SUCCESS
                           ? 0
                           : lastCode();
        std::string result = code ? "error " + std::to_string(code)
                                  : text(paramOf(d), VXL_ATTR_SCHEMA_NAME) + "." +
                                        text(paramOf(d), VXL_ATTR_NAME);
        // Freed only once the result has been built, because the parameters come from this handle.
        VXLHandleFree(d, VXL_HTYPE_DESCRIBE);
        return result;
    };
    EXPECT_EQ(describeAs(amy, "scott.point_t"), "error 4043");
    // Without a schema the name means amy's own, where no such type exists yet, so this stays an
    // error whatever she is granted on SCOTT's.
    EXPECT_EQ(describeAs(amy, "point_t"), "error 4043");
    // The administrator sees the type with no grant having been made.
    EXPECT_EQ(describeAs(admin, "scott.point_t"), "SCOTT.POINT_T");
    run("grant execute on point_t to amy");
    EXPECT_EQ(describeAs(amy, "scott.point_t"), "SCOTT.POINT_T");
    // Amy's own type of the name, built on Scott's.
    ASSERT_EQ(statementOn(amy, "create type point_t as object (p scott.point_t)"), 0) << message;
    // The unqualified name now finds amy's type, while "scott.point_t" still names the other one.
    EXPECT_EQ(describeAs(amy, "point_t"), "AMY.POINT_T");
    // Visibility does not run backwards: amy's type uses SCOTT's, yet SCOTT has no grant on hers.
    // The drop on the next line gives the same 4043, as if the type did not exist.
    EXPECT_EQ(describeAs(s, "amy.point_t"), "error 4043");
    EXPECT_EQ(exec("drop type amy.point_t"), 4043);
    // Creating in another's schema is refused with 1031, a different code from the 4043 that a
    // hidden type gives.
    EXPECT_EQ(statementOn(amy, "create type scott.other_t as object (x number)"), 1031);
    // The revoke goes through although amy's type is built on this one; she just stops seeing it.
    run("revoke execute on point_t from amy");
    EXPECT_EQ(describeAs(amy, "scott.point_t"), "error 4043");
    end(amy);
    // She still owns a type, so the plain drop is refused, and cascade is needed to remove her and
    // the type together.
    EXPECT_EQ(sql(admin.svc, "drop user amy"), 1922);
    EXPECT_EQ(sql(admin.svc, "drop user amy cascade"), 0);
    EXPECT_EQ(describeAs(admin, "amy.point_t"), "error 4043");
    EXPECT_EQ(exec("drop type point_t"), 0) << message; // amy's type no longer uses it
    end(admin);
}

} // namespace
