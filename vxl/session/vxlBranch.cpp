// vxlBranch.cpp - the table of global transactions of a database.
#include "vxlBranch.h"

#include <vector>

// Keeps a database's global transactions by key and drops those left detached too long. Only a
// detached branch with a nonzero timeout has an expiry; find tests it when a key is looked up,
// expire when it sweeps the table. Destroying a branch is what rolls its work back. Callers of
// find, add and remove must hold lock(), while the other public operations on the table take it
// themselves and would deadlock under it.
std::optional<std::chrono::steady_clock::time_point> VxlBranchTable::expiry(const VxlBranch &branch)
{
    if (branch.state != VxlBranch::State::detached || branch.timeoutSeconds == 0)
        return std::nullopt;
    return branch.detachedAt + std::chrono::seconds(branch.timeoutSeconds);
}

VxlBranch *VxlBranchTable::find(const std::string &key)
{
    auto found = branches_.find(key);
    if (found == branches_.end())
        return nullptr;
    auto until = expiry(*found->second);
    if (!until || std::chrono::steady_clock::now() < *until)
        return found->second.get();
    branches_.erase(found);
    return nullptr;
}

std::optional<std::chrono::steady_clock::time_point> VxlBranchTable::expire()
{
    // Declared outside the guarded block so that the branches are destroyed, and roll back, after
    // the lock is released; other sessions need not wait for that.
    std::vector<std::unique_ptr<VxlBranch>> expired;
    std::optional<std::chrono::steady_clock::time_point> next;
    {
        std::lock_guard guard(lock_);
        auto now = std::chrono::steady_clock::now();
        for (auto entry = branches_.begin(); entry != branches_.end();) {
            auto until = expiry(*entry->second);
            if (until && now >= *until) {
                expired.push_back(std::move(entry->second));
                entry = branches_.erase(entry);
                continue;
            }
            if (until && (!next || *until < *next))
                next = until;
            ++entry;
        }
    }
    return next; // the expired ones roll back as they go
}

VxlBranch *VxlBranchTable::add(std::unique_ptr<VxlBranch> branch)
{
    VxlBranch *added = branch.get();
    // A branch already under this key would be destroyed here, and so rolled back.
    branches_[added->key] = std::move(branch);
    return added;
}

bool VxlBranchTable::empty()
{
    std::lock_guard guard(lock_);
    return branches_.empty();
}

void VxlBranchTable::preparedKeys(std::set<std::string> &keys)
{
    std::lock_guard guard(lock_);
    for (const auto &[key, branch] : branches_)
        if (branch->state == VxlBranch::State::prepared)
            keys.insert(key);
}

void VxlBranchTable::remove(VxlBranch *branch)
{
    branches_.erase(branch->key); // its work rolls back as it goes
}

void VxlBranchTable::abandon(VxlBranch *branch)
{
    std::lock_guard guard(lock_);
    remove(branch);
}
