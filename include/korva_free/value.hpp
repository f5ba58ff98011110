#pragma once
// Small value types of the public surface: `Number` keeps an integer apart from a real (their text
// forms differ: `3` and `3.0`), `AutoOr<T>` is "'auto' or a value", and `Value` is a loosely typed
// value (None, bool, integer, real, text, list) whose text form is Python's, used for the model's
// text form, summaries and messages.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "korva_free/errors.hpp"

namespace korva_free {

// The 'auto' choice of an option.
struct Auto {
    friend constexpr bool operator==(Auto, Auto) { return true; }
};
inline constexpr Auto auto_value{};

// "'auto' or a T". Default-constructs to 'auto'.
template <class T>
class AutoOr {
public:
    AutoOr() = default;
    AutoOr(Auto) {}
    template <class U>
        requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::remove_cvref_t<U>, Auto>) &&
                 (!std::is_same_v<std::remove_cvref_t<U>, AutoOr>)
    AutoOr(U&& value) : v_(std::in_place_index<1>, T(std::forward<U>(value))) {}

    bool is_auto() const { return v_.index() == 0; }
    // TypeError "expected a value, got 'auto'" when it holds 'auto'.
    const T& value() const {
        if (is_auto()) throw TypeError("expected a value, got 'auto'");
        return std::get<1>(v_);
    }
    T value_or(T fallback) const { return is_auto() ? std::move(fallback) : value(); }
    friend bool operator==(const AutoOr&, const AutoOr&) = default;

private:
    std::variant<Auto, T> v_;
};

// An integer or a real, kept apart.
class Number {
public:
    constexpr Number() : v_(std::int64_t{0}) {}
    constexpr Number(int v) : v_(std::int64_t{v}) {}
    constexpr Number(long v) : v_(std::int64_t{v}) {}
    constexpr Number(long long v) : v_(std::int64_t{v}) {}
    constexpr Number(double v) : v_(v) {}

    constexpr bool is_integer() const { return v_.index() == 0; }
    constexpr double as_double() const {
        return is_integer() ? static_cast<double>(std::get<0>(v_)) : std::get<1>(v_);
    }
    // TypeError "expected int, got float" for a real.
    constexpr std::int64_t as_integer() const {
        if (!is_integer()) throw TypeError("expected int, got float");
        return std::get<0>(v_);
    }
    // Python's comparison: by numeric value, so 1 == 1.0.
    friend constexpr bool operator==(const Number& a, const Number& b) {
        if (a.is_integer() && b.is_integer()) return a.as_integer() == b.as_integer();
        return a.as_double() == b.as_double();
    }
    std::string repr() const;

private:
    std::variant<std::int64_t, double> v_;
};

// A text choice or a number (an exponent given as "cv" or as a value, say).
using TextOrNumber = std::variant<std::string, Number>;

class Value;
using ValueList = std::vector<Value>;

// A loosely typed value with Python's text form.
class Value {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, ValueList>;

    Value() = default;  // None
    Value(std::nullptr_t) {}
    Value(bool v) : v_(v) {}
    Value(int v) : v_(std::int64_t{v}) {}
    Value(long v) : v_(std::int64_t{v}) {}
    Value(long long v) : v_(std::int64_t{v}) {}
    Value(unsigned v) : v_(std::int64_t{v}) {}
    Value(unsigned long v) : v_(static_cast<std::int64_t>(v)) {}
    Value(double v) : v_(v) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(ValueList v) : v_(std::move(v)) {}
    Value(const Number& n);
    template <class T>
    Value(const std::vector<T>& items) : v_(ValueList(items.begin(), items.end())) {}
    template <class T>
    Value(const AutoOr<T>& v) : Value(v.is_auto() ? Value("auto") : Value(v.value())) {}
    // An option's value in whichever form it holds: an absent one is None.
    template <class T>
    Value(const std::optional<T>& v) : Value(v ? Value(*v) : Value()) {}
    template <class... Ts>
    Value(const std::variant<Ts...>& v) : Value(std::visit([](const auto& x) { return Value(x); }, v)) {}

    bool is_none() const { return v_.index() == 0; }
    bool is_bool() const { return v_.index() == 1; }
    bool is_integer() const { return v_.index() == 2; }
    bool is_real() const { return v_.index() == 3; }
    bool is_number() const { return is_integer() || is_real(); }
    bool is_text() const { return v_.index() == 4; }
    bool is_list() const { return v_.index() == 5; }

    // The held value. On another kind: TypeError naming both, "expected int, got str" (Python's
    // type names: NoneType, bool, int, float, str, list).
    bool as_bool() const;
    std::int64_t as_integer() const;
    double as_double() const;  // an integer, a real or a boolean, as a real ("must be real number, not str")
    const std::string& as_text() const;
    const ValueList& as_list() const;
    const Storage& storage() const { return v_; }

    // Python's repr: 'text' in single quotes (nothing escaped), None, True/False, 3, 3.0, 1e-05, [a, b].
    std::string repr() const;
    // Python's str: as repr, but a text stands bare.
    std::string str() const;

    friend bool operator==(const Value& a, const Value& b);

private:
    Storage v_;
};

// An insertion-ordered dictionary from text keys to values.
class ValueDict {
public:
    Value& operator[](const std::string& key);
    const Value& at(const std::string& key) const;  // throws std::out_of_range on an absent key
    bool contains(const std::string& key) const;
    std::size_t size() const { return items_.size(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::pair<std::string, Value>> items_;
};

}  // namespace korva_free
