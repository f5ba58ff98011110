#pragma once
// Error kinds of the library. Each derives from the standard exception that fits it, so callers may
// catch either the library's kind or the standard one.
#include <stdexcept>
#include <string>

namespace korva_free {

// A value of the right type but unacceptable content (a wrong option text, a shape mismatch).
struct ValueError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// An argument of the wrong kind.
struct TypeError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// A failure of an outside facility or of a computation at run time (a missing diagram renderer).
struct RuntimeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Use of state that does not exist yet (a prediction method before `fit`).
struct AttributeError : std::logic_error {
    using std::logic_error::logic_error;
};

// A singular (or not positive definite) matrix met by a linear-algebra routine.
struct LinAlgError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace korva_free
