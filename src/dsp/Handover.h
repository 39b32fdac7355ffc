#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace solvar
{
// One object on its way from another thread to the audio thread. The audio
// thread never allocates, frees or waits here: it uses the object in place
// (typically swapping its contents for what it replaces) and leaves it in the
// slot, and whatever the slot still holds is freed by the next post or clear,
// on the poster's thread. Claiming the slot is one compare-and-swap either side.
template <typename T> class Handover
{
public:
    // Not the audio thread. Replaces a waiting object the audio thread has not
    // taken yet: the newest one wins.
    void post (std::unique_ptr<T> item)
    {
        claim();
        held = std::move (item);
        state.store (full, std::memory_order_release);
    }

    // Not the audio thread: frees what the slot holds.
    void clear()
    {
        claim();
        held.reset();
        state.store (empty, std::memory_order_release);
    }

    // Audio thread: calls use (object) when one waits, then empties the slot.
    template <typename Use> bool take (Use&& use) noexcept
    {
        int expected = full;
        if (state.load (std::memory_order_relaxed) != full ||
            !state.compare_exchange_strong (expected, claimed, std::memory_order_acquire))
            return false;
        use (*held);
        state.store (empty, std::memory_order_release);
        return true;
    }

    bool waiting() const noexcept { return state.load (std::memory_order_acquire) == full; }

private:
    enum
    {
        empty,
        full,
        claimed
    };

    // Waits only for the audio thread's short use of the slot.
    void claim()
    {
        for (;;)
        {
            int s = state.load (std::memory_order_acquire);
            if (s != claimed && state.compare_exchange_strong (s, claimed, std::memory_order_acq_rel))
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    std::unique_ptr<T> held;
    std::atomic<int> state{ empty };
};
} // namespace solvar
