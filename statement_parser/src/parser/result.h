// File: result.h
// A value-or-error return type for the core's readers. Failures of the core
// travel as values; only broken invariants and exhausted memory throw.
#pragma once

#include <utility>
#include <variant>

namespace kalvorn {

// Wraps an error so that constructing an Expected from it is never ambiguous.
template <class E>
struct Err {
    E error;
};
template <class E>
Err(E) -> Err<E>;

template <class T, class E>
class [[nodiscard]] Expected {
public:
    Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class G>
    Expected(Err<G> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

    bool has_value() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { return *std::get_if<0>(&v_); }
    const T& value() const& { return *std::get_if<0>(&v_); }
    T&& value() && { return std::move(*std::get_if<0>(&v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return std::get_if<0>(&v_); }
    const T* operator->() const { return std::get_if<0>(&v_); }

    E& error() & { return *std::get_if<1>(&v_); }
    const E& error() const& { return *std::get_if<1>(&v_); }
    E&& error() && { return std::move(*std::get_if<1>(&v_)); }

private:
    std::variant<T, E> v_;
};

}  // namespace kalvorn
