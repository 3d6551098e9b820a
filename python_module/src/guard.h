// File: guard.h
// Entry guards and internal failures.
//
// Every function that the interpreter calls runs its body inside a guard.
// The body reports an ordinary failure the interpreter's way (an empty PyRef
// or -1, with the error indicator set). A broken invariant is thrown as
// kalvorn::InternalError and leaves the guard as the panic exception, a
// BaseException subclass that `except Exception` does not catch. Exhausted
// memory (std::bad_alloc) leaves it as MemoryError.
#pragma once

#include <cassert>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>

#include "attachment.h"
#include "parser/internal_error.h"
#include "py_ref.h"

namespace kalvorn::py {

// The one holder of an exception taken off the indicator: normalised, with
// its traceback; restore() puts it back. An empty indicator reads as the
// SystemError "attempted to fetch exception but none was set".
class FetchedError {
public:
    FetchedError() noexcept;
    FetchedError(FetchedError&&) noexcept = default;
    FetchedError& operator=(FetchedError&&) noexcept = default;

    PyObject* type() const noexcept { return type_.get(); }
    PyObject* value() const noexcept { return value_.get(); }
    PyObject* traceback() const noexcept { return traceback_.get(); }
    bool is_panic() const noexcept;

    // Sets it back as the pending error; the holder is empty afterwards.
    void restore() noexcept;

private:
    PyRef type_, value_, traceback_;
};

// A panic exception raised in Python code that we called (a hook), carried
// through the core as a C++ exception up to the nearest guard, where it is
// raised again unchanged.
class PanicInFlight {
public:
    explicit PanicInFlight(FetchedError&& error) noexcept : error_(std::move(error)) {}
    PanicInFlight(PanicInFlight&&) noexcept = default;

    // Sets the carried exception as the pending error.
    void restore() noexcept { error_.restore(); }

private:
    FetchedError error_;
};

// Writes the failure report now, while the stack still shows where it
// happened, and throws. The guard then raises the panic exception.
[[noreturn]] void internal_failure(std::string_view message,
                                   std::source_location where = std::source_location::current());

// For host constructors that must succeed: a null result sends the pending
// error, if any, to the unraisable hook and is the internal failure
// "PyObject pointer is null".
inline PyRef must(PyObject* created, std::source_location where = std::source_location::current()) {
    if (!created) [[unlikely]] {
        if (PyErr_Occurred()) PyErr_WriteUnraisable(nullptr);
        internal_failure("PyObject pointer is null", where);
    }
    return PyRef::steal(created);
}

// The process-wide panic exception type (created at the first failure).
PyObject* panic_exception_type();

// Turns the exception being handled into the pending Python error. Must be
// called from a catch block; ends the process when even that fails.
void raise_current_failure() noexcept;

// Writes "uncaught panic at ffi boundary" and aborts.
[[noreturn]] void abort_uncaught_panic() noexcept;

// ---- guards ----------------------------------------------------------------

// The C++ runtime reaches its per-thread exception data at the thread's
// first throw, and glibc ends the process when it cannot allocate that data
// then. Where the build links the runtime in, the data is part of the
// module's own, which a thread has from its start where glibc placed it in
// its static room (as it does while that room lasts), and which is
// allocated at the first entry elsewhere. Where the runtime stays shared,
// the guard touches its data at the thread's first entry. Either way a
// std::bad_alloc after the first entry becomes MemoryError; on the first
// entry itself, only data in the static room is certain to be there.
#if KALVORN_PREPARE_THREAD
inline thread_local bool thread_prepared = false;

inline void prepare_thread() noexcept {
    if (!thread_prepared) [[unlikely]] {
        // The count is used, so the call (declared pure) is not left out.
        thread_prepared = std::uncaught_exceptions() >= 0;
    }
}
#else
inline void prepare_thread() noexcept {}
#endif

// A body that returns a new reference, or an empty PyRef with the error set.
template <class Body>
PyObject* guard_object(Body&& body) noexcept {
    prepare_thread();
    AttachedScope attached;
    try {
        PyRef result = body();
        assert(result || PyErr_Occurred());
        return result.release();
    } catch (...) {
        raise_current_failure();
        return nullptr;
    }
}

// A body that returns 0, or -1 with the error set.
template <class Body>
int guard_status(Body&& body) noexcept {
    prepare_thread();
    AttachedScope attached;
    try {
        const int status = body();
        assert(status == 0 || PyErr_Occurred());
        return status;
    } catch (...) {
        raise_current_failure();
        return -1;
    }
}

// Deallocation cannot report: a failure goes to the unraisable hook, and an
// error that was pending before stays pending.
void report_dealloc_failure(PyObject* object) noexcept;

template <class Body>
void guard_dealloc(PyObject* object, Body&& body) noexcept {
    prepare_thread();
    AttachedScope attached;
    try {
        body();
    } catch (...) {
        report_dealloc_failure(object);
    }
}

}  // namespace kalvorn::py
