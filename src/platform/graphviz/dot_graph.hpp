#pragma once
// A small undirected graph in the dot language: graph attributes, nodes and edges with attributes,
// kept in insertion order and written as dot text. Every identifier and value is written quoted
// and escaped, so no label, node name or attribute can change the structure of the graph.
#include <string>
#include <string_view>
#include <vector>

namespace korva_free::graphviz {

struct Attribute {
    std::string name{};
    std::string value{};
};
using Attributes = std::vector<Attribute>;

struct GraphNode {
    std::string id{};
    Attributes attributes{};
};

struct GraphEdge {
    std::string tail{};  // node ids
    std::string head{};
    Attributes attributes{};
};

struct Graph {
    std::string name{};
    Attributes attributes{};  // graph attributes, e.g. dpi
    std::vector<GraphNode> nodes{};
    std::vector<GraphEdge> edges{};

    // Sets a graph attribute, replacing an earlier value of the same name.
    void set_attribute(std::string_view attribute, std::string value);
};

// Labels longer than this many bytes (escaped) are written as quoted chunks joined with '+': dot
// rejects a single quoted string of more than about 16 KiB.
inline constexpr std::size_t max_quoted_chunk = 16000;

// `text` as a dot quoted string: '\' and '"' escaped, line breaks written as \n (a centred line
// break in a label). Long texts become "chunk" + "chunk", split between whole characters.
std::string dot_quoted(std::string_view text);

// The graph as dot text: `graph "name" {`, the graph attributes, the nodes, then the edges.
std::string dot_text(const Graph& graph);

}  // namespace korva_free::graphviz
