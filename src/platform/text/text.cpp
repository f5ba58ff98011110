/*
 * Measures and cuts UTF-8 by telling continuation bytes, whose top bits are 10, from all others.
 * Nothing is validated, so ill-formed text gives a result and not an error.
 */
#include "platform/text/text.hpp"

namespace korva_free::text {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::size_t code_point_count(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text)
        if (!is_continuation(c)) ++n;
    return n;
}

std::vector<std::string> code_points(std::string_view text) {
    std::vector<std::string> out;
    for (const char c : text) {
        if (!is_continuation(c) || out.empty())
            out.emplace_back(1, c);
        else
            out.back() += c;
    }
    return out;
}

std::size_t first_code_point_size(std::string_view text) {
    // The lead byte is counted unread, so an empty text would also give 1, more than its size.
    std::size_t n = 1;
    while (n < text.size() && n < 4 && is_continuation(text[n])) ++n;
    return n;
}

std::string lower_case(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace korva_free::text
