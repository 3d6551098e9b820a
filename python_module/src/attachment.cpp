// File: attachment.cpp
#include "attachment.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace kalvorn::py {

namespace {

std::mutex deferred_mutex;
std::vector<PyObject*> deferred;
// Lets every attachment skip the mutex while the queue is empty, which is
// all but always.
std::atomic<bool> deferred_pending{false};

}  // namespace

void defer_release(PyObject* object) noexcept {
    std::lock_guard lock(deferred_mutex);
    // A failure to grow the queue here could only end the process; a push of
    // one pointer into a queue that is nearly always empty is not worth more.
    deferred.push_back(object);
    deferred_pending.store(true, std::memory_order_release);
}

void apply_deferred_releases() noexcept {
    if (!deferred_pending.load(std::memory_order_acquire)) return;
    std::vector<PyObject*> batch;
    {
        std::lock_guard lock(deferred_mutex);
        batch.swap(deferred);
        deferred_pending.store(false, std::memory_order_relaxed);
    }
    // A release may run a destructor that queues again; those wait for the
    // next attachment.
    for (PyObject* object : batch) Py_DECREF(object);
}

}  // namespace kalvorn::py
