// zelStmtBind.cpp - binding variables to the placeholders of a statement,
// by position or by name, and the public bind functions.
#include <cstring>

#include "zelEnv.h"
#include "zelError.h"
#include "zelMemory.h"
#include "zelStmt.h"
#include "zelVar.h"
#include "zelVersion.h"
#include "zelVxl.h"

// the first client whose binds take 32-bit lengths
static const int zelStmtBind32MinClientMajor = 12;

// the database's "illegal variable name/number", which a DDL statement
// with a placeholder reports
static const int32_t zelStmtIllegalVariableCode = 1036;

// the charset form of the database character set, which binds take unless
// told otherwise
static const uint8_t zelStmtDatabaseCharsetForm = 1;

// the size a dynamic bind or define announces: values come in pieces
static const int64_t zelStmtDynamicValueSize = 2147483647;

// Gives back the references taken in zelStmt_bindVar and the copied names, then resets the array
// and both counters, so that a later bind starts again from an empty list.
void zelStmt_freeBindVars(zelStmt *stmt, zelErrorContext *error)
{
    for (uint32_t i = 0; i < stmt->numBindVars; i++) {
        zelStmtBindVar *entry = &stmt->bindVars[i];
        if (entry->var)
            zelHandle_setRefCount(entry->var, error, -1);
        zelMemory_free(entry->name);
    }
    zelMemory_free(stmt->bindVars);
    stmt->bindVars = nullptr;
    stmt->numBindVars = 0;
    stmt->allocatedBindVars = 0;
}

// The entry of the placeholder, or a new empty one at the end.
static int zelStmt_findBindEntry(zelStmt *stmt, uint32_t pos,
        const char *name, uint32_t nameLength, zelStmtBindVar **entry,
        zelErrorContext *error)
{
    // The key is position and name together: position 2 is kept as (2, no name) and the name "ID"
    // as (0, "ID"). One placeholder bound both ways therefore has two entries. Names are compared
    // byte by byte, so "id" and "ID" differ too.
    for (uint32_t i = 0; i < stmt->numBindVars; i++) {
        zelStmtBindVar *candidate = &stmt->bindVars[i];
        if (candidate->pos == pos && candidate->nameLength == nameLength &&
                (nameLength == 0 ||
                        memcmp(candidate->name, name, nameLength) == 0)) {
            *entry = candidate;
            return 0;
        }
    }
    if (stmt->numBindVars == stmt->allocatedBindVars) {
        // The array grows by a fixed step. Growing moves it, so an entry pointer obtained earlier
        // is no longer valid after another placeholder has been added.
        uint32_t allocated = stmt->allocatedBindVars +
                ZEL_STMT_BIND_VARS_INCREMENT;
        void *memory;
        // The memory has to come zeroed: zelStmt_bindVar tests entry->var of a new entry before
        // anything was stored in it, and a positional entry never gets a name.
        if (zelMemory_alloc(allocated * sizeof(zelStmtBindVar), true,
                "allocate bind vars", &memory, error) < 0)
            return -1;
        // On the first growth there is no old array, and memcpy must not be given a null source
        // even for zero bytes.
        if (stmt->numBindVars > 0)
            memcpy(memory, stmt->bindVars,
                    stmt->numBindVars * sizeof(zelStmtBindVar));
        // Only the old array goes. The references and name copies it held now belong to the new
        // one, so releasing them here would leave the new entries dangling.
        zelMemory_free(stmt->bindVars);
        stmt->bindVars = static_cast<zelStmtBindVar *>(memory);
        stmt->allocatedBindVars = allocated;
    }
    // The slot is not counted until its name is in place, so a failed name allocation leaves the
    // list as it was.
    zelStmtBindVar *added = &stmt->bindVars[stmt->numBindVars];
    if (nameLength > 0) {
        void *copy;
        if (zelMemory_alloc(nameLength, false, "allocate name", &copy,
                error) < 0)
            return -1;
        // The name is copied because zelStmt_bindAllAgain needs it long after the caller's bind
        // has returned. The copy has no terminating zero and is only usable with its length.
        memcpy(copy, name, nameLength);
        added->name = static_cast<char *>(copy);
    }
    added->pos = pos;
    added->nameLength = nameLength;
    stmt->numBindVars++;
    *entry = added;
    return 0;
}

//-----------------------------------------------------------------------------
// zelStmt_bindToLibrary()
//   Variables of types without a fixed size pass their element lengths;
// clients before 12 take 16-bit ones. A DDL statement cannot have
// placeholders: the database's complaint about one is said plainly.
//-----------------------------------------------------------------------------
static int zelStmt_bindToLibrary(zelStmt *stmt, zelVar *var, uint32_t pos,
        const char *name, uint32_t nameLength, zelErrorContext *error)
{
    // values of a dynamic bind pass through the variable's callbacks
    bool dynamic = stmt->isReturning || var->isDynamic;
    // This is a shallow copy, sharing its arrays with the variable. Emptying it for a dynamic bind
    // hands the library null pointers while the variable's own buffer stays intact.
    zelVarBuffer staticBuffer = var->buffer;
    if (dynamic)
        staticBuffer = {};
    zelVarBuffer *buffer = &staticBuffer;
    // The size follows var->isDynamic alone, not the dynamic flag: a fixed-length variable in a
    // returning statement goes through the callbacks but still announces its real size.
    int64_t valueSize = var->isDynamic ? zelStmtDynamicValueSize :
            var->sizeInBytes;
    uint32_t mode = dynamic ? VXL_DATA_AT_EXEC : VXL_BIND_DEFAULT;
    bool fixedSize = var->type->sizeInBytes != 0;
    // Zero tells the library that the bind is not an array.
    uint32_t maxArrayLength = var->isArray ? buffer->maxArraySize : 0;
    // the library reads and writes the count after this call: it is the
    // variable's own, never the copy above
    uint32_t *actualArraySize = var->isArray ? &var->buffer.actualArraySize :
            nullptr;
    // Client 11 takes the 16-bit calls, 12 and later the 32-bit ones. The choice also decides
    // which length array of the buffer is passed, and the two have to match.
    bool use32 = stmt->header.env->versionInfo->major >=
            zelStmtBind32MinClientMajor;
    const char *action = pos ? "bind by position" : "bind by name";
    VXLBind *bind = nullptr;
    int status;

    // A position other than 0 wins over a name. All four branches pass the same values and differ
    // only in the key and the width of the lengths; a change to one usually belongs in the others.
    if (pos && use32)
        status = zelVxl_callOnConn(zelVxlSymbols.VXLBindByPos2, action,
                stmt->conn, error, [&](auto fn, VXLError *errorHandle) {
                    // A type with a fixed size needs no length for each element, so it passes null
                    // in place of the array.
                    return fn(stmt->handle, &bind, errorHandle, pos,
                            buffer->data, valueSize,
                            var->type->vxlTypeCode, buffer->indicator,
                            fixedSize ? nullptr : buffer->actualLength32,
                            buffer->returnCode, maxArrayLength,
                            actualArraySize, mode);
                });
    else if (pos)
        status = zelVxl_callOnConn(zelVxlSymbols.VXLBindByPos, action,
                stmt->conn, error, [&](auto fn, VXLError *errorHandle) {
                    // The older calls take a 32-bit value size. The size announced for dynamic
                    // values, 2147483647, is the largest that survives this cast.
                    return fn(stmt->handle, &bind, errorHandle, pos,
                            buffer->data, (int32_t) valueSize,
                            var->type->vxlTypeCode, buffer->indicator,
                            fixedSize ? nullptr : buffer->actualLength16,
                            buffer->returnCode, maxArrayLength,
                            actualArraySize, mode);
                });
    else if (use32)
        status = zelVxl_callOnConn(zelVxlSymbols.VXLBindByName2, action,
                stmt->conn, error, [&](auto fn, VXLError *errorHandle) {
                    return fn(stmt->handle, &bind, errorHandle, name,
                            (int32_t) nameLength, buffer->data,
                            valueSize, var->type->vxlTypeCode,
                            buffer->indicator,
                            fixedSize ? nullptr : buffer->actualLength32,
                            buffer->returnCode, maxArrayLength,
                            actualArraySize, mode);
                });
    else
        status = zelVxl_callOnConn(zelVxlSymbols.VXLBindByName, action,
                stmt->conn, error, [&](auto fn, VXLError *errorHandle) {
                    return fn(stmt->handle, &bind, errorHandle, name,
                            (int32_t) nameLength, buffer->data,
                            (int32_t) valueSize,
                            var->type->vxlTypeCode, buffer->indicator,
                            fixedSize ? nullptr : buffer->actualLength16,
                            buffer->returnCode, maxArrayLength,
                            actualArraySize, mode);
                });
    // The code is read from the error buffer the failed call has just filled, so no other library
    // call may come between them.
    if (status < 0) {
        if (zelStmt_isDDL(stmt) &&
                error->buffer->code == zelStmtIllegalVariableCode)
            return zelError_set(error, action, ZEL_ERR_BINDS_IN_DDL);
        return -1;
    }

    // From here on the settings go to the bind handle, which exists only once one of the calls
    // above has succeeded.
    if (var->type->charsetForm != zelStmtDatabaseCharsetForm &&
            zelVxl_attrSet(bind, VXL_HTYPE_BIND, &var->type->charsetForm, 0,
                    VXL_ATTR_CHARSET_FORM, "set charset form", error) < 0)
        return -1;
    // Dynamic variables are left out, as their sizeInBytes is not the size that was announced for
    // them.
    if (!fixedSize && !var->isDynamic && zelVxl_attrSet(bind,
            VXL_HTYPE_BIND, &var->sizeInBytes, 0, VXL_ATTR_MAXDATA_SIZE,
            "set max data size", error) < 0)
        return -1;
    if (var->objectType && zelVar_bindObject(var, stmt->conn, bind,
            error) < 0)
        return -1;
    if (dynamic)
        return zelVxl_callOnConn(zelVxlSymbols.VXLBindDynamic,
                "bind dynamic", stmt->conn, error,
                [&](auto fn, VXLError *errorHandle) {
                    // The variable itself is the context of both callbacks, so it has to outlive
                    // the bind. The reference held by the statement's entry sees to that.
                    return fn(bind, errorHandle, var, zelVar_bindInput, var,
                            zelVar_bindOutput);
                });
    return 0;
}

//-----------------------------------------------------------------------------
// zelStmt_bindVar()
//   Binding a placeholder again replaces its variable.
//-----------------------------------------------------------------------------
int zelStmt_bindVar(zelStmt *stmt, zelVar *var, uint32_t pos,
        const char *name, uint32_t nameLength, zelErrorContext *error)
{
    // Position 0 stands for a bind by name, so a call of zelStmt_bindByPos with 0 is refused here
    // as well as an empty name.
    if (pos == 0 && nameLength == 0)
        return zelError_set(error, "bind zero length name",
                ZEL_ERR_NOT_SUPPORTED);
    // The statement takes a reference to the variable further down. A variable that already holds
    // this statement would close a circle of references.
    if (zelVar_holdsStmt(var, stmt))
        return zelError_set(error, "bind to self", ZEL_ERR_NOT_SUPPORTED);

    zelStmtBindVar *entry;
    if (zelStmt_findBindEntry(stmt, pos, name, nameLength, &entry,
            error) < 0)
        return -1;
    // Binding the same variable again takes no second reference, which keeps it at one per entry.
    // For a different one, the new reference is taken before the old one is given back.
    if (entry->var != var) {
        zelHandle_setRefCount(var, error, 1);
        if (entry->var)
            zelHandle_setRefCount(entry->var, error, -1);
        entry->var = var;
    }
    // The library is called even when the variable is unchanged. If that fails, the entry stays in
    // the list with its new variable.
    return zelStmt_bindToLibrary(stmt, var, pos, name, nameLength, error);
}

// Used by zelStmt_reprepare once stmt->handle is the newly prepared statement, which knows none of
// the earlier binds. Entries and references stay as they are; only the library calls are repeated,
// up to the first failure.
int zelStmt_bindAllAgain(zelStmt *stmt, zelErrorContext *error)
{
    for (uint32_t i = 0; i < stmt->numBindVars; i++) {
        const zelStmtBindVar *entry = &stmt->bindVars[i];
        if (zelStmt_bindToLibrary(stmt, entry->var, entry->pos, entry->name,
                entry->nameLength, error) < 0)
            return -1;
    }
    return 0;
}

//-----------------------------------------------------------------------------
// public functions
//-----------------------------------------------------------------------------
int zelStmt_bindByPos(zelStmt *stmt, uint32_t pos, zelVar *var)
{
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelHandle_check(var, ZEL_HTYPE_VAR, "bind by pos", error) < 0)
            return -1;
        return zelStmt_bindVar(stmt, var, pos, nullptr, 0, error);
    });
}

int zelStmt_bindByName(zelStmt *stmt, const char *name, uint32_t nameLength,
        zelVar *var)
{
    // A length of 0 passes these checks and is turned down in zelStmt_bindVar.
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, name, ZEL_PARAMETER(name)) < 0 ||
                zelHandle_check(var, ZEL_HTYPE_VAR, "bind by name",
                        error) < 0)
            return -1;
        return zelStmt_bindVar(stmt, var, 0, name, nameLength, error);
    });
}

//-----------------------------------------------------------------------------
// zelStmt_getBindNames()
//   The library hands the placeholders out 8 at a time, a name used again
// flagged as a duplicate.
//-----------------------------------------------------------------------------
int zelStmt_getBindNames(zelStmt *stmt, uint32_t *numBindNames,
        const char **bindNames, uint32_t *bindNameLengths)
{
    static const uint32_t batchSize = 8;
    return zelStmt_run(__func__, stmt, [&](zelErrorContext *error) {
        if (zelError_checkNotNull(error, numBindNames,
                        ZEL_PARAMETER(numBindNames)) < 0 ||
                zelError_checkNotNull(error, bindNames,
                        ZEL_PARAMETER(bindNames)) < 0 ||
                zelError_checkNotNull(error, bindNameLengths,
                        ZEL_PARAMETER(bindNameLengths)) < 0)
            return -1;
        // *numBindNames goes in as the room in the caller's arrays and comes out as the number of
        // names stored. The library's start position counts from 1.
        uint32_t capacity = *numBindNames, count = 0, start = 1;
        int32_t found = 0;
        do {
            char *names[batchSize], *indicatorNames[batchSize];
            uint8_t nameLengths[batchSize], indicatorNameLengths[batchSize];
            uint8_t duplicates[batchSize];
            VXLBind *binds[batchSize];
            // Kept outside the callback, since the callback reports no data as success and the
            // loop still has to tell the two apart.
            int result = VXL_SUCCESS;
            if (zelVxl_callOnConn(zelVxlSymbols.VXLStmtGetBindInfo,
                    "get bind info", stmt->conn, error,
                    [&](auto fn, VXLError *errorHandle) {
                        result = fn(stmt->handle, errorHandle, batchSize,
                                start, &found, names, nameLengths,
                                indicatorNames, indicatorNameLengths,
                                duplicates, binds);
                        return result == VXL_NO_DATA ? VXL_SUCCESS : result;
                    }) < 0)
                return -1;
            // A statement without placeholders ends here on the first round and succeeds with a
            // count of 0.
            if (result == VXL_NO_DATA)
                break;
            uint32_t numFound = (uint32_t) (found < 0 ? -found : found);
            if (numFound > batchSize)
                numFound = batchSize;
            for (uint32_t i = 0; i < numFound; i++) {
                // Duplicates take no room: for placeholders a, b, a the caller needs space for two
                // names.
                if (duplicates[i])
                    continue;
                // Checked only when another name is about to be stored, so an exact fit succeeds.
                // On failure the names stored so far stay in the arrays, but *numBindNames keeps
                // the caller's value.
                if (count == capacity)
                    return zelError_set(error, "check num bind names",
                            ZEL_ERR_ARRAY_SIZE_TOO_SMALL, capacity);
                // The library's own pointer is handed out, not a copy, and the caller needs the
                // length stored beside it.
                bindNames[count] = names[i];
                bindNameLengths[count] = nameLengths[i];
                count++;
            }
            start += numFound;
        } while (found < 0);
        *numBindNames = count;
        return 0;
    });
}
