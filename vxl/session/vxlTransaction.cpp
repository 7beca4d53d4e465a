// vxlTransaction.cpp - transaction handles and the transaction calls: the
// session's own transaction, and global transactions named by the
// identifier of the service context's transaction handle.
#include "vxlBranch.h"
#include "vxlCall.h"
#include "vxlDatabase.h"
#include "vxlDbErrors.h"
#include "vxlSessionCore.h"
#include "vxlSessionHandles.h"

#include <cstdio>
#include <cstring>
#include <set>

namespace {

constexpr int32_t MAX_XID_PART = 64;
constexpr uint32_t START_FLAGS = VXL_TRANS_NEW | VXL_TRANS_JOIN | VXL_TRANS_RESUME |
                                 VXL_TRANS_PROMOTE;

bool validXid(const VXLXid &xid)
{
    return xid.gtridLength >= 0 && xid.gtridLength <= MAX_XID_PART && xid.bqualLength >= 0 &&
           xid.bqualLength <= MAX_XID_PART;
}

int transAttrGet(const VxlHandle *handle, uint32_t attribute, void *value,
                 uint32_t *valueLength, VXLError *error)
{
    const auto *trans = static_cast<const VXLTrans *>(handle);
    if (attribute != VXL_ATTR_XID)
        return vxlAttr_invalid(handle, attribute, error);
    return vxlAttr_getScalar<VXLXid>(trans->xid, value, valueLength);
}

int transAttrSet(VxlHandle *handle, uint32_t attribute, const void *value, uint32_t valueLength,
                 VXLError *error)
{
    auto *trans = static_cast<VXLTrans *>(handle);
    if (attribute != VXL_ATTR_XID)
        return vxlAttr_invalid(handle, attribute, error);
    VXLXid xid;
    if (vxlAttr_setScalar(handle, attribute, xid, value, valueLength, error) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!validXid(xid))
        return vxlError_set(error, VXL_ERR_INVALID_XID, "each part holds 0 to 64 bytes");
    trans->xid = xid;
    trans->hasXid = true;
    return VXL_SUCCESS;
}

const VxlKind transKind = vxlKindOf<VXLTrans>(false, "transaction", transAttrGet, transAttrSet);
const VxlKindRegistration registration(transKind);

// A global transaction's identity: the key compares the exact bytes, the
// label shows them.
struct Identity {
    std::string key;
    std::string label;
};

void appendHex(std::string &text, const char *bytes, int32_t length)
{
    for (int32_t i = 0; i < length; i++) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
        text += hex;
    }
}

// The identity named by the context's transaction handle, if it has one.
bool identityOf(const VXLSvcCtx *svc, Identity &identity)
{
    const VXLTrans *trans = vxlHandle_as<VXLTrans>(svc->trans);
    if (!trans || !trans->hasXid)
        return false;
    const VXLXid &xid = trans->xid;
    identity.key.assign(reinterpret_cast<const char *>(&xid.formatId), sizeof xid.formatId);
    identity.key += static_cast<char>(xid.gtridLength);
    identity.key.append(xid.data, xid.gtridLength);
    identity.key += static_cast<char>(xid.bqualLength);
    identity.key.append(xid.data + xid.gtridLength, xid.bqualLength);
    identity.label = std::to_string(xid.formatId) + ".";
    appendHex(identity.label, xid.data, xid.gtridLength);
    identity.label += ".";
    appendHex(identity.label, xid.data + xid.gtridLength, xid.bqualLength);
    return true;
}

// The identifier a key holds; false for a key that holds none.
bool xidOf(const std::string &key, VXLXid &xid)
{
    xid = VXLXid{};
    if (key.size() < sizeof xid.formatId + 2)
        return false;
    std::memcpy(&xid.formatId, key.data(), sizeof xid.formatId);
    size_t at = sizeof xid.formatId;
    xid.gtridLength = static_cast<unsigned char>(key[at++]);
    if (xid.gtridLength > MAX_XID_PART || key.size() < at + xid.gtridLength + 1)
        return false;
    std::memcpy(xid.data, key.data() + at, xid.gtridLength);
    at += xid.gtridLength;
    xid.bqualLength = static_cast<unsigned char>(key[at++]);
    if (xid.bqualLength > MAX_XID_PART || key.size() != at + xid.bqualLength)
        return false;
    std::memcpy(xid.data + xid.gtridLength, key.data() + at, xid.bqualLength);
    return true;
}

VxlBranchTable &branches(VxlCall &call)
{
    return call.session().database().branches();
}

// The global transaction of an identity (under the table's lock): in the
// table, or else one a process that ended prepared on a file database,
// taken up from its record. None when there is neither.
int lookup(VxlCall &call, const Identity &identity, VxlBranch *&branch)
{
    VxlBranchTable &table = branches(call);
    branch = table.find(identity.key);
    VxlDatabase &database = call.session().database();
    if (branch || database.inMemory())
        return VXL_SUCCESS;
    auto recovered = std::make_unique<VxlBranch>();
    if (vxlPreparedRecord_take(call.error(), database.location(), identity.key, identity.label,
                               recovered->recordContents, recovered->record) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!recovered->record)
        return VXL_SUCCESS;
    recovered->key = identity.key;
    recovered->label = identity.label;
    recovered->state = VxlBranch::State::prepared;
    branch = table.add(std::move(recovered));
    return VXL_SUCCESS;
}

// The global transaction a completion call works on: the one the context
// names, or else the one attached to the session. With none found, the
// call works on the session's own transaction.
int target(VxlCall &call, const Identity *identity, VxlBranch *&branch)
{
    VxlBranch *attached = call.session().attachedBranch();
    branch = attached;
    if (!identity || (attached && attached->key == identity->key))
        return VXL_SUCCESS;
    return lookup(call, *identity, branch);
}

// Takes a global transaction for this call (under the table's lock): it
// must not be in another session's hands.
int claim(VxlCall &call, VxlBranch *branch)
{
    if (branch->holder && branch->holder != &call.session())
        return vxlError_set(call.error(), VXL_ERR_TRANSACTION_BUSY, branch->label.c_str());
    branch->holder = &call.session();
    if (branch->work)
        branch->work->session = &call.session();
    return VXL_SUCCESS;
}

// Gives back a global transaction this call took but leaves as it was.
void unclaim(VxlCall &call, VxlBranch *branch)
{
    if (call.session().attachedBranch() == branch)
        return;
    branch->holder = nullptr;
    if (branch->work)
        branch->work->session = nullptr;
}

// Forgets a global transaction this call took: its record goes first, then
// what is left of its work is rolled back.
void finish(VxlCall &call, VxlBranch *branch)
{
    if (branch->record)
        branch->record->remove();
    if (call.session().attachedBranch() == branch)
        call.session().detach();
    branches(call).remove(branch);
}

// Commits a transaction taken up from its record: its rows are written on
// a connection of the library's own.
int commitRecord(VxlCall &call, VxlBranch *branch)
{
    VxlWork work;
    if (vxlWork_open(call.error(), call.session().database(), work,
                     VxlConnectionUse::library) != VXL_SUCCESS)
        return VXL_ERROR;
    return vxlRowChanges_apply(call, work, branch->recordContents, branch->label);
}

// Writes down a transaction being prepared on a file database, durably,
// before the prepare returns.
int writeRecord(VxlCall &call, VxlBranch *branch)
{
    VxlDatabase &database = call.session().database();
    VxlWork committed;
    std::string contents;
    if (vxlWork_open(call.error(), database, committed, VxlConnectionUse::library) !=
            VXL_SUCCESS ||
        branch->changes->capture(call, committed, branch->label, contents) != VXL_SUCCESS ||
        vxlPreparedRecord_write(call.error(), database.location(), branch->key, branch->label,
                                contents, branch->record) != VXL_SUCCESS)
        return VXL_ERROR;
    branch->changes.reset(); // a prepared transaction changes nothing more
    return VXL_SUCCESS;
}

// Ends a global transaction by commit or rollback.
int complete(VxlCall &call, VxlBranch *branch, bool commit)
{
    VxlBranchTable &table = branches(call);
    int result = VXL_SUCCESS;
    if (commit) {
        // The commit may wait for readers; the table stays free meanwhile,
        // the transaction being held by this session.
        result = branch->work ? vxlWork_commit(call, *branch->work) : commitRecord(call, branch);
    }
    std::lock_guard guard(table.lock());
    if (result != VXL_SUCCESS) {
        unclaim(call, branch);
        return result;
    }
    finish(call, branch);
    return VXL_SUCCESS;
}

int commitOrRollback(VxlCall &call, const Identity *identity, uint32_t flags, bool commit)
{
    VXLError *error = call.error();
    bool twoPhase = flags & VXL_TRANS_TWOPHASE;
    VxlBranch *branch = nullptr;
    {
        std::lock_guard guard(branches(call).lock());
        if (target(call, identity, branch) != VXL_SUCCESS)
            return VXL_ERROR;
        if (!branch && identity && twoPhase)
            return vxlError_set(error, VXL_ERR_NO_TRANSACTION, identity->label.c_str());
        if (branch && claim(call, branch) != VXL_SUCCESS)
            return VXL_ERROR;
        if (branch && twoPhase && branch->state != VxlBranch::State::prepared) {
            unclaim(call, branch);
            return vxlError_set(error, VXL_ERR_NOT_PREPARED, branch->label.c_str());
        }
    }
    if (branch)
        return complete(call, branch, commit);
    // The session's own transaction (also after a prepare found nothing to
    // commit and completed the global one).
    VxlWork &own = call.session().ownWork();
    if (commit)
        return vxlWork_commit(call, own);
    vxlWork_rollback(own);
    return VXL_SUCCESS;
}

int startNew(VxlCall &call, const Identity &identity, uint32_t timeout, bool promote)
{
    VxlSessionCore &session = call.session();
    VxlBranchTable &table = branches(call);
    if (!promote && vxlWork_inTransaction(session.ownWork()))
        return vxlError_set(call.error(), VXL_ERR_IN_TRANSACTION);
    auto branch = std::make_unique<VxlBranch>();
    branch->key = identity.key;
    branch->label = identity.label;
    branch->timeoutSeconds = timeout;
    branch->holder = &session;
    auto fresh = std::make_unique<VxlWork>();
    if (vxlWork_open(call.error(), session.database(), *fresh) != VXL_SUCCESS)
        return VXL_ERROR;
    std::lock_guard guard(table.lock());
    VxlBranch *existing = nullptr;
    if (lookup(call, identity, existing) != VXL_SUCCESS)
        return VXL_ERROR;
    if (existing)
        return vxlError_set(call.error(), VXL_ERR_TRANSACTION_EXISTS, identity.label.c_str());
    // A promoted transaction takes the session's own work with what it
    // holds; the session goes on with the fresh one.
    branch->work = promote ? session.replaceOwnWork(std::move(fresh)) : std::move(fresh);
    // What a promoted work changed before is not known, so it cannot be
    // written down at prepare.
    if (!session.database().inMemory())
        branch->changes = std::make_unique<VxlRowChanges>(
            *branch->work, !promote || !vxlWork_changed(*branch->work));
    session.attach(table.add(std::move(branch)));
    return VXL_SUCCESS;
}

int resume(VxlCall &call, const Identity &identity)
{
    VxlBranchTable &table = branches(call);
    std::lock_guard guard(table.lock());
    VxlBranch *branch = nullptr;
    if (lookup(call, identity, branch) != VXL_SUCCESS)
        return VXL_ERROR;
    if (!branch)
        return vxlError_set(call.error(), VXL_ERR_NO_TRANSACTION, identity.label.c_str());
    if (branch->state == VxlBranch::State::prepared)
        return vxlError_set(call.error(), VXL_ERR_TRANSACTION_PREPARED, branch->label.c_str());
    if (claim(call, branch) != VXL_SUCCESS)
        return VXL_ERROR;
    branch->state = VxlBranch::State::active;
    call.session().attach(branch);
    return VXL_SUCCESS;
}

// Puts an attached transaction back into the table, detached or prepared.
void release(VxlCall &call, VxlBranch *branch, VxlBranch::State state)
{
    branch->state = state;
    branch->holder = nullptr;
    branch->detachedAt = std::chrono::steady_clock::now();
    if (call.session().attachedBranch() == branch)
        call.session().detach();
    if (branch->work)
        branch->work->session = nullptr;
}

// The frame of every transaction call: handles, flags, entering the call
// on the session, and the identifier the context names (none if none).
template <class Body>
int transactionCall(VXLSvcCtx *svc, VXLError *error, uint32_t flags, uint32_t allowed,
                    VxlFunction function, Body body)
{
    if (!vxlHandle_as<VXLSvcCtx>(svc) || !vxlHandle_as<VXLError>(error))
        return VXL_INVALID_HANDLE;
    return vxlGuard(error, [&] {
        if (flags & ~allowed)
            return vxlError_set(error, VXL_ERR_INVALID_MODE, flags);
        VxlCall call(function, error);
        if (call.enter(svc) != VXL_SUCCESS)
            return VXL_ERROR;
        Identity identity;
        bool named = identityOf(svc, identity);
        return body(call, named ? &identity : nullptr);
    });
}

} // namespace

int VXLTransCommit(VXLSvcCtx *svc, VXLError *error, uint32_t flags)
{
    return transactionCall(svc, error, flags, VXL_TRANS_TWOPHASE, VxlFunction::transCommit,
                           [&](VxlCall &call, const Identity *identity) {
                               return commitOrRollback(call, identity, flags, true);
                           });
}

int VXLTransRollback(VXLSvcCtx *svc, VXLError *error, uint32_t flags)
{
    return transactionCall(svc, error, flags, 0, VxlFunction::transRollback,
                           [&](VxlCall &call, const Identity *identity) {
                               return commitOrRollback(call, identity, flags, false);
                           });
}

int VXLTransStart(VXLSvcCtx *svc, VXLError *error, uint32_t timeout, uint32_t flags)
{
    return transactionCall(
        svc, error, flags, START_FLAGS, VxlFunction::transStart,
        [&](VxlCall &call, const Identity *identity) {
            uint32_t kind = flags & START_FLAGS;
            if (kind == 0 || (kind & (kind - 1)))
                return vxlError_set(error, VXL_ERR_INVALID_MODE, flags);
            if (!identity)
                return vxlError_set(error, VXL_ERR_NO_GLOBAL_TRANSACTION);
            if (call.session().attachedBranch())
                return vxlError_set(error, VXL_ERR_IN_TRANSACTION);
            if (kind == VXL_TRANS_NEW || kind == VXL_TRANS_PROMOTE)
                return startNew(call, *identity, timeout, kind == VXL_TRANS_PROMOTE);
            return resume(call, *identity);
        });
}

int VXLTransDetach(VXLSvcCtx *svc, VXLError *error, uint32_t flags)
{
    return transactionCall(svc, error, flags, VXL_TRANS_SUSPEND, VxlFunction::transDetach,
                           [&](VxlCall &call, const Identity *) {
                               VxlBranch *branch = call.session().attachedBranch();
                               if (!branch)
                                   return vxlError_set(error, VXL_ERR_NO_GLOBAL_TRANSACTION);
                               std::lock_guard guard(branches(call).lock());
                               release(call, branch, VxlBranch::State::detached);
                               return VXL_SUCCESS;
                           });
}

int VXLTransPrepare(VXLSvcCtx *svc, VXLError *error, uint32_t flags)
{
    return transactionCall(
        svc, error, flags, 0, VxlFunction::transPrepare,
        [&](VxlCall &call, const Identity *identity) {
            std::lock_guard guard(branches(call).lock());
            VxlBranch *branch = nullptr;
            if (target(call, identity, branch) != VXL_SUCCESS)
                return VXL_ERROR;
            if (!branch)
                return identity ? vxlError_set(error, VXL_ERR_NO_TRANSACTION,
                                               identity->label.c_str())
                                : vxlError_set(error, VXL_ERR_NO_GLOBAL_TRANSACTION);
            if (branch->state == VxlBranch::State::prepared)
                return VXL_SUCCESS;
            if (claim(call, branch) != VXL_SUCCESS)
                return VXL_ERROR;
            if (vxlWork_changed(*branch->work)) {
                if (branch->changes && writeRecord(call, branch) != VXL_SUCCESS) {
                    unclaim(call, branch);
                    return VXL_ERROR;
                }
                release(call, branch, VxlBranch::State::prepared);
                return VXL_SUCCESS;
            }
            // Nothing to commit: the transaction is complete already.
            std::string label = branch->label;
            finish(call, branch);
            vxlError_set(error, VXL_ERR_READ_ONLY_BRANCH, label.c_str());
            return VXL_SUCCESS_WITH_INFO;
        });
}

int VXLTransForget(VXLSvcCtx *svc, VXLError *error, uint32_t flags)
{
    return transactionCall(svc, error, flags, 0, VxlFunction::transForget,
                           [&](VxlCall &call, const Identity *identity) {
                               if (!identity)
                                   return vxlError_set(error, VXL_ERR_NO_GLOBAL_TRANSACTION);
                               std::lock_guard guard(branches(call).lock());
                               VxlBranch *branch = nullptr;
                               if (target(call, identity, branch) != VXL_SUCCESS)
                                   return VXL_ERROR;
                               if (!branch)
                                   return vxlError_set(error, VXL_ERR_NO_TRANSACTION,
                                                       identity->label.c_str());
                               if (claim(call, branch) != VXL_SUCCESS)
                                   return VXL_ERROR;
                               finish(call, branch);
                               return VXL_SUCCESS;
                           });
}

int VXLTransRecover(VXLSvcCtx *svc, VXLError *error, VXLXid *xids, uint32_t capacity,
                    uint32_t *count, uint32_t mode)
{
    return transactionCall(
        svc, error, mode, 0, VxlFunction::transRecover, [&](VxlCall &call, const Identity *) {
            if (!count || (capacity && !xids))
                return vxlError_set(error, VXL_ERR_NULL_ARGUMENT, count ? "xids" : "count");
            std::set<std::string> keys;
            branches(call).preparedKeys(keys);
            VxlDatabase &database = call.session().database();
            if (!database.inMemory())
                vxlPreparedRecord_keys(database.location(), keys);
            uint32_t found = 0;
            for (const std::string &key : keys) {
                VXLXid xid;
                if (!xidOf(key, xid))
                    continue;
                if (found < capacity)
                    xids[found] = xid;
                found++;
            }
            *count = found;
            return VXL_SUCCESS;
        });
}
