// vxlProvenKeys.cpp - the memory of proven passwords.
#include "vxlProvenKeys.h"

#include <openssl/rand.h>

namespace {

// Each MAC starts with a byte of its own, so that a proof can never stand
// for a record tag or the other way round.
constexpr uint8_t PROOF = 'P';
constexpr uint8_t RECORD = 'R';

void wipeEntry(VxlKey &key)
{
    vxlPassword_wipe(key.data(), key.size());
}

} // namespace

VxlProvenKeys::VxlProvenKeys()
{
    hasSecret_ = RAND_bytes(secret_.data(), static_cast<int>(secret_.size())) == 1;
}

VxlProvenKeys::~VxlProvenKeys()
{
    std::lock_guard guard(lock_);
    for (auto &[user, entry] : entries_) {
        wipeEntry(entry.proof);
        wipeEntry(entry.record);
    }
    wipeEntry(secret_);
}

VxlKey VxlProvenKeys::proof(const std::string &user, const VxlSecret &password) const
{
    if (!hasSecret_)
        return {};
    // The name's length first, so that no other name and password give the
    // same bytes.
    uint64_t nameLength = user.size();
    return vxlPassword_mac(secret_, {{&PROOF, 1},
                                     {&nameLength, sizeof nameLength},
                                     {user.data(), user.size()},
                                     {password.data(), password.length()}});
}

VxlKey VxlProvenKeys::recordTag(const VxlUserRecord &user) const
{
    uint64_t nameLength = user.name.size();
    return vxlPassword_mac(secret_, {{&RECORD, 1},
                                     {&nameLength, sizeof nameLength},
                                     {user.name.data(), user.name.size()},
                                     {&user.id, sizeof user.id},
                                     {user.salt.data(), user.salt.size()},
                                     {&user.iterations, sizeof user.iterations},
                                     {user.hash.data(), user.hash.size()}});
}

bool VxlProvenKeys::proven(const VxlUserRecord &user, const VxlKey &proof) const
{
    if (!hasSecret_)
        return false;
    VxlKey record = recordTag(user);
    std::lock_guard guard(lock_);
    auto found = entries_.find(user.name);
    if (found == entries_.end())
        return false;
    // Both compared in full, whatever the first says.
    bool sameProof = vxlPassword_sameKey(found->second.proof, proof);
    bool sameRecord = vxlPassword_sameKey(found->second.record, record);
    return sameProof && sameRecord;
}

void VxlProvenKeys::remember(const VxlUserRecord &user, const VxlKey &proof)
{
    if (!hasSecret_)
        return;
    Entry entry{proof, recordTag(user)};
    std::lock_guard guard(lock_);
    entries_[user.name] = entry;
    wipeEntry(entry.proof);
    wipeEntry(entry.record);
}

void VxlProvenKeys::forget(const std::string &user)
{
    std::lock_guard guard(lock_);
    auto found = entries_.find(user);
    if (found == entries_.end())
        return;
    wipeEntry(found->second.proof);
    wipeEntry(found->second.record);
    entries_.erase(found);
}
