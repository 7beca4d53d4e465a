// vxlBranch.cpp - the table of global transactions of a database.
#include "vxlBranch.h"

// Keeps the global transactions by key, owning each one, and drops a detached one whose timeout
// has run out when a lookup meets it. Only abandon takes lock_ itself.
VxlBranch *VxlBranchTable::find(const std::string &key)
{
    auto found = branches_.find(key);
    if (found == branches_.end())
        return nullptr;
    VxlBranch *branch = found->second.get();
    // A timeout of 0 never expires; with 60, a lookup 60 seconds after detachedAt finds nothing.
    bool expired = branch->state == VxlBranch::State::detached && branch->timeoutSeconds &&
                   std::chrono::steady_clock::now() - branch->detachedAt >=
                       std::chrono::seconds(branch->timeoutSeconds);
    if (!expired)
        return branch;
    branches_.erase(found);
    return nullptr;
}

VxlBranch *VxlBranchTable::add(std::unique_ptr<VxlBranch> branch)
{
    VxlBranch *added = branch.get();
    // An entry already held under this key is destroyed.
    branches_[added->key] = std::move(branch);
    return added;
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
