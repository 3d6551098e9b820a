// File: attachment.h
// Whether this thread is attached to the interpreter, and so may touch
// reference counts now: the per-thread count of attachments, the
// process-wide queue of releases deferred until a thread next attaches, and
// the scopes that attach and detach a thread.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace kalvorn::py {

// How many entry guards (or hook calls) of this thread currently hold the
// interpreter lock. Zero means detached: reference counts are off limits.
inline thread_local int attach_count = 0;

// Queues `object` for a release at the next attachment of any thread.
void defer_release(PyObject* object) noexcept;

// Releases everything queued so far; the caller holds the interpreter lock.
void apply_deferred_releases() noexcept;

inline void release_reference(PyObject* object) noexcept {
    if (attach_count > 0)
        Py_DECREF(object);
    else
        defer_release(object);
}

// Marks the calling thread attached for its lifetime (it holds the lock).
class AttachedScope {
public:
    AttachedScope() noexcept {
        ++attach_count;
        apply_deferred_releases();
    }
    ~AttachedScope() { --attach_count; }
    AttachedScope(const AttachedScope&) = delete;
    AttachedScope& operator=(const AttachedScope&) = delete;
};

// Gives up the interpreter lock for its lifetime, or until reattach().
// While detached the thread counts as not attached, so a release made then
// is queued; reattaching applies the queue.
class DetachedScope {
public:
    DetachedScope() noexcept : saved_count_(std::exchange(attach_count, 0)), state_(PyEval_SaveThread()) {}
    ~DetachedScope() { reattach(); }
    DetachedScope(const DetachedScope&) = delete;
    DetachedScope& operator=(const DetachedScope&) = delete;

    void reattach() noexcept {
        if (!state_) return;
        PyEval_RestoreThread(std::exchange(state_, nullptr));
        attach_count = saved_count_;
        apply_deferred_releases();
    }

private:
    int saved_count_;
    PyThreadState* state_;
};

// Attaches a thread that is not attached through the host's thread-state
// API for its lifetime; on an attached thread it only counts one more level.
class EnsuredScope {
public:
    EnsuredScope() noexcept {
        if (attach_count == 0) {
            ensured_ = true;
            state_ = PyGILState_Ensure();
        }
        ++attach_count;
        if (ensured_) apply_deferred_releases();
    }
    ~EnsuredScope() {
        --attach_count;
        if (ensured_) PyGILState_Release(state_);
    }
    EnsuredScope(const EnsuredScope&) = delete;
    EnsuredScope& operator=(const EnsuredScope&) = delete;

private:
    bool ensured_ = false;
    PyGILState_STATE state_{};
};

}  // namespace kalvorn::py
