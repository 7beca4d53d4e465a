// vxlLobTemporary.cpp - the temporary LOBs of each session, freed when it
// ends.
#include "vxlLobTemporary.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

struct VxlTemporaryLobs {
    std::mutex lock; // the list, and the values of its locators at the session's end
    std::unordered_set<VXLLobLocator *> live;
};

namespace {

std::mutex sessionsLock;
std::unordered_map<const void *, std::shared_ptr<VxlTemporaryLobs>> &sessions()
{
    static auto *map = new std::unordered_map<const void *, std::shared_ptr<VxlTemporaryLobs>>();
    return *map;
}

void attachTo(VXLLobLocator &lob, std::shared_ptr<VxlTemporaryLobs> lobs)
{
    vxlLobTemporary_detach(lob);
    {
        std::lock_guard<std::mutex> guard(lobs->lock);
        lobs->live.insert(&lob);
    }
    lob.temporaryOf = std::move(lobs);
}

} // namespace

void vxlLobTemporary_attach(VXLLobLocator &lob, const void *session)
{
    std::shared_ptr<VxlTemporaryLobs> lobs;
    {
        std::lock_guard<std::mutex> guard(sessionsLock);
        std::shared_ptr<VxlTemporaryLobs> &entry = sessions()[session];
        if (!entry)
            entry = std::make_shared<VxlTemporaryLobs>();
        lobs = entry;
    }
    attachTo(lob, std::move(lobs));
}

void vxlLobTemporary_attachLike(VXLLobLocator &lob, const VXLLobLocator &source)
{
    if (source.temporaryOf)
        attachTo(lob, source.temporaryOf);
}

void vxlLobTemporary_detach(VXLLobLocator &lob)
{
    if (!lob.temporaryOf)
        return;
    {
        std::lock_guard<std::mutex> guard(lob.temporaryOf->lock);
        lob.temporaryOf->live.erase(&lob);
    }
    lob.temporaryOf.reset();
}

void vxlLobTemporary_sessionEnded(const void *session)
{
    std::shared_ptr<VxlTemporaryLobs> lobs;
    {
        std::lock_guard<std::mutex> guard(sessionsLock);
        auto found = sessions().find(session);
        if (found == sessions().end())
            return;
        lobs = std::move(found->second);
        sessions().erase(found);
    }
    // A locator's own link to the list stays until the locator changes or
    // goes (it then finds itself gone from the list).
    std::lock_guard<std::mutex> guard(lobs->lock);
    for (VXLLobLocator *lob : lobs->live) {
        lob->source = VxlLobSource::none;
        lob->value = std::string();
        lob->characters = 0;
    }
    lobs->live.clear();
}
