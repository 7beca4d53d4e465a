// The statement part of a call record and the fetch rules it carries.
#include <stdlib.h>
#include <string.h>

#include "njsStmt.h"


//-----------------------------------------------------------------------------
// njsStmtCall_get()
//   The statement part of a call, allocated on first use; null with the
// memory error recorded in the call.
//-----------------------------------------------------------------------------
njsStmtCall *njsStmtCall_get(njsAsyncCall *call)
{
    if (!call->stmtCall) {
        // The zeroed record has null pointers and zero counts throughout, so njsStmtCall_free()
        // can take it at any stage of being filled.
        call->stmtCall = (njsStmtCall*) calloc(1, sizeof(njsStmtCall));
        if (!call->stmtCall)
            njsAsyncCall_setError(call, errInsufficientMemory);
    }
    return call->stmtCall;
}


//-----------------------------------------------------------------------------
// njsStmtCall_bindVars()
//   Worker phase: binds every variable of the call to its statement, by name
// or by position.
//-----------------------------------------------------------------------------
bool njsStmtCall_bindVars(njsAsyncCall *call)
{
    njsStmtCall *stmtCall = call->stmtCall;

    for (uint32_t i = 0; i < stmtCall->numVars; i++) {
        njsVar *var = &stmtCall->vars[i];
        // A variable with a name is bound by it and its pos is ignored; pos counts only when name
        // is null.
        int status = (var->name) ?
                zelStmt_bindByName(stmtCall->stmt, var->name,
                        var->nameLength, var->var) :
                zelStmt_bindByPos(stmtCall->stmt, var->pos, var->var);
        // The first failure ends the loop, so variables before it stay bound and later ones are
        // not tried.
        if (status < 0)
            return njsAsyncCall_setErrorDriver(call);
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsStmtCall_queueHolding()
//   Queues a call that holds its calling object (a result set or a Lob)
// until it ends, so that no second call works on the object meanwhile.
// njsStmtCall_endHold() lets go, whether the call worked or failed.
//-----------------------------------------------------------------------------
void njsStmtCall_endHold(njsAsyncCall *call)
{
    // Clearing heldBy along with the slot makes a second call do nothing, and a call that never
    // took a hold passes through unharmed.
    if (call->stmtCall && call->stmtCall->heldBy) {
        *call->stmtCall->heldBy = NULL;
        call->stmtCall->heldBy = NULL;
    }
}

// With argsOk set, call->stmtCall must already exist. The slot behind activeCall must outlive the
// call, because heldBy keeps its address.
napi_value njsStmtCall_queueHolding(njsAsyncCall *call, napi_env env,
        njsAsyncCall **activeCall, bool argsOk, const char *resourceName,
        njsAsyncWorkFunc work, njsAsyncAfterWorkFunc afterWork)
{
    napi_value promise;

    // The slot is taken before the call is queued, so the object is already marked busy when the
    // work can start.
    if (argsOk) {
        *activeCall = call;
        call->stmtCall->heldBy = activeCall;
        // A failure routine set earlier is kept, so that routine has to end the hold itself.
        // Nothing here ends it after success.
        if (!call->failureRoutine)
            call->failureRoutine = njsStmtCall_endHold;
    }
    promise = njsAsyncCall_finishArgs(call, env, argsOk, resourceName, work,
            afterWork);
    // Without a promise the slot is emptied through activeCall, without reading the call record
    // again.
    if (!promise)
        *activeCall = NULL;
    return promise;
}


//-----------------------------------------------------------------------------
// njsFetchRules_free() and njsFetchRules_copy()
//-----------------------------------------------------------------------------
void njsFetchRules_free(njsFetchRules *rules)
{
    for (uint32_t i = 0; i < rules->numFetchInfo; i++)
        free(rules->fetchInfo[i].name);
    free(rules->fetchInfo);
    free(rules->fetchAsString);
    free(rules->fetchAsBuffer);
    // With pointers and counts reset, a second free does nothing. The struct itself is left alone,
    // since it is embedded in its owner.
    rules->fetchInfo = NULL;
    rules->fetchAsString = NULL;
    rules->fetchAsBuffer = NULL;
    rules->numFetchInfo = 0;
    rules->numFetchAsString = 0;
    rules->numFetchAsBuffer = 0;
}

static bool njsFetchRules_copyTypes(const uint32_t *source, uint32_t count,
        uint32_t **target)
{
    *target = NULL;
    // An empty list succeeds with a null target; malloc(0) may return null, which would look like
    // a failure.
    if (count == 0)
        return true;
    *target = (uint32_t*) malloc(count * sizeof(uint32_t));
    if (!*target)
        return false;
    memcpy(*target, source, count * sizeof(uint32_t));
    return true;
}

bool njsFetchRules_copy(const njsFetchRules *source, njsFetchRules *target)
{
    *target = *source;
    // The struct assignment left target pointing at the source's arrays. These two are cleared
    // first so that no cleanup of target can free the source's names.
    target->fetchInfo = NULL;
    target->numFetchInfo = 0;
    if (!njsFetchRules_copyTypes(source->fetchAsString,
                    source->numFetchAsString, &target->fetchAsString) ||
            !njsFetchRules_copyTypes(source->fetchAsBuffer,
                    source->numFetchAsBuffer, &target->fetchAsBuffer)) {
        // If the first copy failed, fetchAsBuffer still points at the source's array, so it is
        // only set to null and not freed. If the second failed, fetchAsString is target's own copy
        // and is freed.
        free(target->fetchAsString);
        target->fetchAsString = NULL;
        target->fetchAsBuffer = NULL;
        target->numFetchAsString = 0;
        target->numFetchAsBuffer = 0;
        return false;
    }
    if (source->numFetchInfo > 0) {
        target->fetchInfo = (njsFetchInfo*) calloc(source->numFetchInfo,
                sizeof(njsFetchInfo));
        if (!target->fetchInfo) {
            njsFetchRules_free(target);
            return false;
        }
        // The full count can be set before the names exist because calloc left them null: if the
        // third of five allocations fails, the cleanup frees two names and three nulls.
        target->numFetchInfo = source->numFetchInfo;
        for (uint32_t i = 0; i < source->numFetchInfo; i++) {
            const njsFetchInfo *info = &source->fetchInfo[i];
            target->fetchInfo[i].type = info->type;
            target->fetchInfo[i].nameLength = info->nameLength;
            // The extra byte holds the terminator, so a name of length 3 takes 4 bytes; the source
            // name must have it too.
            target->fetchInfo[i].name = (char*) malloc(info->nameLength + 1);
            if (!target->fetchInfo[i].name) {
                njsFetchRules_free(target);
                return false;
            }
            memcpy(target->fetchInfo[i].name, info->name,
                    info->nameLength + 1);
        }
    }
    return true;
}


//-----------------------------------------------------------------------------
// njsStmtCall_free()
//   Releases the statements and variables the call still owns.
//-----------------------------------------------------------------------------
void njsStmtCall_free(njsStmtCall *stmtCall)
{
    if (!stmtCall)
        return;
    free(stmtCall->sql);
    // The pointer is not cleared after the release, because the test of stmt below must still see
    // that the call owned a statement; its query variables are then freed, not kept.
    if (stmtCall->stmt)
        zelStmt_release(stmtCall->stmt);
    njsVar_freeArray(stmtCall->vars, stmtCall->numVars);
    // the variables of a query whose first round held every row serve the
    // connection's next one
    if (stmtCall->fetchedFirstRound && !stmtCall->stmt &&
            stmtCall->queryVars)
        njsSpareVars_keep(stmtCall->conn, stmtCall->queryVars,
                stmtCall->numQueryVars);
    else
        njsVar_freeArray(stmtCall->queryVars, stmtCall->numQueryVars);
    njsFetchRules_free(&stmtCall->rules);
    free(stmtCall->lastRowid);
    for (uint32_t i = 0; i < stmtCall->numImplicitResults; i++) {
        njsImplicitResult *implicit = &stmtCall->implicitResults[i];
        if (implicit->stmt)
            zelStmt_release(implicit->stmt);
        njsVar_freeArray(implicit->queryVars, implicit->numQueryVars);
    }
    free(stmtCall->implicitResults);
    // The count alone does not prove that the array of messages exists, so the array is tested
    // before its strings are freed.
    if (stmtCall->batchErrorMessages) {
        for (uint32_t i = 0; i < stmtCall->numBatchErrors; i++)
            free(stmtCall->batchErrorMessages[i]);
        free(stmtCall->batchErrorMessages);
    }
    free(stmtCall->batchErrorInfos);
    if (stmtCall->lob)
        zelLob_release(stmtCall->lob);
    free(stmtCall->lobData);
    // The hold is not ended here: njsStmtCall_endHold() finds the slot through this record and
    // must run before it is freed.
    free(stmtCall);
}
