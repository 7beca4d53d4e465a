// vxlTypeCatalog.cpp - types in the catalog: their DDL, and reading their
// definitions back.
#include "vxlTypeCatalog.h"

#include "vxlBlockLexer.h"
#include "vxlCall.h"
#include "vxlCatalog.h"
#include "vxlDatabase.h"
#include "vxlDbErrors.h"
#include "vxlEngine.h"
#include "vxlGrants.h"
#include "vxlNames.h"
#include "vxlObjectConstructor.h"
#include "vxlObjectErrors.h"
#include "vxlQueuePayload.h"
#include "vxlSessionCore.h"
#include "vxlTranslate.h"
#include "vxlWork.h"

#include <set>

namespace {

// Carries out CREATE TYPE and DROP TYPE on a catalog table and turns its rows back into
// definitions. A statement's head is read into a TypeDdl, its name resolved and its declaration
// parsed; then, inside one catalog change, the row is checked for dependents and written or
// deleted. Reading goes the other way: a row's source is parsed, and a finder loads the types it
// names by recursion. Tables are tied to types through a hex marker in the column declaration,
// which the dependents check searches for. Lookups for a session test the EXECUTE right first;
// vxlTypeCatalog_load does not.
constexpr const char *TABLE =
    "CREATE TABLE IF NOT EXISTS main.vxl_type(owner TEXT NOT NULL, name TEXT NOT NULL,"
    " kind TEXT NOT NULL, source TEXT NOT NULL, uses TEXT NOT NULL, PRIMARY KEY(owner, name))"
    " WITHOUT ROWID";

// What a type statement says.
struct TypeDdl {
    // False means DROP: readDdl accepts no other statement, so the code below tests this one flag
    // to tell the two apart.
    bool create = false;
    bool replace = false;
    // Accepted after the name in both statements, but it has an effect on DROP alone, where it
    // skips the check for dependents.
    bool force = false;
    std::string schema; // as the catalog keeps it; empty when not written
    std::string name;
    // Byte where the written name starts, which is the schema's first byte when there is one;
    // errors about the name are blamed here.
    size_t nameAt = 0;
    size_t declarationAt = 0; // of CREATE: where the text after AS / IS starts
};

// Fills ddl from the head of the statement and leaves the declaration itself unparsed. On false,
// ddl may be partly filled and should not be used.
bool readDdl(const std::string &sql, TypeDdl &ddl)
{
    std::vector<VxlToken> t;
    size_t i = 0;
    if (!vxlBlockLexer_ddlHead(sql, t, ddl.create, ddl.replace, i))
        return false;
    // The order of these tests matters: t[i + 1] is looked at once t[i] is known to be TYPE, and
    // so not the last token. TYPE BODY is turned away here.
    if (!t[i].is("TYPE") || t[i + 1].kind != VxlTokenKind::word || t[i + 1].is("BODY"))
        return false;
    i++;
    ddl.nameAt = t[i].start;
    ddl.name = t[i++].word;
    // The first word counts as the name until a dot shows it was the schema: for HR.ADDR the name
    // is first HR, then HR moves to schema and ADDR becomes the name. nameAt stays on HR.
    if (t[i].is(".") && t[i + 1].kind == VxlTokenKind::word) {
        ddl.schema = ddl.name;
        ddl.name = t[i + 1].word;
        i += 2;
    }
    if (t[i].is("FORCE")) {
        ddl.force = true;
        i++;
    }
    if (ddl.create) {
        if (!t[i].is("AS") && !t[i].is("IS"))
            return false;
        ddl.declarationAt = t[i + 1].start;
    }
    return true;
}

std::string hex(const std::string &text)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned char keeps bytes above 127 from giving a negative index into DIGITS. A dot,
    // 0x2E, becomes the two digits 2E.
    for (unsigned char c : text) {
        out += DIGITS[c >> 4];
        out += DIGITS[c & 15];
    }
    return out;
}

// " A.B C.D " for the names a type uses, so that instr() finds " A.B ".
std::string usesText(const VxlTypeDef &def)
{
    // A blank on both sides of a name keeps a search for A.B from matching inside A.BC or XA.B. A
    // type that names no others gets a single blank.
    std::string out = " ";
    for (const std::string &use : vxlTypeDef_uses(def))
        out += use + " ";
    return out;
}

// Reads a definition from its catalog row, with the types it names.
int loadOn(VXLError *error, VxlWork &catalog, const void *database, const std::string &owner,
           const std::string &name, std::shared_ptr<const VxlTypeDef> &def, int depth)
{
    // An empty def together with VXL_SUCCESS is how a missing type is reported, so callers have to
    // test both.
    def.reset();
    std::string source;
    bool found = false;
    {
        // Without the table (no type made yet) the read fails: none found.
        VxlStatement find(catalog, nullptr, nullptr,
                          "SELECT source FROM main.vxl_type WHERE owner = ?1 AND name = ?2");
        // The row's text is copied out and the statement's block closed before parsing, because
        // the parse may come back here for nested types on the same connection.
        find.bind(1, owner).bind(2, name);
        if ((found = find.row()))
            source = find.text(0);
    }
    if (!found)
        return VXL_SUCCESS;
    auto made = std::make_shared<VxlTypeDef>();
    made->schema = owner;
    made->name = name;
    made->database = database;
    // Types name only types made before them, so the nesting ends; the
    // depth bounds what a damaged catalog could hold.
    constexpr int MAX_DEPTH = 64;
    VxlTypeFinder finder = [&](const std::string &schema, const std::string &nested,
                               std::shared_ptr<const VxlTypeDef> &out) {
        // The outer type is read at depth 0 and what it names at 1, so a chain may reach depth 64,
        // which is 65 definitions; a type at that depth that names another one fails. An empty
        // schema is not replaced by the owner here, unlike in the finder of vxlTypeCatalog_runDdl.
        if (depth >= MAX_DEPTH || loadOn(error, catalog, database, schema, nested, out, depth + 1) !=
                                      VXL_SUCCESS)
            return VXL_ERROR;
        // A missing nested type is an error, though a missing outer one is not, since the outer
        // definition can't be built without it. DROP TYPE with FORCE can leave a type in this
        // state.
        if (!out)
            return vxlError_set(error, VXL_ERR_STORED_OBJECT, (owner + "." + name).c_str(),
                                ("the type " + schema + "." + nested + " it names is gone").c_str());
        return VXL_SUCCESS;
    };
    if (vxlTypeDef_parse(error, source, finder, *made, nullptr) != VXL_SUCCESS)
        return VXL_ERROR;
    // Handed over after the parse has succeeded, so a failed load leaves def empty and not half
    // built.
    def = std::move(made);
    return VXL_SUCCESS;
}

// The tables whose columns are of the type, the types that name it and
// the queues whose payload it is.
int dependents(VxlCall &call, VxlWork &catalog, const std::string &fullName,
               std::string &firstDependent)
{
    // Finding a dependent still returns VXL_SUCCESS; the caller learns of it from firstDependent,
    // which must be empty on entry because it is tested below. The search ends at the first user
    // found: types, then tables, then queues.
    std::string schema = fullName.substr(0, fullName.find('.'));
    std::string name = fullName.substr(fullName.find('.') + 1);
    {
        VxlStatement users(call, catalog,
                           "SELECT owner || '.' || name FROM main.vxl_type WHERE instr(uses, ?1) > 0");
        users.bind(1, " " + fullName + " ");
        if (users.row()) {
            firstDependent = users.text(0);
            return VXL_SUCCESS;
        }
        if (users.status() != VXL_SUCCESS)
            return VXL_ERROR;
    }
    VxlStatement tables(call, catalog,
                        "SELECT name FROM main.sqlite_master WHERE type = 'table' AND instr(sql, ?1) > 0");
    // The blank ends the marker. The hex of A.B, 412E42, also begins the hex of A.BC, so without
    // it a table using A.BC would hold back A.B. It matches the blank that
    // vxlTypeCatalog_columnTypes writes before VXLBLOB.
    tables.bind(1, vxlTypeCatalog_columnMarker(schema, name) + " ");
    if (tables.row())
        firstDependent = tables.text(0);
    if (tables.status() != VXL_SUCCESS || !firstDependent.empty())
        return tables.status();
    return vxlQueuePayload_typeUser(call, catalog, fullName, firstDependent);
}

// Whether the catalog has the table of types yet.
int hasTable(VxlCall &call, VxlWork &catalog, bool &table)
{
    // Callers ask this before querying vxl_type with statements that report to the call, where an
    // absent table would count as an error and not as having no types.
    VxlStatement find(call, catalog, "SELECT 1 FROM main.sqlite_master WHERE name = 'vxl_type'");
    table = find.row();
    return find.status();
}

// Expects the error to be set already and adds the position, both to the caller's offset and to
// the error record if the call has one. The result is VXL_ERROR, so callers can return it
// directly.
int fail(VxlCall &call, uint16_t *parseOffset, size_t at)
{
    *parseOffset = static_cast<uint16_t>(at);
    if (auto *error = vxlHandle_as<VXLError>(call.error()))
        error->errors.offset = *parseOffset;
    return VXL_ERROR;
}

} // namespace

bool vxlTypeCatalog_isDdl(const std::string &sql)
{
    TypeDdl ddl;
    return readDdl(sql, ddl);
}

// Needs text that vxlTypeCatalog_isDdl accepts, as the result of readDdl is not looked at again.
// The steps run from what changes nothing to what does: resolve the name, parse the declaration,
// commit pending work, change the catalog. Last, the reasons noted during the change are turned
// into errors.
int vxlTypeCatalog_runDdl(VxlCall &call, const std::string &sql, uint16_t *parseOffset)
{
    TypeDdl ddl;
    readDdl(sql, ddl);
    VxlSessionCore &session = call.session();
    VxlDatabase &database = session.database();
    VxlNameScope scope;
    if (vxlNames_sessionScope(call, scope) != VXL_SUCCESS)
        return VXL_ERROR;
    VxlResolvedName resolved;
    if (vxlNames_resolve(call.error(), scope, ddl.schema, ddl.name,
                         ddl.create ? VxlNameUse::create : VxlNameUse::drop, resolved) != VXL_SUCCESS) {
        // A type out of reach is as missing as one that is not there.
        const VXLError *record = vxlHandle_as<VXLError>(call.error());
        // Replaces the resolver's error 942 by the one for types; its other errors are passed on
        // as they are.
        if (record && record->errors.code == 942)
            vxlError_set(call.error(), VXL_ERR_NO_SUCH_TYPE, (ddl.schema + "." + ddl.name).c_str());
        return fail(call, parseOffset, ddl.nameAt);
    }
    VxlTypeDef def;
    // Owner and name are set before the parse because the finder below reads them while it runs.
    def.schema = resolved.schema;
    def.name = resolved.name;
    def.database = &database;
    if (ddl.create) {
        // The types it names are found for the session (EXECUTE on another
        // schema's), unqualified ones in the type's own schema.
        VxlTypeFinder finder = [&](const std::string &schema, const std::string &name,
                                   std::shared_ptr<const VxlTypeDef> &out) {
            const std::string &owner = schema.empty() ? def.schema : schema;
            // A type naming itself is refused before the lookup. With CREATE OR REPLACE the lookup
            // would find the old definition, and the new row would then name itself, so that
            // loading it would recurse up to the depth limit.
            if (owner == def.schema && name == def.name)
                return vxlError_set(call.error(), VXL_ERR_TYPE_ATTR_TYPE,
                                    (owner + "." + name).c_str());
            return vxlTypeCatalog_find(call, owner, name, out);
        };
        size_t at = 0;
        std::string declaration = sql.substr(ddl.declarationAt);
        // The parser counts from the start of the declaration, so its start in the statement is
        // added back. In CREATE TYPE T AS OBJECT the declaration starts at byte 17, and an error
        // at 8 within it is reported at 25.
        if (vxlTypeDef_parse(call.error(), declaration, finder, def, &at) != VXL_SUCCESS)
            return fail(call, parseOffset, ddl.declarationAt + at);
    }
    // A type's statement is DDL: it commits what the session had pending.
    VxlWork &work = session.activeWork();
    // Comes after the parse, so a statement with a bad name or declaration leaves the session's
    // transaction pending. A failure from here on, such as a type in use, comes too late to keep
    // that work uncommitted.
    if (vxlWork_inTransaction(work) && vxlWork_commit(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    std::string fullName = def.fullName();
    // Set inside the callback and read after it: the callback returns plain VXL_ERROR for these
    // cases, and the flags say which error to raise.
    bool missing = false, exists = false;
    std::string dependent;
    int status = vxlCatalog_change(call, database, [&](VxlWork &catalog) {
        // Runs for DROP as well, so that the lookup below has a table to read and a first DROP
        // ends as a missing type.
        if (vxlEngine_run(call, catalog, TABLE) != VXL_SUCCESS)
            return VXL_ERROR;
        {
            VxlStatement find(call, catalog,
                              "SELECT 1 FROM main.vxl_type WHERE owner = ?1 AND name = ?2");
            find.bind(1, def.schema).bind(2, def.name);
            exists = find.row();
            if (find.status() != VXL_SUCCESS)
                return VXL_ERROR;
        }
        if ((missing = !ddl.create && !exists))
            return VXL_ERROR;
        if (ddl.create && exists && !ddl.replace)
            return VXL_ERROR;
        // A type in use keeps its definition: what is stored of it, and
        // the types built on it, were made by it.
        if (exists && (ddl.create || !ddl.force)) {
            // Skipped for DROP with FORCE alone; CREATE OR REPLACE comes through here even when
            // FORCE is written.
            if (dependents(call, catalog, fullName, dependent) != VXL_SUCCESS)
                return VXL_ERROR;
            if (!dependent.empty())
                return VXL_ERROR;
        }
        if (!ddl.create) {
            VxlStatement drop(call, catalog,
                              "DELETE FROM main.vxl_type WHERE owner = ?1 AND name = ?2");
            drop.bind(1, def.schema).bind(2, def.name);
            if (drop.run() != VXL_SUCCESS)
                return VXL_ERROR;
            return vxlGrants_forgetObject(call, catalog, def.schema, def.name);
        }
        const char *kind = def.kind == VxlTypeKind::object ? "OBJECT" : "COLLECTION";
        VxlStatement put(call, catalog,
                         "INSERT OR REPLACE INTO main.vxl_type(owner, name, kind, source, uses)"
                         " VALUES(?1, ?2, ?3, ?4, ?5)");
        // An existing row gets this far when OR REPLACE was written and nothing depends on the
        // type. The source stored is written from the parsed definition, not copied from the
        // statement, and loadOn parses it again on each load.
        put.bind(1, def.schema)
            .bind(2, def.name)
            .bind(3, std::string_view(kind))
            .bind(4, vxlTypeDef_source(def))
            .bind(5, usesText(def));
        return put.run();
    });
    // Done whatever the status, so a failed DROP also makes the grants be read afresh.
    if (!ddl.create)
        database.grants().invalidate();
    if (status == VXL_SUCCESS)
        vxlObjectConstructor_typesChanged();
    // Tested ahead of the status, which is a bare VXL_ERROR in this case and carries no message of
    // its own.
    if (missing) {
        vxlError_set(call.error(), VXL_ERR_NO_SUCH_TYPE, fullName.c_str());
        return fail(call, parseOffset, ddl.nameAt);
    }
    if (!dependent.empty())
        return vxlError_set(call.error(), VXL_ERR_TYPE_HAS_DEPENDENTS, fullName.c_str(),
                            dependent.c_str());
    if (status != VXL_SUCCESS && ddl.create && exists && !ddl.replace)
        return vxlError_set(call.error(), VXL_ERR_NAME_IN_USE, fullName.c_str());
    return status;
}

int vxlTypeCatalog_find(VxlCall &call, const std::string &schema, const std::string &name,
                        std::shared_ptr<const VxlTypeDef> &def)
{
    def.reset();
    // RAW without a schema means the built-in type even if the current schema has a type of that
    // name, which then has to be written with its schema. No right is checked for it.
    if ((schema == "SYS" || schema.empty()) && name == "RAW") {
        def = vxlTypeDef_builtinRaw();
        return VXL_SUCCESS;
    }
    VxlNameScope scope;
    if (vxlNames_sessionScope(call, scope) != VXL_SUCCESS)
        return VXL_ERROR;
    const std::string &owner = schema.empty() ? scope.schema : schema;
    std::string fullName = owner + "." + name;
    // A missing right gives the same error as a missing type, so the answer does not reveal that
    // another schema's type exists.
    if (!vxlNames_allows(*scope.grants, scope.user, owner, name, VxlNameUse::execute))
        return vxlError_set(call.error(), VXL_ERR_NO_SUCH_TYPE, fullName.c_str());
    if (vxlTypeCatalog_load(call.error(), call.session().database(), owner, name, def) !=
        VXL_SUCCESS)
        return VXL_ERROR;
    // vxlTypeCatalog_load reports an absent type as success with an empty def; for a session's
    // lookup that becomes an error.
    if (!def)
        return vxlError_set(call.error(), VXL_ERR_NO_SUCH_TYPE, fullName.c_str());
    return VXL_SUCCESS;
}

namespace {

// The parts of a written name NAME or SCHEMA.NAME; false for other text.
bool writtenName(std::string_view written, std::string &schema, std::string &name)
{
    std::vector<VxlToken> t;
    size_t badAt = 0;
    if (!vxlBlockLexer_read(written, t, &badAt))
        return false;
    // The lexer's list ends with a closing token, so NAME gives 2 tokens and SCHEMA.NAME gives 4.
    // For a plain NAME, schema is left untouched and callers pass it in empty.
    if (t.size() == 2 && t[0].kind == VxlTokenKind::word) {
        name = t[0].word;
        return true;
    }
    if (t.size() == 4 && t[0].kind == VxlTokenKind::word && t[1].is(".") &&
        t[2].kind == VxlTokenKind::word) {
        schema = t[0].word;
        name = t[2].word;
        return true;
    }
    return false;
}

} // namespace

int vxlTypeCatalog_findWritten(VxlCall &call, const std::string &written,
                               std::shared_ptr<const VxlTypeDef> &def)
{
    std::string schema, name;
    if (!writtenName(written, schema, name))
        return vxlError_set(call.error(), VXL_ERR_NO_SUCH_TYPE, written.c_str());
    return vxlTypeCatalog_find(call, schema, name, def);
}

std::function<bool(std::string_view written, std::string &engineDeclared)>
vxlTypeCatalog_columnTypes(VxlCall &call)
{
    // Holds the call by reference, so the function must not be used after the call has ended. An
    // unreadable name, a missing right and a missing type all give false, and the load is given no
    // error record to fill.
    return [&call](std::string_view written, std::string &engineDeclared) {
        std::string schema, name;
        VxlNameScope scope;
        if (!writtenName(written, schema, name) ||
            vxlNames_sessionScope(call, scope) != VXL_SUCCESS)
            return false;
        const std::string &owner = schema.empty() ? scope.schema : schema;
        std::shared_ptr<const VxlTypeDef> def;
        if (!vxlNames_allows(*scope.grants, scope.user, owner, name, VxlNameUse::execute) ||
            vxlTypeCatalog_load(nullptr, call.session().database(), owner, name, def) != VXL_SUCCESS ||
            !def)
            return false;
        // For A.B this gives VXLTYPE_412E42 VXLBLOB. The blank after the marker is part of what
        // dependents searches for, so changing this layout would hide tables from DROP TYPE.
        engineDeclared = vxlTypeCatalog_columnMarker(owner, name) + " VXLBLOB";
        return true;
    };
}

int vxlTypeCatalog_load(VXLError *error, VxlDatabase &database, const std::string &owner,
                        const std::string &name, std::shared_ptr<const VxlTypeDef> &def)
{
    // Cleared before the read starts, so def is empty even if the read fails before reaching
    // loadOn.
    def.reset();
    return vxlCatalog_read(database, [&](VxlWork &catalog) {
        return loadOn(error, catalog, &database, owner, name, def, 0);
    });
}

int vxlTypeCatalog_owned(VxlCall &call, VxlWork &catalog, const std::string &owner, bool &owns)
{
    owns = false;
    bool table = false;
    if (hasTable(call, catalog, table) != VXL_SUCCESS)
        return VXL_ERROR;
    // With no table there are no types: owns stays false and the call succeeds.
    if (!table)
        return VXL_SUCCESS;
    VxlStatement find(call, catalog, "SELECT 1 FROM main.vxl_type WHERE owner = ?1");
    owns = find.bind(1, owner).row();
    return find.status();
}

int vxlTypeCatalog_dropOwned(VxlCall &call, VxlWork &catalog, const std::string &owner)
{
    bool owns = false;
    // Also keeps the DELETE from running on a database that has no vxl_type table yet.
    if (vxlTypeCatalog_owned(call, catalog, owner, owns) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!owns)
        return VXL_SUCCESS;
    return VxlStatement(call, catalog, "DELETE FROM main.vxl_type WHERE owner = ?1")
        .bind(1, owner)
        .run();
}

// Looks at the row alone: no right is checked and the definition is not parsed, so a type whose
// nested types are gone still counts as existing.
int vxlTypeCatalog_exists(VxlCall &call, VxlWork &catalog, const std::string &owner,
                          const std::string &name, bool &found)
{
    found = false;
    bool table = false;
    if (hasTable(call, catalog, table) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!table)
        return VXL_SUCCESS;
    VxlStatement find(call, catalog, "SELECT 1 FROM main.vxl_type WHERE owner = ?1 AND name = ?2");
    found = find.bind(1, owner).bind(2, name).row();
    return find.status();
}

std::string vxlTypeCatalog_columnMarker(const std::string &schema, const std::string &name)
{
    // Hex turns a name with blanks, quotes or other bytes into one plain word that can stand in a
    // column declaration and be found by a text search.
    return "VXLTYPE_" + hex(schema + "." + name);
}

bool vxlTypeCatalog_fromMarker(const std::string &declared, std::string &schema, std::string &name)
{
    // The marker may stand anywhere in the declaration; schema and name are left unchanged when
    // the result is false.
    size_t at = declared.find("VXLTYPE_");
    if (at == std::string::npos)
        return false;
    std::string text;
    auto digit = [](char c) { return c >= 'A' ? c - 'A' + 10 : c - '0'; };
    // Starts after the 8 characters of VXLTYPE_ and takes two digits at a time until something
    // else follows, such as the blank before VXLBLOB. So 412E42 gives the bytes 41, 2E and 42,
    // which read A.B; a single digit left at the end is ignored.
    for (size_t i = at + 8; i + 1 < declared.size() && std::isxdigit(static_cast<unsigned char>(declared[i])) &&
                            std::isxdigit(static_cast<unsigned char>(declared[i + 1]));
         i += 2)
        text += static_cast<char>(digit(declared[i]) * 16 + digit(declared[i + 1]));
    size_t dot = text.rfind('.');
    if (dot == std::string::npos)
        return false;
    schema = text.substr(0, dot);
    name = text.substr(dot + 1);
    return true;
}
