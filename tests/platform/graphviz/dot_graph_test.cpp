// The dot-text writer: layout of the text, quoting of every identifier and value, long labels.
#include <gtest/gtest.h>

#include <string>

#include "platform/graphviz/dot_graph.hpp"

using namespace korva_free::graphviz;

namespace {

// A split node with two leaves, in the shape of a drawn tree. It is returned by value, so a test
// can change its copy without touching the golden one.
Graph small_tree() {
    Graph g{.name = "revuvi_tree"};
    g.set_attribute("dpi", "200");
    const Attributes split{{"shape", "box"}, {"style", "rounded, filled"}, {"fillcolor", "burlywood1"}};
    const Attributes leaf{{"shape", "box"}, {"style", "rounded, filled"}, {"fillcolor", "darkolivegreen1"}};
    auto with_label = [](std::string label, Attributes style) {
        // Attributes are written in the order they are stored, so the label goes to the front to
        // match the golden text. The style is a copy, which lets both leaves start from the same
        // list.
        style.insert(style.begin(), {"label", std::move(label)});
        return style;
    };
    g.nodes.push_back({"1", with_label("x1 ≤ 3.14", split)});
    // The label holds real line breaks; the golden text shows each as a backslash and an n.
    g.nodes.push_back({"2", with_label("[Node 2], N: 40\nR²: 0.50, RMSE: 1.20\nMean(y): 3.40", leaf)});
    g.nodes.push_back({"3", with_label("[Node 3], N: 60\nR²: -, RMSE: 0.00\nMean(y): 7.00", leaf)});
    g.edges.push_back({"1", "2", {{"label", "True"}}});
    g.edges.push_back({"1", "3", {{"label", "False"}}});
    return g;
}

TEST(DotText, SmallTreeIsWrittenAsGolden) {
    const std::string expected =
        "graph \"revuvi_tree\" {\n"
        "  graph [\"dpi\"=\"200\"];\n"
        "  \"1\" [\"label\"=\"x1 ≤ 3.14\", \"shape\"=\"box\", \"style\"=\"rounded, filled\", \"fillcolor\"=\"burlywood1\"];\n"
        "  \"2\" [\"label\"=\"[Node 2], N: 40\\nR²: 0.50, RMSE: 1.20\\nMean(y): 3.40\", \"shape\"=\"box\", "
        "\"style\"=\"rounded, filled\", \"fillcolor\"=\"darkolivegreen1\"];\n"
        "  \"3\" [\"label\"=\"[Node 3], N: 60\\nR²: -, RMSE: 0.00\\nMean(y): 7.00\", \"shape\"=\"box\", "
        "\"style\"=\"rounded, filled\", \"fillcolor\"=\"darkolivegreen1\"];\n"
        "  \"1\" -- \"2\" [\"label\"=\"True\"];\n"
        "  \"1\" -- \"3\" [\"label\"=\"False\"];\n"
        "}\n";
    // The whole text is compared, so a change of order, indentation or quoting anywhere in the
    // writer shows up here.
    EXPECT_EQ(expected, dot_text(small_tree()));
}

TEST(DotText, SettingAGraphAttributeReplacesItsValue) {
    Graph g = small_tree();
    // The graph already has a "dpi", so a second entry would make the count below 2.
    g.set_attribute("dpi", "500");
    ASSERT_EQ(1u, g.attributes.size());
    EXPECT_NE(std::string::npos, dot_text(g).find("  graph [\"dpi\"=\"500\"];\n"));
    // With no attributes at all, both the "graph [...]" line and the brackets after the node are
    // left out.
    const Graph bare{.name = "g", .nodes = {{"a", {}}}};
    EXPECT_EQ("graph \"g\" {\n  \"a\";\n}\n", dot_text(bare));
}

TEST(DotQuoted, EscapesWhatDotWouldReadAsSyntaxOrEscapes) {
    struct Case {
        const char* what;
        std::string text;
        std::string quoted;
    };
    // The expected strings are escaped twice, once for C++ and once for dot. For the quote case
    // the literal stands for "a\"b" with its outer quotes, six characters for three of input.
    const Case cases[] = {
        {"plain text", "x1", "\"x1\""},
        {"empty text", "", "\"\""},
        {"a quote", "a\"b", "\"a\\\"b\""},
        {"a backslash before a label escape", "a\\N", "\"a\\\\N\""},
        {"a trailing backslash", "a\\", "\"a\\\\\""},
        {"line breaks", "one\ntwo\n", "\"one\\ntwo\\n\""},
        {"dot syntax inside a name", "x\"; \"2\" -- \"3", "\"x\\\"; \\\"2\\\" -- \\\"3\""},
        {"an HTML-like label stays text", "<b>bold</b>", "\"<b>bold</b>\""},
        {"UTF-8 passes unchanged", "ŷ = 2.0 + -1.3×x3 ≠ ≤*", "\"ŷ = 2.0 + -1.3×x3 ≠ ≤*\""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.quoted, dot_quoted(c.text)) << c.what;
}

// Undoes dot_quoted: splits at the " + " joints, checks each chunk's size, unescapes.
std::string read_back(const std::string& quoted, std::size_t& chunks) {
    std::string out;
    chunks = 0;
    std::size_t i = 0;
    while (i < quoted.size()) {
        EXPECT_EQ('"', quoted[i]) << "chunk " << chunks << " does not open with a quote";
        std::size_t chunk_bytes = 0;
        // Counts the bytes between the quotes as written, so an escape pair counts as two. That is
        // the measure the limit applies to.
        for (++i; quoted[i] != '"'; ++i, ++chunk_bytes) {
            if (quoted[i] == '\\') {
                // Steps over the backslash and takes the next character at once; otherwise an
                // escaped quote would look like the end of the chunk.
                const char next = quoted[++i];
                ++chunk_bytes;
                // Only n stands for something else, a line break. An escaped quote or backslash is
                // the second character itself.
                out += next == 'n' ? '\n' : next;
            } else {
                out += quoted[i];
            }
        }
        EXPECT_LE(chunk_bytes, max_quoted_chunk);
        ++chunks;
        ++i;
        if (i < quoted.size()) {
            EXPECT_EQ(" + ", quoted.substr(i, 3));
            // Lands on the next chunk's opening quote, which the top of the loop checks. A joint
            // with nothing after it would end the loop unnoticed here.
            i += 3;
        }
    }
    return out;
}

// Continuation bytes have the form 10xxxxxx. "≤" is E2 89 A4, so a split after E2 would put 89
// behind the quote, and 89 & C0 is 80. The offset 4 skips the space, plus, space and quote of the
// joint.
bool valid_utf8_pieces(const std::string& quoted) {
    // A chunk boundary inside a character would leave a continuation byte right after an opening quote.
    for (std::size_t at = quoted.find(" + \""); at != std::string::npos; at = quoted.find(" + \"", at + 1))
        if ((static_cast<unsigned char>(quoted[at + 4]) & 0xC0) == 0x80) return false;
    return true;
}

TEST(DotQuoted, LongLabelsBecomeChunksSplitBetweenWholeCharactersAndEscapes) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t chunks;
    };
    std::string repeated_sign;
    for (int i = 0; i < 12000; ++i) repeated_sign += "≤";  // 3 bytes each, a chunk size not divisible by 3
    // The chunk counts follow from the escaped length, not the input length. The "a" with 20000
    // backslashes becomes 1 + 40000 bytes, and the 9000 quotes and 9000 line breaks become 36000.
    // The leading "a" makes every pair start at an odd offset, where an even chunk size would cut
    // through one.
    const Case cases[] = {
        {"just below the limit stays one string", std::string(max_quoted_chunk, 'x'), 1},
        {"one byte over the limit", std::string(max_quoted_chunk + 1, 'x'), 2},
        {"multi-byte characters", repeated_sign, 3},
        {"escape pairs at an odd offset", "a" + std::string(20000, '\\'), 3},
        {"quotes and line breaks", std::string(9000, '"') + std::string(9000, '\n'), 3},
    };
    for (const Case& c : cases) {
        const std::string quoted = dot_quoted(c.text);
        std::size_t chunks = 0;
        // Fills in the chunk count as well, so it has to run before the count is compared. Equal
        // text alone would not show that the string was split.
        EXPECT_EQ(c.text, read_back(quoted, chunks)) << c.what;
        EXPECT_EQ(c.chunks, chunks) << c.what;
        EXPECT_TRUE(valid_utf8_pieces(quoted)) << c.what;
    }
}

}  // namespace
