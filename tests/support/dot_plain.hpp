#pragma once
// A reader for the layout text of `dot -Tplain`: the graph's size in inches and each node's box and
// label. Long quoted strings come folded over several lines (a backslash before the line break).
// Labels are decoded twice, as dot reads them: the quoting (\" is a quote) and then the label
// escapes (\\ is a backslash, \n \l \r are line breaks).
#include <stdexcept>
#include <string>
#include <vector>

namespace korva_test {

struct PlainNode {
    std::string name;
    double x = 0, y = 0, width = 0, height = 0;
    std::string label;
};

struct PlainEdge {
    std::string tail, head;
    std::string label;  // empty when the edge has none
};

struct PlainLayout {
    double scale = 0, width = 0, height = 0;  // inches
    std::vector<PlainNode> nodes;
    std::vector<PlainEdge> edges;
};

// The words of one line; a quoted word keeps its content with \" turned into ".
inline std::vector<std::string> plain_words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    if (line[i + 1] != '"') word += '\\';
                    ++i;
                }
                word += line[i];
            }
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ') word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

inline std::string decode_label(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            if (next == 'n' || next == 'l' || next == 'r') out += '\n';
            else if (next == '\\') out += '\\';
            else out += std::string{'\\', next};
        } else {
            out += text[i];
        }
    }
    return out;
}

// The lines of the output with folded strings joined again.
inline std::vector<std::string> plain_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted && c == '\\' && i + 1 < text.size()) {
            if (text[i + 1] != '\n') line += std::string{c, text[i + 1]};
            ++i;
        } else if (c == '\n' && !quoted) {
            lines.push_back(line);
            line.clear();
        } else {
            if (c == '"') quoted = !quoted;
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

inline PlainLayout parse_plain(const std::string& text) {
    PlainLayout layout;
    for (const std::string& line : plain_lines(text)) {
        const std::vector<std::string> w = plain_words(line);
        if (w.empty()) continue;
        if (w[0] == "graph" && w.size() >= 4) {
            layout.scale = std::stod(w[1]);
            layout.width = std::stod(w[2]);
            layout.height = std::stod(w[3]);
        } else if (w[0] == "node" && w.size() >= 7) {
            layout.nodes.push_back({w[1], std::stod(w[2]), std::stod(w[3]), std::stod(w[4]), std::stod(w[5]),
                                    decode_label(w[6])});
        } else if (w[0] == "edge" && w.size() >= 4) {
            const std::size_t points = std::stoul(w[3]);
            const std::size_t rest = 4 + 2 * points;
            layout.edges.push_back({w[1], w[2], w.size() == rest + 5 ? decode_label(w[rest]) : std::string()});
        } else if (w[0] != "stop") {
            throw std::runtime_error("unexpected line in dot -Tplain output: " + line);
        }
    }
    return layout;
}

}  // namespace korva_test
