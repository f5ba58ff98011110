#pragma once
// Text tokens of the whitespace-separated fixtures: [text] with '%', blanks and tabs percent-encoded
// (%25, %20, %09), so that texts with padding or no characters at all survive the tokeniser; or "s:"
// followed by the text's bytes in hex.
#include <stdexcept>
#include <string>

namespace korva_test {

inline std::string decode_text(const std::string& token) {
    if (token.size() < 2 || token.front() != '[' || token.back() != ']')
        throw std::runtime_error("not a text token: " + token);
    std::string out;
    for (std::size_t i = 1; i + 1 < token.size(); ++i) {
        if (token[i] == '%' && i + 3 < token.size()) {
            out += static_cast<char>(std::stoi(token.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += token[i];
        }
    }
    return out;
}

// A text token written as "s:" and the hex digits of its UTF-8 bytes (any text, line breaks included).
inline std::string decode_hex_text(const std::string& token) {
    if (token.rfind("s:", 0) != 0) throw std::runtime_error("not a hex text token: " + token);
    std::string out;
    for (std::size_t i = 2; i + 1 < token.size(); i += 2)
        out += static_cast<char>(std::stoi(token.substr(i, 2), nullptr, 16));
    return out;
}

}  // namespace korva_test
