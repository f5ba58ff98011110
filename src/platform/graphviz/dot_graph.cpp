/*
 * Turns an in-memory graph into dot source. Names, ids, attribute names and values all pass
 * through the same quoting step, which escapes one character at a time and splits long results
 * into joined strings. Statements follow the order of the vectors, so equal graphs give equal
 * text.
 */
#include "platform/graphviz/dot_graph.hpp"

#include <algorithm>

#include "platform/text/text.hpp"

namespace korva_free::graphviz {
namespace {

// One character of `text` starting at `at`: a UTF-8 lead byte with its continuation bytes (at most
// four bytes in all), so a chunk boundary never falls inside a multi-byte character.
std::size_t character_length(std::string_view text, std::size_t at) {
    return text::first_code_point_size(text.substr(at));
}

std::string escaped(std::string_view character) {
    // A backslash is doubled, so a typed backslash followed by n stays literal text; only a real
    // line break becomes the \n escape.
    if (character == "\\") return "\\\\";
    if (character == "\"") return "\\\"";
    if (character == "\n") return "\\n";
    return std::string(character);
}

std::string attribute_list(const Attributes& attributes) {
    std::string out = " [";
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (i > 0) out += ", ";
        out += dot_quoted(attributes[i].name) + "=" + dot_quoted(attributes[i].value);
    }
    return out + "]";
}

}  // namespace

void Graph::set_attribute(std::string_view attribute, std::string value) {
    // A linear search; a replaced attribute keeps its original position in the output.
    const auto same = [&](const Attribute& a) { return a.name == attribute; };
    if (auto it = std::find_if(attributes.begin(), attributes.end(), same); it != attributes.end())
        it->value = std::move(value);
    else
        attributes.push_back({std::string(attribute), std::move(value)});
}

std::string dot_quoted(std::string_view text) {
    // Starting with one empty chunk makes empty text come out as "" rather than as nothing.
    std::vector<std::string> chunks(1);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = character_length(text, at);
        const std::string piece = escaped(text.substr(at, length));
        // The limit counts escaped bytes, and an escape pair is a single piece, so it is never
        // split. With 15999 bytes in the chunk, an escaped quote would make 16001, so it opens a
        // new chunk.
        if (chunks.back().size() + piece.size() > max_quoted_chunk) chunks.emplace_back();
        chunks.back() += piece;
        at += length;
    }
    std::string out;
    for (const std::string& chunk : chunks) {
        if (!out.empty()) out += " + ";
        out += '"' + chunk + '"';
    }
    return out;
}

std::string dot_text(const Graph& graph) {
    std::string out = "graph " + dot_quoted(graph.name) + " {\n";
    if (!graph.attributes.empty()) out += "  graph" + attribute_list(graph.attributes) + ";\n";
    for (const GraphNode& node : graph.nodes) {
        out += "  " + dot_quoted(node.id);
        if (!node.attributes.empty()) out += attribute_list(node.attributes);
        out += ";\n";
    }
    for (const GraphEdge& edge : graph.edges) {
        // The -- operator goes with the `graph` keyword above; dot accepts -> only in a `digraph`.
        out += "  " + dot_quoted(edge.tail) + " -- " + dot_quoted(edge.head);
        if (!edge.attributes.empty()) out += attribute_list(edge.attributes);
        out += ";\n";
    }
    return out + "}\n";
}

}  // namespace korva_free::graphviz
