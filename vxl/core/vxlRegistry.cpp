// vxlRegistry.cpp - the set of live records behind vxlHandle_check.
#include "vxlRegistry.h"

#include <new>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace {

struct Registry {
    std::shared_mutex lock;
    std::unordered_set<const void *> records;
};

// Never destroyed: handles may still be freed by exit handlers that run
// after this library's static destructors.
Registry &registry()
{
    static Registry *instance = new Registry;
    return *instance;
}

} // namespace

bool vxlRegistry_add(const void *record)
{
    Registry &r = registry();
    std::unique_lock guard(r.lock);
    try {
        r.records.insert(record);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool vxlRegistry_remove(const void *record)
{
    Registry &r = registry();
    std::unique_lock guard(r.lock);
    return r.records.erase(record) != 0;
}

bool vxlRegistry_contains(const void *record)
{
    Registry &r = registry();
    std::shared_lock guard(r.lock);
    return r.records.count(record) != 0;
}
