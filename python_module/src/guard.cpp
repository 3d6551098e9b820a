// File: guard.cpp
#include "guard.h"

#include <pthread.h>
#include <unistd.h>  // gettid, write

// glibc has backtrace(); musl and other C libraries do not.
#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define KALVORN_HAVE_BACKTRACE 1
#else
#define KALVORN_HAVE_BACKTRACE 0
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace kalvorn::py {

namespace {

constexpr const char* backtrace_switch = "KALVORN_BACKTRACE";

// An internal failure whose report is already written.
class ReportedFailure : public InternalError {
public:
    using InternalError::InternalError;
};

void write_all(std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool backtrace_wanted() noexcept {
    const char* value = std::getenv(backtrace_switch);
    return value && *value && std::strcmp(value, "0") != 0;
}

// The part of a source path from the project's top folders on: the build
// machine's own folders say nothing to the reader of a report.
std::string_view short_path(const char* path) noexcept {
    const std::string_view full = path ? path : "";
    for (std::string_view top : {"python_module/", "statement_parser/"}) {
        const std::size_t at = full.rfind(top);
        if (at != std::string_view::npos) return full.substr(at);
    }
    return full;
}

void write_backtrace() noexcept {
#if KALVORN_HAVE_BACKTRACE
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    write_all("backtrace:\n");
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
#else
    write_all("backtrace: not available with this C library\n");
#endif
}

// thread, place, message; then a backtrace when the switch asks for one.
// Built without the interpreter: the report must get out even when the
// failure is that the interpreter gives no objects.
void write_report(std::string_view message, const std::source_location* where) noexcept {
    try {
        std::string report = "kalvorn_py: internal failure in thread ";
        report += std::to_string(static_cast<long>(::gettid()));
        char name[32] = {};
        if (pthread_getname_np(pthread_self(), name, sizeof name) == 0 && name[0]) {
            report += " '";
            report += name;
            report += '\'';
        }
        if (where && where->line() != 0) {
            report += " at ";
            report += short_path(where->file_name());
            report += ':';
            report += std::to_string(where->line());
        }
        report += ": ";
        report += message;
        report += '\n';
        const bool with_backtrace = backtrace_wanted();
        if (!with_backtrace) {
            report += "note: set ";
            report += backtrace_switch;
            report += "=1 to add a backtrace\n";
        }
        write_all(report);
        if (with_backtrace) write_backtrace();
    } catch (...) {
        write_all("kalvorn_py: internal failure (report could not be formatted)\n");
    }
}

std::atomic<PyObject*> panic_type{nullptr};

// Sets the panic exception with `message`; throws when that cannot be done.
// An error still pending says what went wrong in the host: it goes to the
// unraisable hook rather than being lost.
void raise_panic(std::string_view message) {
    if (PyErr_Occurred()) PyErr_WriteUnraisable(nullptr);
    PyObject* type = panic_exception_type();
    PyRef text = PyRef::steal(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
    if (!text) throw std::runtime_error("cannot make the panic message");
    PyErr_SetObject(type, text.get());
}

}  // namespace

void internal_failure(std::string_view message, std::source_location where) {
    write_report(message, &where);
    throw ReportedFailure(std::string(message), where);
}

PyObject* panic_exception_type() {
    if (PyObject* type = panic_type.load(std::memory_order_acquire)) return type;
    PyRef made = PyRef::steal(PyErr_NewExceptionWithDoc(
        "kalvorn_py.InternalPanic", "Внутренний сбой модуля kalvorn_py.", PyExc_BaseException, nullptr));
    if (!made) throw std::runtime_error("cannot create the panic exception type");
    PyObject* expected = nullptr;
    // Made under the interpreter lock; should two be made, the first stays.
    if (panic_type.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return made.release();
    return expected;
}

void abort_uncaught_panic() noexcept {
    write_all("uncaught panic at ffi boundary\n");
    std::abort();
}

void raise_current_failure() noexcept {
    try {
        try {
            throw;
        } catch (PanicInFlight& carried) {
            carried.restore();
        } catch (const std::bad_alloc&) {
            PyErr_NoMemory();
        } catch (const ReportedFailure& failure) {
            raise_panic(failure.what());
        } catch (const InternalError& failure) {
            write_report(failure.what(), &failure.where());
            raise_panic(failure.what());
        } catch (const std::exception& failure) {
            write_report(failure.what(), nullptr);
            raise_panic(failure.what());
        } catch (...) {
            write_report("unknown C++ exception", nullptr);
            raise_panic("unknown C++ exception");
        }
    } catch (...) {
        abort_uncaught_panic();
    }
}

void report_dealloc_failure(PyObject* object) noexcept {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    raise_current_failure();
    PyErr_WriteUnraisable(object);
    PyErr_Restore(type, value, traceback);
}

FetchedError::FetchedError() noexcept {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    if (!type) {
        PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
        PyErr_Fetch(&type, &value, &traceback);
    }
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback && value) PyException_SetTraceback(value, traceback);
    type_ = PyRef::steal(type);
    value_ = PyRef::steal(value);
    traceback_ = PyRef::steal(traceback);
}

bool FetchedError::is_panic() const noexcept {
    PyObject* panic = panic_type.load(std::memory_order_acquire);
    return panic && type_ && PyErr_GivenExceptionMatches(type_.get(), panic);
}

void FetchedError::restore() noexcept {
    PyErr_Restore(type_.release(), value_.release(), traceback_.release());
}

}  // namespace kalvorn::py
