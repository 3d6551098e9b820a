// File: once_cell.h
// A process-wide interpreter object made once, by whichever thread asks
// first, while other askers wait with the interpreter lock released. A
// failed creation leaves the cell empty, to be tried again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "py_ref.h"

namespace kalvorn::py {

class OnceCell {
public:
    OnceCell() = default;
    OnceCell(const OnceCell&) = delete;
    OnceCell& operator=(const OnceCell&) = delete;

    // The object once created, else null; no host call, no lock.
    PyObject* peek() const noexcept {
        return state_.load(std::memory_order_acquire) == created ? value_ : nullptr;
    }

    // The object, created first by `create` when needed. `create` runs with
    // the interpreter lock held and returns a new reference, or an empty
    // PyRef with the error set (then this returns null with it set). An
    // exception from `create` empties the cell and passes on.
    // The caller holds the interpreter lock; the result is borrowed and
    // valid for the process.
    template <class Create>
    PyObject* get_or_create(Create&& create) {
        if (PyObject* value = peek()) return value;
        DetachedScope detached;
        std::unique_lock lock(mutex_);
        for (;;) {
            switch (state_.load(std::memory_order_acquire)) {
                case created:
                    lock.unlock();
                    detached.reattach();
                    return value_;
                case empty: {
                    state_.store(being_created, std::memory_order_relaxed);
                    lock.unlock();
                    detached.reattach();
                    PyRef made;
                    try {
                        made = create();
                    } catch (...) {
                        give_up();
                        throw;
                    }
                    if (!made) {
                        give_up();
                        return nullptr;
                    }
                    {
                        std::lock_guard relock(mutex_);
                        value_ = made.release();  // kept for the process
                        state_.store(created, std::memory_order_release);
                    }
                    waiters_.notify_all();
                    return value_;
                }
                case being_created:
                    // Lock released: the creator can take it back.
                    waiters_.wait(lock, [this] { return state_.load(std::memory_order_acquire) != being_created; });
                    break;
            }
        }
    }

private:
    enum State : std::uint8_t { empty, being_created, created };

    void give_up() noexcept {
        {
            std::lock_guard lock(mutex_);
            state_.store(empty, std::memory_order_release);
        }
        waiters_.notify_all();
    }

    std::atomic<State> state_{empty};
    PyObject* value_ = nullptr;
    std::mutex mutex_;
    std::condition_variable waiters_;
};

}  // namespace kalvorn::py
