// vxlNotifyQuery.cpp - registering queries, the tables they read and the
// digests of their results.
#include "vxlNotifyQuery.h"

#include "vxlCall.h"
#include "vxlDatabase.h"
#include "vxlEngine.h"
#include "vxlNames.h"
#include "vxlNotifyErrors.h"
#include "vxlNotifyHub.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"
#include "vxlSqlFunctions.h"
#include "vxlSubscription.h"
#include "vxlWork.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstring>
#include <map>
#include <memory>

namespace {

// What the authorizer collects while a query is prepared.
struct TablesRead {
    const std::string *user;
    std::map<std::string, std::string> readers; // table -> whose rights read it
};

// SQLite calls this for each access it finds while compiling; for a read, the third argument is
// the table and the last the innermost view or trigger it comes through. It returns SQLITE_OK
// throughout, so it observes the query and never restricts it.
int collect(void *context, int action, const char *third, const char *, const char *,
            const char *via)
{
    if (action != SQLITE_READ || !third || std::strncmp(third, "sqlite_", 7) == 0)
        return SQLITE_OK;
    auto *read = static_cast<TablesRead *>(context);
    std::string owner, name;
    // Read through a view: with its owner's rights; directly: the user's,
    // which win when a table is read both ways.
    if (via && vxlNames_split(via, owner, name)) {
        // The first entry stays here, while the assignment below overwrites. So a table read
        // through APP.V and also directly ends with the user in whichever order SQLite reports the
        // two, and of two views the one reported first gives the owner.
        read->readers.try_emplace(third, owner);
    } else {
        read->readers[third] = *read->user;
    }
    return SQLITE_OK;
}

// Owns the OpenSSL context. The allocation can yield null, which EVP_MD_CTX_free accepts but add
// does not check, so test the context before hashing.
struct DigestContext {
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    ~DigestContext() { EVP_MD_CTX_free(context); }
    void add(const void *data, size_t size) { EVP_DigestUpdate(context, data, size); }
};

} // namespace

int vxlNotifyQuery_open(VXLError *error, VxlDatabase &database, VxlWork &work)
{
    if (vxlWork_open(error, database, work, VxlConnectionUse::library) != VXL_SUCCESS)
        return VXL_ERROR;
    // SQLite resolves functions when it compiles a statement, so they must be on the connection
    // before any session text is prepared there.
    return vxlSqlFunctions_register(error, work);
}

int vxlNotifyQuery_run(VXLError *error, VxlWork &work, const std::string &sql,
                       const std::string &user, std::string &digest,
                       std::vector<std::pair<std::string, std::string>> *tables)
{
    TablesRead read{&user, {}};
    if (tables)
        sqlite3_set_authorizer(work.db, collect, &read);
    // The authorizer is set only around this preparation. It points at a local, so it has to be
    // cleared before any return below.
    VxlStatement query(work, nullptr, error, sql);
    if (tables)
        sqlite3_set_authorizer(work.db, nullptr, nullptr);
    if (query.status() != VXL_SUCCESS)
        return VXL_ERROR;
    DigestContext hash;
    if (!hash.context || EVP_DigestInit_ex(hash.context, EVP_sha256(), nullptr) != 1)
        return vxlError_set(error, VXL_ERR_OUT_OF_MEMORY);
    int columns = query.columns();
    // Rows are hashed in the order they arrive, so order counts as part of the result. No row
    // separator is needed, because the column count is the same for every row.
    while (query.row()) {
        for (int column = 0; column < columns; column++) {
            uint8_t type = static_cast<uint8_t>(query.type(column));
            // The type byte and, for text and blobs, the length keep neighbouring values apart:
            // without them ('ab', 'c') and ('a', 'bc') would hash the same bytes. A NULL adds its
            // type byte alone.
            hash.add(&type, 1);
            if (type == SQLITE_INTEGER) {
                int64_t value = query.integer(column);
                hash.add(&value, sizeof value);
            } else if (type == SQLITE_FLOAT) {
                double value = query.real(column);
                hash.add(&value, sizeof value);
            } else if (type != SQLITE_NULL) {
                size_t size = 0;
                const void *bytes = query.blob(column, size);
                uint64_t length = size;
                hash.add(&length, sizeof length);
                hash.add(bytes, size);
            }
        }
    }
    // The loop ends both after the last row and on an error; only the status tells a whole result
    // from a cut one.
    if (query.status() != VXL_SUCCESS)
        return VXL_ERROR;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(hash.context, out, &size);
    // The digest is kept as 32 raw bytes, not as hex text.
    digest.assign(reinterpret_cast<const char *>(out), size);
    if (tables)
        tables->assign(read.readers.begin(), read.readers.end());
    return VXL_SUCCESS;
}

int vxlNotifyQuery_register(VxlCall &call, VXLSubscription *subscription, VxlStatement &engine)
{
    VXLError *error = call.error();
    auto *handle = vxlHandle_as<VXLSubscription>(subscription);
    if (!handle)
        return VXL_INVALID_HANDLE;
    VxlRegistrationRef registration = vxlSubscription_registration(*handle);
    if (!registration)
        return vxlError_set(error, VXL_ERR_SUBSCR_NOT_REGISTERED);
    if (registration->database.get() != &call.session().database())
        return vxlError_set(error, VXL_ERR_SUBSCR_OTHER_DATABASE);
    if (registration->nameSpace != VXL_SUBSCR_NAMESPACE_DBCHANGE)
        return vxlError_set(error, VXL_ERR_SUBSCR_NAMESPACE);
    // The second run binds nothing, so the values must already stand in the text.
    std::string sql = engine.expandedSql();
    // The committed state, as the delivery thread reads it later.
    VxlWork work;
    std::string digest;
    std::vector<std::pair<std::string, std::string>> tables;
    if (vxlNotifyQuery_open(error, *registration->database, work) != VXL_SUCCESS ||
        vxlNotifyQuery_run(error, work, sql, registration->user, digest, &tables) != VXL_SUCCESS)
        return VXL_ERROR;
    if (registration->cqQos & VXL_SUBSCR_CQ_QOS_QUERY) {
        VxlRegisteredQuery query;
        query.id = vxlNotifyHub_nextId();
        // The text can be moved only now, after the run above has used it.
        query.sql = std::move(sql);
        for (auto &[table, reader] : tables)
            query.tables.emplace(table, reader);
        query.digest = std::move(digest);
        vxlNotifyHub_addQuery(registration, std::move(query));
    } else {
        vxlNotifyHub_addTables(registration, tables);
    }
    return VXL_SUCCESS;
}
