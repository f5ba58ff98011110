// Text forms and comparison of the loosely typed values, as Python shows and compares them.
#include <korva_free/errors.hpp>
#include <korva_free/value.hpp>

#include "platform/pyfmt/pyfmt.hpp"

#include <cmath>
#include <optional>
#include <stdexcept>

namespace korva_free {
namespace {

// Indexed by the variant's active alternative, so the order must follow that of Value::Storage,
// and a new alternative needs its name here.
const char* type_name(const Value::Storage& v) {
    static constexpr const char* names[] = {"NoneType", "bool", "int", "float", "str", "list"};
    return names[v.index()];
}

// Python compares an integer with a float exactly, not after converting the integer.
bool equal_exactly(std::int64_t i, double d) {
    // Infinities, NaN and numbers with a fraction equal no integer.
    if (!std::isfinite(d) || d != std::trunc(d)) return false;
    constexpr double two_63 = 9223372036854775808.0;
    // Must precede the cast, which is undefined for values outside the int64 range. The limits are
    // uneven because -2^63 is a valid int64 and 2^63 is not.
    if (d >= two_63 || d < -two_63) return false;
    // Comparing as integers keeps 2^53 + 1 apart from the double 2^53; converting the integer to
    // double would round it to 2^53 and call them equal.
    return static_cast<std::int64_t>(d) == i;
}

// Booleans take part in numeric comparison as 1 and 0, as in Python.
std::optional<std::variant<std::int64_t, double>> numeric(const Value& v) {
    // operator== reads the alternatives by position: 0 is the integer, 1 the double.
    if (v.is_bool()) return std::int64_t{v.as_bool() ? 1 : 0};
    if (v.is_integer()) return v.as_integer();
    if (v.is_real()) return v.as_double();
    return std::nullopt;
}

// Accepts exactly the stored type and converts nothing, so as_integer of a boolean throws
// "expected int, got bool".
template <class T>
const T& held(const Value::Storage& v, const char* wanted) {
    if (const T* x = std::get_if<T>(&v)) return *x;
    throw TypeError(std::string("expected ") + wanted + ", got " + type_name(v));
}

}  // namespace

std::string Number::repr() const {
    return is_integer() ? pyfmt::repr(as_integer()) : pyfmt::repr(as_double());
}

Value::Value(const Number& n) {
    if (n.is_integer())
        v_ = n.as_integer();
    else
        v_ = n.as_double();
}

bool Value::as_bool() const { return held<bool>(v_, "bool"); }
std::int64_t Value::as_integer() const { return held<std::int64_t>(v_, "int"); }
const std::string& Value::as_text() const { return held<std::string>(v_, "str"); }
const ValueList& Value::as_list() const { return held<ValueList>(v_, "list"); }

// The one accessor that converts: integers and booleans are accepted too. An integer beyond 2^53
// in size may be rounded, which is why operator== does not compare mixed pairs through it.
double Value::as_double() const {
    if (is_real()) return std::get<double>(v_);
    if (is_integer()) return static_cast<double>(std::get<std::int64_t>(v_));
    if (is_bool()) return as_bool() ? 1.0 : 0.0;
    throw TypeError(std::string("must be real number, not ") + type_name(v_));
}

std::string Value::repr() const {
    struct Repr {
        std::string operator()(std::monostate) const { return "None"; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(std::int64_t i) const { return pyfmt::repr(i); }
        std::string operator()(double d) const { return pyfmt::repr(d); }
        // Quoted as is: the model's text form shows a text verbatim between single quotes.
        std::string operator()(const std::string& s) const { return "'" + s + "'"; }
        std::string operator()(const ValueList& items) const {
            std::string out = "[";
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i) out += ", ";
                // Nested lists recurse through repr, so a text inside a list keeps its quotes even
                // when str() is called on the list.
                out += items[i].repr();
            }
            return out + "]";
        }
    };
    return std::visit(Repr{}, v_);
}

std::string Value::str() const { return is_text() ? as_text() : repr(); }

// Numbers are compared by value across types, so True equals 1 and 1 equals 1.0, while NaN does
// not equal itself.
bool operator==(const Value& a, const Value& b) {
    const auto x = numeric(a), y = numeric(b);
    if (x && y) {
        if (x->index() == 0 && y->index() == 0) return std::get<0>(*x) == std::get<0>(*y);
        if (x->index() == 1 && y->index() == 1) return std::get<1>(*x) == std::get<1>(*y);
        if (x->index() == 0) return equal_exactly(std::get<0>(*x), std::get<1>(*y));
        return equal_exactly(std::get<0>(*y), std::get<1>(*x));
    }
    // Exactly one side is a number here, and a number equals no text, list or None.
    if (x || y) return false;
    return a.storage() == b.storage();  // None, text, list (element-wise through this operator)
}

// A missing key is added at the end with a default Value, so even a read through this operator can
// grow the dictionary; at() and contains() leave it unchanged. Keys are searched one by one, and
// this search keeps them unique.
Value& ValueDict::operator[](const std::string& key) {
    for (auto& [k, v] : items_)
        if (k == key) return v;
    items_.emplace_back(key, Value());
    return items_.back().second;
}

const Value& ValueDict::at(const std::string& key) const {
    for (const auto& [k, v] : items_)
        if (k == key) return v;
    // This is the standard exception, not one of the TypeErrors the accessors above throw, so a
    // handler for those alone need not catch it.
    throw std::out_of_range("KeyError: '" + key + "'");
}

bool ValueDict::contains(const std::string& key) const {
    for (const auto& item : items_)
        if (item.first == key) return true;
    return false;
}

}  // namespace korva_free
