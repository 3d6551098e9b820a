// File: once_cell.h
// A process-wide interpreter object made once, by whichever thread asks
// first, while other askers wait with the interpreter lock released. A
// failed creation leaves the cell empty, to be tried again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "attachment.h"
#include "creating_threads.h"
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
    //
    // The creating thread may come back here through Python code that
    // `create` runs, or that a release deferred to its taking the lock back
    // runs; it then makes an object on its own rather than wait for
    // itself, and whichever of the two is stored first stays.
    template <class Create>
    PyObject* get_or_create(Create&& create) {
        if (PyObject* value = peek()) return value;
        if (creator_.has_current()) return create_and_store(create, false);
        DetachedScope detached;
        std::unique_lock lock(mutex_);
        for (;;) {
            switch (state_.load(std::memory_order_acquire)) {
                case created:
                    lock.unlock();
                    detached.reattach();
                    return value_;
                case empty:
                    state_.store(being_created, std::memory_order_relaxed);
                    lock.unlock();
                    return create_as_owner(create, detached);
                case being_created:
                    // Lock released: the creator can take it back.
                    waiters_.wait(lock, [this] { return state_.load(std::memory_order_acquire) != being_created; });
                    break;
            }
        }
    }

private:
    enum State : std::uint8_t { empty, being_created, created };

    // The thread that marked the cell being created: it stands in the set
    // of creators before it takes the interpreter lock back, because the
    // deferred releases applied then may run Python code that comes back
    // here on this thread, which must not wait for itself.
    template <class Create>
    PyObject* create_as_owner(Create& create, DetachedScope& detached) {
        std::optional<CreatingThreads::Entry> entry;
        try {
            entry.emplace(creator_);
        } catch (...) {
            give_up();
            throw;
        }
        detached.reattach();
        return create_and_store(create, true);
    }

    // Runs `create` and stores its object unless one is stored already; the
    // calling thread stands in the set of creators. The owner is the thread
    // that marked the cell being created; only it gives the cell up on
    // failure.
    template <class Create>
    PyObject* create_and_store(Create& create, bool owner) {
        PyRef made;
        try {
            made = create();
        } catch (...) {
            if (owner) give_up();
            throw;
        }
        if (!made) {
            if (owner) give_up();
            return nullptr;
        }
        PyRef unused;  // released after the mutex: a release may run Python code
        {
            std::lock_guard lock(mutex_);
            if (state_.load(std::memory_order_relaxed) == created) {
                unused = std::move(made);
            } else {
                value_ = made.release();  // kept for the process
                state_.store(created, std::memory_order_release);
            }
        }
        waiters_.notify_all();
        return value_;
    }

    void give_up() noexcept {
        {
            std::lock_guard lock(mutex_);
            if (state_.load(std::memory_order_relaxed) == being_created) state_.store(empty, std::memory_order_release);
        }
        waiters_.notify_all();
    }

    std::atomic<State> state_{empty};
    PyObject* value_ = nullptr;
    std::mutex mutex_;
    std::condition_variable waiters_;
    CreatingThreads creator_;
};

}  // namespace kalvorn::py
