// vxlKivoStore.cpp - where collections are kept: the rows of
// main."VXL$KIVO" (schema, collection name, metadata, mapped, next key),
// and the savepoint every change of the store runs in.
#include "vxlKivo.h"

#include "vxlCall.h"
#include "vxlEngine.h"
#include "vxlKivoErrors.h"
#include "vxlKivoStore.h"
#include "vxlCatalog.h"
#include "vxlNames.h"
#include "vxlSessionCore.h"
#include "vxlWork.h"

namespace {

// Made by the first collection of a database, so that older databases
// need no upgrade.
constexpr const char *MAKE_TABLE =
    "CREATE TABLE IF NOT EXISTS main.\"VXL$KIVO\"(SCHEMA_NAME TEXT NOT NULL, NAME TEXT NOT NULL,"
    " METADATA TEXT NOT NULL, MAPPED INTEGER NOT NULL, NEXT_KEY INTEGER NOT NULL,"
    " PRIMARY KEY (SCHEMA_NAME, NAME)) WITHOUT ROWID";

} // namespace

// Asks the engine's own list of tables, since a SELECT on a table that does not exist would be an
// error and not an empty result.
bool vxlKivoStore_exists(VxlCall &call, VxlWork &work)
{
    VxlStatement probe(call, work,
                       "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'VXL$KIVO'");
    return probe.row();
}

// Meant for a caller about to write. Readers ask vxlKivoStore_exists instead, so looking for a
// collection does not create the table.
int vxlKivoStore_ensure(VxlCall &call, VxlWork &work)
{
    if (vxlKivoStore_exists(call, work))
        return VXL_SUCCESS;
    return vxlEngine_run(call, work, MAKE_TABLE);
}

// A database without the table simply has no collections: the result is success with found at
// false.
int vxlKivoStore_row(VxlCall &call, VxlWork &work, const std::string &schema,
                     const std::string &name, VxlKivoStored &out, bool &found)
{
    found = false;
    if (!vxlKivoStore_exists(call, work))
        return VXL_SUCCESS;
    VxlStatement row(call, work,
                     "SELECT METADATA, MAPPED FROM main.\"VXL$KIVO\" WHERE SCHEMA_NAME = ?1 AND NAME = ?2");
    row.bind(1, schema).bind(2, name);
    // The primary key allows one row at most, so a single step is enough. status() afterwards
    // tells an absent row from a failed read.
    if (row.row()) {
        found = true;
        out.metadataText = row.textView(0);
        out.mapped = row.integer(1) != 0;
    }
    return row.status();
}

// Parses the stored text again on each call, with the schema and name as its defaults. For a
// collection that is not there, out is left untouched.
int vxlKivoStore_load(VxlCall &call, VxlWork &work, const std::string &schema,
                      const std::string &name, VxlKivoMetadata &out, bool &found)
{
    VxlKivoStored stored;
    if (vxlKivoStore_row(call, work, schema, name, stored, found) != VXL_SUCCESS || !found)
        return found ? VXL_ERROR : VXL_SUCCESS;
    return vxlKivoMetadata_parse(call.error(), stored.metadataText.data(),
                                 static_cast<uint32_t>(stored.metadataText.size()), schema, name, out);
}

// Takes a number and moves the counter on in one statement, so no other use can come between the
// two. RETURNING sees the new value, hence the minus 1: with 7 stored, key becomes 7 and the row
// holds 8.
int vxlKivoStore_nextKey(VxlCall &call, VxlWork &work, const VXLKivoColl &coll, int64_t &key)
{
    VxlStatement next(call, work,
                      "UPDATE main.\"VXL$KIVO\" SET NEXT_KEY = NEXT_KEY + 1"
                      " WHERE SCHEMA_NAME = ?1 AND NAME = ?2 RETURNING NEXT_KEY - 1");
    next.bind(1, coll.schema).bind(2, coll.name);
    if (next.row())
        key = next.integer(0);
    else if (next.status() == VXL_SUCCESS)
        return vxlError_set(call.error(), VXL_ERR_KIVO_NO_COLLECTION, coll.name.c_str());
    // Steps on to the end so that the UPDATE is completed, and status() then speaks for the whole
    // statement.
    while (next.row()) {
    }
    return next.status();
}

int vxlKivoStore_scope(VxlCall &call, const std::string &written, std::string &schema,
                       std::string &name)
{
    VxlNameScope scope;
    if (vxlNames_sessionScope(call, scope) != VXL_SUCCESS)
        return VXL_ERROR;
    // "schema.name" names another schema's collection; the name itself is
    // kept as written.
    size_t dot = written.find('.');
    // Only the first dot parts the two, so "a.b.c" leaves the name "b.c", which the check below
    // refuses for its dot.
    if (dot == std::string::npos) {
        schema = scope.schema;
        name = written;
    } else {
        schema = vxlCatalog_userName(written.substr(0, dot));
        name = written.substr(dot + 1);
    }
    if (name.empty() || name.size() > 128 || name.find('.') != std::string::npos ||
        name.find('"') != std::string::npos || schema.empty())
        return vxlError_set(call.error(), VXL_ERR_KIVO_NAME, written.c_str());
    return VXL_SUCCESS;
}

// Resolves the table for the given use and passes on just the status; the resolved name is
// dropped. The use comes as an int and must hold a VxlNameUse value.
int vxlKivoStore_reach(VxlCall &call, const std::string &schema, const std::string &table,
                       int use)
{
    VxlNameScope scope;
    VxlResolvedName resolved;
    if (vxlNames_sessionScope(call, scope) != VXL_SUCCESS)
        return VXL_ERROR;
    return vxlNames_resolve(call.error(), scope, schema, table, static_cast<VxlNameUse>(use),
                            resolved);
}

VxlKivoChange::~VxlKivoChange()
{
    // Still open means that finish() was not reached, as after an early return, so the changes are
    // undone. ROLLBACK TO leaves the savepoint in place, so RELEASE must follow to remove it.
    if (open_)
        vxlEngine_run(call_, work_, "ROLLBACK TO \"VXL$KIVO$CALL\"; RELEASE \"VXL$KIVO$CALL\"");
}

int VxlKivoChange::begin()
{
    // The write transaction comes before the savepoint: in SQLite a SAVEPOINT outside a
    // transaction starts one itself, and its RELEASE would then commit.
    if (vxlWork_beginWrite(call_, work_) != VXL_SUCCESS ||
        vxlEngine_run(call_, work_, "SAVEPOINT \"VXL$KIVO$CALL\"") != VXL_SUCCESS)
        return VXL_ERROR;
    // Set only once the savepoint exists, so neither finish() nor the destructor releases one that
    // was not made.
    open_ = true;
    return VXL_SUCCESS;
}

int VxlKivoChange::finish(int status, uint32_t mode, bool keepOnFailure)
{
    if (!open_)
        return status;
    // Cleared before the engine runs, so the destructor does not end the savepoint a second time,
    // even when this fails.
    open_ = false;
    const char *end = status == VXL_SUCCESS || keepOnFailure
                          ? "RELEASE \"VXL$KIVO$CALL\""
                          : "ROLLBACK TO \"VXL$KIVO$CALL\"; RELEASE \"VXL$KIVO$CALL\"";
    if (vxlEngine_run(call_, work_, end) != VXL_SUCCESS)
        return VXL_ERROR;
    // Undone changes leave nothing to commit. With keepOnFailure the work done so far is kept and
    // may be committed, and the caller still receives the failed status.
    if (status != VXL_SUCCESS && !keepOnFailure)
        return status;
    return vxlKivo_commitIf(call_, work_, mode, status);
}

// Commits whatever the status says, so a caller must decide first whether a failed change may be
// kept. The status comes back unchanged unless the commit itself fails.
int vxlKivo_commitIf(VxlCall &call, VxlWork &work, uint32_t mode, int status)
{
    if (!(mode & VXL_KIVO_ATOMIC_COMMIT) || !vxlWork_inTransaction(work))
        return status;
    if (vxlWork_commit(call, work) != VXL_SUCCESS)
        return VXL_ERROR;
    return status;
}
