#pragma once

#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/Failure.h"

namespace markhaul {

// A value, or why there is none: the one way the layers below the MFC-style classes report a
// failure. It is the part of std::expected the project uses, under the same names, because
// clang 14 with libstdc++ 12 (the fuzz build) has no std::expected. A result cannot be dropped
// unread, and reading the side that is not there ends the program.
template <class T, class E = Failure>
class [[nodiscard]] Expected {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    static_assert(!std::is_same_v<Value, E>, "a failure must not pass for a value");

public:
    Expected() requires(std::is_void_v<T>) = default;
    Expected(Value value) requires(!std::is_void_v<T>) : m_state(std::in_place_index<0>, std::move(value)) {}
    Expected(E error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    const Value& value() const& requires(!std::is_void_v<T>) { return std::get<0>(Checked(true)); }
    Value& value() & requires(!std::is_void_v<T>) { return std::get<0>(Checked(true)); }
    Value&& value() && requires(!std::is_void_v<T>) { return std::get<0>(std::move(Checked(true))); }
    const E& error() const& { return std::get<1>(Checked(false)); }
    template <class U>
    Value value_or(U&& otherwise) const& requires(!std::is_void_v<T>)
    {
        return has_value() ? std::get<0>(m_state) : static_cast<Value>(std::forward<U>(otherwise));
    }

private:
    const std::variant<Value, E>& Checked(bool wantValue) const
    {
        if (has_value() != wantValue) {
            std::fputs(wantValue ? "markhaul: the value of a failed result was read\n"
                                 : "markhaul: the failure of a successful result was read\n",
                       stderr);
            std::abort();
        }
        return m_state;
    }
    std::variant<Value, E>& Checked(bool wantValue)
    {
        return const_cast<std::variant<Value, E>&>(std::as_const(*this).Checked(wantValue));
    }

    std::variant<Value, E> m_state;
};

} // namespace markhaul
