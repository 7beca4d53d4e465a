// zelHandleRegistry.cpp - the set of live handle records, consulted by the
// entry check before it reads a handle.
//
// The set is a bitmap over the address space: one bit for every address a
// record can start at (records are at least 8-byte aligned), kept in a
// sparse tree whose nodes are made the first time an address under them is
// registered and are never freed. A look-up only loads, so the checks of
// many threads on many handles write no shared memory and take no lock;
// registering and unregistering are single atomic bit operations. The
// memory held is bounded by the span of the heap that records ever
// occupied (a bit per 8 bytes of it) and does not grow with the number of
// handles that came and went. Nothing is destroyed at process exit: calls
// from threads still running then can use the set.
#include <atomic>
#include <cstdint>
#include <new>

#include "zelHandle.h"

namespace {

// User-space addresses have 48 significant bits on the platforms the
// driver runs on; a record outside them cannot be registered.
constexpr unsigned zelRegistryAddressBits = 48;
constexpr unsigned zelRegistryAlignBits = 3;
constexpr unsigned zelRegistryLeafBits = 12;   // 4096 addresses, 512 bytes
constexpr unsigned zelRegistryNodeBits = 11;   // 2048 children, 16 KiB
static_assert(zelRegistryAlignBits + zelRegistryLeafBits +
        3 * zelRegistryNodeBits == zelRegistryAddressBits,
        "three levels of nodes above the leaves cover an address");

struct zelRegistryLeaf {
    std::atomic<uint64_t> words[(1u << zelRegistryLeafBits) / 64];
};

template <typename Child>
struct zelRegistryNode {
    std::atomic<Child *> children[1u << zelRegistryNodeBits];
};

using zelRegistryLower = zelRegistryNode<zelRegistryLeaf>;
using zelRegistryMiddle = zelRegistryNode<zelRegistryLower>;
using zelRegistryTop = zelRegistryNode<zelRegistryMiddle>;

// constant-initialised (all children empty), so usable from any static
// initialiser and never torn down
constinit zelRegistryTop zelRegistry_top;

// The position of an address in the tree; false when no record can start
// there.
struct zelRegistryPosition {
    unsigned top, middle, lower, word;
    uint64_t mask;

    bool locate(const void *record)
    {
        uintptr_t address = reinterpret_cast<uintptr_t>(record);
        if (address & ((uintptr_t(1) << zelRegistryAlignBits) - 1) ||
                (uint64_t) address >> zelRegistryAddressBits)
            return false;
        uint64_t slot = (uint64_t) address >> zelRegistryAlignBits;
        const uint64_t nodeMask = (1u << zelRegistryNodeBits) - 1;
        unsigned shift = zelRegistryLeafBits;
        lower = (unsigned) ((slot >> shift) & nodeMask);
        shift += zelRegistryNodeBits;
        middle = (unsigned) ((slot >> shift) & nodeMask);
        shift += zelRegistryNodeBits;
        top = (unsigned) (slot >> shift);
        word = (unsigned) ((slot >> 6) &
                ((1u << (zelRegistryLeafBits - 6)) - 1));
        mask = uint64_t(1) << (slot & 63);
        return true;
    }
};

template <typename Child>
Child *zelRegistry_child(zelRegistryNode<Child> *node, unsigned index)
{
    return node ? node->children[index].load(std::memory_order_acquire) :
            nullptr;
}

// The child at the index, made when missing; null when out of memory. Of
// two threads making one child, the first to publish it wins.
template <typename Child>
Child *zelRegistry_makeChild(zelRegistryNode<Child> *node, unsigned index)
{
    Child *child = zelRegistry_child(node, index);
    if (child)
        return child;
    Child *made = new (std::nothrow) Child();
    if (!made)
        return nullptr;
    if (node->children[index].compare_exchange_strong(child, made,
            std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    delete made;
    return child;
}

std::atomic<uint64_t> *zelRegistry_word(const zelRegistryPosition &at,
        bool make)
{
    zelRegistryLeaf *leaf;
    if (make) {
        zelRegistryMiddle *middle =
                zelRegistry_makeChild(&zelRegistry_top, at.top);
        zelRegistryLower *lower =
                middle ? zelRegistry_makeChild(middle, at.middle) : nullptr;
        leaf = lower ? zelRegistry_makeChild(lower, at.lower) : nullptr;
    } else {
        leaf = zelRegistry_child(zelRegistry_child(zelRegistry_child(
                &zelRegistry_top, at.top), at.middle), at.lower);
    }
    return leaf ? &leaf->words[at.word] : nullptr;
}

}  // namespace

bool zelHandleRegistry_add(const void *record)
{
    zelRegistryPosition at;
    std::atomic<uint64_t> *word;
    if (!at.locate(record) || !(word = zelRegistry_word(at, true)))
        return false;
    // release: whoever finds the record live also sees its header
    word->fetch_or(at.mask, std::memory_order_release);
    return true;
}

void zelHandleRegistry_remove(const void *record)
{
    zelRegistryPosition at;
    std::atomic<uint64_t> *word;
    if (at.locate(record) && (word = zelRegistry_word(at, false)))
        word->fetch_and(~at.mask, std::memory_order_acq_rel);
}

bool zelHandleRegistry_contains(const void *record)
{
    zelRegistryPosition at;
    std::atomic<uint64_t> *word;
    return at.locate(record) && (word = zelRegistry_word(at, false)) &&
            (word->load(std::memory_order_acquire) & at.mask);
}
