// zelCallGate.h - the gate of a handle whose client library handles its
// close frees (connections, pools). Every call that uses those handles
// passes through the gate; a close shuts it, so that later calls are
// refused, and waits until the calls inside have left before it frees
// anything. A call that loses the race against a close is refused at the
// gate and never sees a freed client library handle.
#ifndef ZEL_CALL_GATE_H
#define ZEL_CALL_GATE_H

#include <atomic>
#include <cassert>
#include <cstdint>
#include <type_traits>

// One atomic word holds the number of calls inside and the shut bit, so
// that a call's entry and a close's shutting are ordered against each
// other: either the call got in first and the close waits for it, or the
// close shut first and the call is refused. The zero state (open, no call
// inside) is what the zeroed record of a new handle holds.
class zelCallGate {
public:
    // Lets a call in; false, and nothing changed, once the gate is shut.
    bool enter()
    {
        uint32_t old = word.fetch_add(1);
        assert((old & countMask) != countMask && "call gate overflow");
        if (old & shutBit) {
            leave();
            return false;
        }
        return true;
    }

    // A call that entered leaves; a close waiting for it is woken.
    void leave()
    {
        uint32_t old = word.fetch_sub(1);
        assert((old & countMask) > 0 && "leaving a call gate not entered");
        if (old & shutBit)
            word.notify_all();
    }

    // Shuts the gate from inside (the close is a call of its own); false
    // when another close has shut it already.
    bool shut()
    {
        uint32_t old = word.fetch_or(shutBit);
        assert((old & countMask) > 0 && "shutting a call gate from outside");
        return !(old & shutBit);
    }

    // Waits, gate shut, until the caller is the only call inside. A call
    // refused at the shut gate counts for a moment too, without touching
    // anything.
    void waitForOthers()
    {
        for (uint32_t current = word.load(); (current & countMask) > 1;
                current = word.load()) {
            assert((current & shutBit) && "waiting at an open call gate");
            word.wait(current);
        }
    }

    // Opens the gate again after a close that failed; a call waiting for
    // the close to end is woken.
    void reopen()
    {
        word.fetch_and(~shutBit);
        word.notify_all();
    }

    // Waits, outside the gate, while it is shut and a close is inside:
    // returns once the gate is open again or the close ended for good.
    void waitWhileClosing()
    {
        for (uint32_t current = word.load();
                (current & shutBit) && (current & countMask) > 0;
                current = word.load())
            word.wait(current);
    }

    bool isShut() const { return word.load() & shutBit; }

    // The number of calls inside, counting those being refused (for the
    // checks of debug builds).
    uint32_t callsInside() const { return word.load() & countMask; }

private:
    static constexpr uint32_t shutBit = 0x80000000u;
    static constexpr uint32_t countMask = ~shutBit;

    std::atomic<uint32_t> word{0};
};

static_assert(std::is_trivially_destructible_v<zelCallGate>,
        "handle records are freed without running destructors");

// A call's passage through a gate: entered on construction (when the gate
// is open), left on destruction. The passes a thread holds form a chain, so
// that work nested inside a call (a handle's last release while a call
// frees its variables) can tell that its thread is inside the gate already:
// entering again would be refused while a close waits for the outer call.
class zelCallPass {
public:
    explicit zelCallPass(zelCallGate &gate)
        : gate(gate), inside(gate.enter())
    {
        if (inside) {
            outer = innermost;
            innermost = this;
        }
    }
    zelCallPass(const zelCallPass &) = delete;
    zelCallPass &operator=(const zelCallPass &) = delete;
    ~zelCallPass()
    {
        if (inside) {
            innermost = outer;
            gate.leave();
        }
    }

    explicit operator bool() const { return inside; }

    // Does a call of this thread hold a pass through the gate?
    static bool isHeldOnThisThread(const zelCallGate &gate)
    {
        for (const zelCallPass *pass = innermost; pass; pass = pass->outer)
            if (&pass->gate == &gate)
                return true;
        return false;
    }

    zelCallGate &gate;

private:
    bool inside;
    zelCallPass *outer = nullptr;
    static inline thread_local zelCallPass *innermost = nullptr;
};

#endif // ZEL_CALL_GATE_H
