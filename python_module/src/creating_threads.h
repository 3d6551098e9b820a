// File: creating_threads.h
// The threads now inside one creation of a process-wide object. Python code
// that the creation runs may come back to the same object on the same
// thread; such a thread must neither wait for itself nor start the whole
// creation over, so each creation asks first whether it is in already.
#pragma once

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace kalvorn::py {

class CreatingThreads {
public:
    CreatingThreads() = default;
    CreatingThreads(const CreatingThreads&) = delete;
    CreatingThreads& operator=(const CreatingThreads&) = delete;

    // True when the calling thread is inside the creation.
    bool has_current() const {
        const std::thread::id self = std::this_thread::get_id();
        std::lock_guard lock(mutex_);
        return std::find(threads_.begin(), threads_.end(), self) != threads_.end();
    }

    // Takes every thread off (each entry's end then finds itself gone).
    void clear() noexcept {
        std::lock_guard lock(mutex_);
        threads_.clear();
    }

    // The calling thread stands in the set for the entry's lifetime.
    class Entry {
    public:
        explicit Entry(CreatingThreads& set) : set_(set) {
            std::lock_guard lock(set_.mutex_);
            set_.threads_.push_back(std::this_thread::get_id());
        }
        ~Entry() {
            std::lock_guard lock(set_.mutex_);
            const auto at = std::find(set_.threads_.begin(), set_.threads_.end(), std::this_thread::get_id());
            if (at != set_.threads_.end()) set_.threads_.erase(at);
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        CreatingThreads& set_;
    };

private:
    mutable std::mutex mutex_;
    std::vector<std::thread::id> threads_;
};

}  // namespace kalvorn::py
