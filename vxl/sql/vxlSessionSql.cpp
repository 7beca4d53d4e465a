// vxlSessionSql.cpp - SQL text on a session.
#include "vxlSessionSql.h"

#include "vxlBlockRoutines.h"

#include "vxlCall.h"
#include "vxlEngine.h"
#include "vxlLobChunks.h"
#include "vxlNames.h"
#include "vxlQueue.h"
#include "vxlSessionCore.h"
#include "vxlTranslate.h"
#include "vxlTypeCatalog.h"
#include "vxlUserStatement.h"
#include "vxlDirectory.h"
#include "vxlWork.h"

#include <sqlite3.h>

namespace {

// Runs one statement, collecting its rows.
int collect(VxlStatement &statement, VxlRows *rows, VXLError *error)
{
    // Clearing for each statement leaves the caller with the rows of the last one that ran, or
    // none if it gave none.
    if (rows)
        rows->clear();
    // Without rows the statement is still stepped to its end, so its changes take place.
    while (statement.row()) {
        if (!rows)
            continue;
        std::vector<std::string> row;
        for (int i = 0; i < statement.columns(); i++) {
            size_t size = 0;
            const void *data = statement.type(i) == SQLITE_BLOB ? statement.blob(i, size) : nullptr;
            VxlLobHeader header;
            // Only a blob that parses as a LOB header is resolved; other blobs are read as text
            // below.
            if (data && vxlLobChunks_parse(data, size, header)) { // a LOB value kept in chunks, whole
                row.emplace_back(static_cast<const char *>(data), size);
                if (vxlLobChunks_resolve(error, statement.work(), row.back()) != VXL_SUCCESS)
                    return VXL_ERROR;
                continue;
            }
            const char *text = statement.text(i);
            row.emplace_back(text ? text : "");
        }
        rows->push_back(std::move(row));
    }
    // row() returns false both at the end and on failure; the status tells which.
    return statement.status();
}

} // namespace

int vxlSql_execute(VXLSvcCtx *svc, VXLError *error, const std::string &sql, VxlRows *rows)
{
    VxlCall call(VxlFunction::stmtExecute, error);
    // The session can be used only after enter succeeds, so the catch-up has to come second.
    if (call.enter(svc) != VXL_SUCCESS ||
        vxlBlockRoutines_catchUp(error, call.session().activeWork()) != VXL_SUCCESS)
        return VXL_ERROR;
    // The handlers down to the type catalog receive the whole text and leave rows untouched.
    if (vxlUserStatement_is(sql))
        return vxlUserStatement_run(call, sql);
    if (vxlDirectory_isStatement(sql))
        return vxlDirectory_run(call, sql);
    if (vxlQueue_isStatement(sql))
        return vxlQueue_runStatement(call, sql);
    if (vxlTypeCatalog_isDdl(sql)) {
        uint16_t offset = 0;
        return vxlTypeCatalog_runDdl(call, sql, &offset);
    }
    // The names of objects are resolved for the session first; failures
    // point into the text as written.
    VxlNameScope scope;
    std::string engineSql;
    std::vector<VxlTranslation::Span> spans;
    if (vxlNames_sessionScope(call, scope) != VXL_SUCCESS ||
        vxlTranslate_names(call.error(), scope, sql, engineSql, spans) != VXL_SUCCESS)
        return VXL_ERROR;
    VxlWork &work = call.session().activeWork();
    // Each statement is prepared after the one before it has run, so an INSERT can use a table
    // created earlier in the same text.
    for (size_t at = 0; at < engineSql.size();) {
        VxlStatement statement(call, work, engineSql, at);
        // An empty statement is skipped. If collect fails while the statement's status is good,
        // the error came from a LOB and has no text offset to map.
        if (statement.status() == VXL_SUCCESS && !statement.empty() &&
            collect(statement, rows, call.error()) != VXL_SUCCESS &&
            statement.status() == VXL_SUCCESS)
            return VXL_ERROR; // the chunks of a LOB value could not be read
        // Covers failures of preparing and of running. The offset counts in the translated text
        // and is mapped back to the caller's. Later statements are not run, and nothing here
        // undoes earlier ones.
        if (statement.status() != VXL_SUCCESS) {
            if (VXLError *self = vxlHandle_as<VXLError>(call.error()))
                self->errors.offset =
                    static_cast<uint32_t>(vxlTranslate_mapOffset(spans, self->errors.offset));
            return VXL_ERROR;
        }
        at = statement.end();
    }
    return VXL_SUCCESS;
}
