// vxlRegistry.cpp - the set of live records behind vxlHandle_check.
//
// One bit for every address a record can start at (records are at least
// 8-byte aligned), in a sparse tree whose nodes are made the first time an
// address under them is added and are never freed. A look-up only loads:
// the checks of many threads, also on the records they all share (the
// environment, a thread key), write no shared memory and take no lock.
// Adding and removing are single atomic bit operations. What the tree holds
// is bounded by the span of the heap that records ever occupied (a bit per
// 8 bytes of it), not by how many records came and went. Nothing is torn
// down: handles may still be freed by exit handlers that run after this
// library's static destructors.
#include "vxlRegistry.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace {

// User-space addresses have 48 significant bits on the platforms the
// library runs on; a record outside them cannot be added.
constexpr unsigned ADDRESS_BITS = 48;
constexpr unsigned ALIGN_BITS = 3;
constexpr unsigned LEAF_BITS = 12; // 4096 addresses, 512 bytes
constexpr unsigned NODE_BITS = 11; // 2048 children, 16 KiB
static_assert(ALIGN_BITS + LEAF_BITS + 3 * NODE_BITS == ADDRESS_BITS);

struct Leaf {
    std::atomic<uint64_t> words[(1u << LEAF_BITS) / 64];
};

template <typename Child>
struct Node {
    std::atomic<Child *> children[1u << NODE_BITS];

    Child *find(unsigned index) { return children[index].load(std::memory_order_acquire); }

    // The child, made when missing; none when out of memory. Of two
    // threads making one child, the first to publish it wins.
    Child *findOrMake(unsigned index)
    {
        Child *child = find(index);
        if (child)
            return child;
        Child *made = new (std::nothrow) Child();
        if (!made)
            return nullptr;
        if (children[index].compare_exchange_strong(child, made, std::memory_order_acq_rel,
                                                    std::memory_order_acquire))
            return made;
        delete made;
        return child;
    }
};

using Lower = Node<Leaf>;
using Middle = Node<Lower>;
constinit Node<Middle> root;

// The bit of a record's address; its word is none when no record can start
// there, or (unless made) when no record was ever added near it.
struct Bit {
    std::atomic<uint64_t> *word = nullptr;
    uint64_t mask = 0;

    Bit(const void *record, bool make)
    {
        auto address = reinterpret_cast<uintptr_t>(record);
        if (address & ((1u << ALIGN_BITS) - 1) || uint64_t(address) >> ADDRESS_BITS)
            return;
        uint64_t slot = uint64_t(address) >> ALIGN_BITS;
        constexpr uint64_t nodeMask = (1u << NODE_BITS) - 1;
        auto lowerIndex = unsigned((slot >> LEAF_BITS) & nodeMask);
        auto middleIndex = unsigned((slot >> (LEAF_BITS + NODE_BITS)) & nodeMask);
        auto rootIndex = unsigned(slot >> (LEAF_BITS + 2 * NODE_BITS));
        Leaf *leaf = nullptr;
        if (make) {
            Middle *middle = root.findOrMake(rootIndex);
            Lower *lower = middle ? middle->findOrMake(middleIndex) : nullptr;
            leaf = lower ? lower->findOrMake(lowerIndex) : nullptr;
        } else {
            Middle *middle = root.find(rootIndex);
            Lower *lower = middle ? middle->find(middleIndex) : nullptr;
            leaf = lower ? lower->find(lowerIndex) : nullptr;
        }
        if (!leaf)
            return;
        word = &leaf->words[(slot >> 6) & ((1u << (LEAF_BITS - 6)) - 1)];
        mask = uint64_t(1) << (slot & 63);
    }
};

} // namespace

bool vxlRegistry_add(const void *record)
{
    Bit bit(record, true);
    if (!bit.word)
        return false;
    // release: whoever finds the record also sees it built
    bit.word->fetch_or(bit.mask, std::memory_order_release);
    return true;
}

bool vxlRegistry_remove(const void *record)
{
    Bit bit(record, false);
    return bit.word && (bit.word->fetch_and(~bit.mask, std::memory_order_acq_rel) & bit.mask);
}

bool vxlRegistry_contains(const void *record)
{
    Bit bit(record, false);
    return bit.word && (bit.word->load(std::memory_order_acquire) & bit.mask);
}
