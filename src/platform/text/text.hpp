#pragma once
// Small text routines of the platform: UTF-8 texts measured and split by code point (what Python's
// len() and iteration count), and ASCII lower-casing of option texts.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korva_free::text {

// The number of code points of a UTF-8 text: every byte that is not a continuation byte.
std::size_t code_point_count(std::string_view text);

// The text cut into code points, each a lead byte with its continuation bytes (a stray continuation
// byte at the start stands alone).
std::vector<std::string> code_points(std::string_view text);

// The byte length of the first code point of a non-empty text: its lead byte with the continuation
// bytes that follow, four bytes at most.
std::size_t first_code_point_size(std::string_view text);

// ASCII letters lower-cased, every other byte unchanged ("RobS" -> "robs").
std::string lower_case(std::string_view text);

}  // namespace korva_free::text
