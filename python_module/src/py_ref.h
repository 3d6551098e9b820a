// File: py_ref.h
// The one owning handle for interpreter objects, and the per-thread count of
// attachments that decides whether a release may touch a reference count now
// or must wait in the process-wide queue of deferred releases.
//
// Raw `PyObject*` always means borrowed. A PyRef owns exactly one reference.
// Calls that take over a reference, so that the handle must give it up with
// release() first: PyTuple_SetItem, PyTuple_SET_ITEM, PyList_SET_ITEM,
// PyException_SetCause, PyErr_Restore, and returning a result to the
// interpreter. Everything else (PyDict_SetItem, PyList_Append,
// PyObject_SetAttr, PyErr_SetObject) only borrows.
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

class [[nodiscard]] PyRef {
public:
    PyRef() noexcept = default;

    // Takes over a new reference (which may be null: an empty handle).
    static PyRef steal(PyObject* object) noexcept { return PyRef(object); }
    // Takes a new reference to a borrowed object.
    static PyRef borrow(PyObject* object) noexcept {
        Py_XINCREF(object);
        return PyRef(object);
    }

    PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    PyRef& operator=(PyRef&& other) noexcept {
        if (this != &other) PyRef old(std::exchange(object_, std::exchange(other.object_, nullptr)));
        return *this;
    }
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    ~PyRef() {
        if (object_) release_reference(object_);
    }

    PyObject* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    // Gives the reference up to a call that takes it over.
    [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }

    // A second owning handle to the same object.
    PyRef clone() const noexcept { return borrow(object_); }

private:
    explicit PyRef(PyObject* object) noexcept : object_(object) {}
    PyObject* object_ = nullptr;
};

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

}  // namespace kalvorn::py
