// Running `dot`: the PATH search, failures of a stand-in `dot`, streams that would deadlock a naive
// runner, the PNG file, and (where Graphviz is installed) what the real `dot` reads from our text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "korva_free/errors.hpp"
#include "platform/graphviz/dot_runner.hpp"
#include "support/dot_plain.hpp"
#include "support/scratch_env.hpp"

using namespace korva_free;
using namespace korva_free::graphviz;
using korva_test::ScopedEnv;
using korva_test::TempDir;
using korva_test::write_script;

namespace {

// Binary mode keeps the PNG signature's line-ending bytes as they are. A missing file reads as an
// empty string.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the names as a set, so order does not matter and a stray temporary file makes the
// comparison fail.
std::set<std::string> entries(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// Returns the text of the RuntimeError that the call raises. With no exception it records a
// failure and returns an empty string, so the caller's comparisons still run; an exception of
// another type passes through and fails the test.
std::string message_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const RuntimeError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no RuntimeError";
    return {};
}

const Graph one_node{.name = "g", .nodes = {{"1", {{"label", "x"}}}}};

// The signature that opens each PNG file. The hex escape ends before the P, which is no hex digit,
// so the literal is eight bytes.
constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

TEST(FindOnPath, SearchesOnlyTheNamedDirectoriesInOrder) {
    TempDir root;
    for (const char* dir : {"empty", "plain_file", "directory", "good", "later", "cwd"})
        std::filesystem::create_directory(root / dir);
    // Created without execute permission, so its name matches but it cannot be run.
    write_script(root / "plain_file" / "dot", "exit 0\n", false);
    // Directories normally carry execute permission too, so a test of permissions alone would
    // accept this one.
    std::filesystem::create_directory(root / "directory" / "dot");
    write_script(root / "good" / "dot", "exit 0\n");
    write_script(root / "later" / "dot", "exit 0\n");
    // A runnable `dot` in the working directory is the bait for the empty PATH entries: by POSIX
    // custom an empty entry means the working directory, and a search that followed it would find
    // this script.
    write_script(root / "cwd" / "dot", "exit 0\n");
    const korva_test::ScopedWorkingDirectory in_cwd(root / "cwd");

    struct Case {
        const char* what;
        std::string path;
        std::optional<std::filesystem::path> found;
    };
    const std::string r = root.path().string();
    const Case cases[] = {
        {"the first directory that holds it", r + "/empty:" + r + "/good:" + r + "/later", root / "good" / "dot"},
        {"a file without execute permission and a directory are skipped",
         r + "/plain_file:" + r + "/directory:" + r + "/later", root / "later" / "dot"},
        {"empty entries never mean the working directory", "::" + r + "/empty:", std::nullopt},
        {"an empty PATH finds nothing", "", std::nullopt},
        {"an empty directory finds nothing", r + "/empty", std::nullopt},
    };
    for (const Case& c : cases) {
        // Holds for one case only; the next case sets a PATH of its own.
        const ScopedEnv path("PATH", c.path);
        EXPECT_EQ(c.found, find_on_path("dot")) << c.what;
    }
}

TEST(RunDot, WithoutDotEveryOperationRaisesTheMissingRendererErrorAndWritesNothing) {
    TempDir empty, out;
    // An empty directory as the whole PATH hides a `dot` that is installed on the machine.
    const ScopedEnv path("PATH", empty.path().string());
    const std::string message = message_of([] { require_dot(); });
    EXPECT_EQ(0u, message.rfind("Graphviz 'dot' binary not found.\n"
                                "To use plot_tree(), please install Graphviz via one of the following methods:\n",
                                0));
    std::istringstream lines(message);
    std::string line;
    int count = 0;
    // The first two lines are the heading checked above; each line after them must be a list item.
    // Five lines in total therefore means three ways to install.
    while (std::getline(lines, line))
        if (++count > 2) {
            EXPECT_EQ(0u, line.rfind("- ", 0)) << line;
        }
    EXPECT_EQ(5, count);

    // Each operation must give exactly the message of require_dot, so a missing program is told
    // apart from a failed run wherever it is noticed.
    EXPECT_EQ(message, message_of([] { render_png(one_node); }));
    EXPECT_EQ(message, message_of([] { render_plain(one_node); }));
    EXPECT_EQ(message, message_of([&] { write_png(one_node, out / "tree.png"); }));
    EXPECT_TRUE(entries(out.path()).empty());
}

// A stand-in `dot` on a PATH of its own.
class FakeDot : public ::testing::Test {
protected:
    // Writes the script under the same name each time, so a loop over cases replaces the previous
    // `dot`.
    void install(const std::string& body) { write_script(bin / "dot", body); }

    // Declared before the PATH entry below because members are built in this order and its value
    // needs the directory's name. On the way out PATH is restored first, then the directories go.
    TempDir bin, out;
    // The script's directory comes first, so it wins over an installed `dot`. The system
    // directories stay on the PATH for the cat, head, sleep and other programs the scripts call.
    ScopedEnv path{"PATH", bin.path().string() + ":/usr/bin:/bin"};
};

TEST_F(FakeDot, AFailingDotRaisesItsStandardErrorAndLeavesFilesAlone) {
    struct Case {
        const char* what;
        std::string body;
        std::string message_start;
    };
    // The first two scripts read their input to the end before they finish; the last one kills its
    // own shell without reading any, so the signal must be reported even though the input was not
    // taken.
    const Case cases[] = {
        {"exit status 1", "cat >/dev/null\necho 'Error: <stdin>: syntax error in line 3' >&2\nexit 1\n",
         "Graphviz 'dot' failed with exit status 1:\nError: <stdin>: syntax error in line 3\n"},
        {"success without output", "cat >/dev/null\nexit 0\n", "Graphviz 'dot' produced no output"},
        {"ended by a signal", "kill -9 $$\n", "Graphviz 'dot' was ended by signal 9"},
    };
    std::ofstream(out / "kept.png") << "old picture";
    for (const Case& c : cases) {
        install(c.body);
        // Only the start is compared, which leaves room for whatever follows the quoted error
        // text.
        EXPECT_EQ(0u, message_of([] { render_png(one_node); }).rfind(c.message_start, 0)) << c.what;
        EXPECT_EQ(0u, message_of([&] { write_png(one_node, out / "new.png"); }).rfind(c.message_start, 0)) << c.what;
        EXPECT_EQ(0u, message_of([&] { write_png(one_node, out / "kept.png"); }).rfind(c.message_start, 0)) << c.what;
        // Neither "new.png" nor a temporary file may remain, and the older picture must keep its
        // place.
        EXPECT_EQ(std::set<std::string>{"kept.png"}, entries(out.path())) << c.what;
        EXPECT_EQ("old picture", file_text(out / "kept.png")) << c.what;
    }
}

// What a `dot` prints with success is written only when it is a PNG image: anything else raises and
// leaves the files alone.
TEST_F(FakeDot, OutputThatIsNoPngImageIsNeitherReturnedNorWritten) {
    struct Case {
        const char* what;
        std::string body;
        std::string message;
    };
    // The byte counts are those of the printf text: \211 is one octal escape, so with "PNG" it
    // makes 4 bytes, the right beginning but too short for the eight-byte signature.
    const Case cases[] = {
        {"text instead of a picture", "cat >/dev/null\nprintf 'Warning: no picture'\n",
         "Graphviz 'dot' printed 19 bytes that are not a PNG image"},
        {"a signature cut short", "cat >/dev/null\nprintf '\\211PNG'\n",
         "Graphviz 'dot' printed 4 bytes that are not a PNG image"},
        {"another picture format", "cat >/dev/null\nprintf 'GIF89a'\n",
         "Graphviz 'dot' printed 6 bytes that are not a PNG image"},
    };
    std::ofstream(out / "kept.png") << "old picture";
    for (const Case& c : cases) {
        install(c.body);
        EXPECT_EQ(c.message, message_of([] { render_png(one_node); })) << c.what;
        EXPECT_EQ(c.message, message_of([&] { write_png(one_node, out / "kept.png"); })) << c.what;
        EXPECT_EQ(std::set<std::string>{"kept.png"}, entries(out.path())) << c.what;
        EXPECT_EQ("old picture", file_text(out / "kept.png")) << c.what;
    }
}

// A `dot` that floods its output or hangs (with its streams open or closed) is stopped at its limits,
// and a message quotes only the start of a long standard error; the plain layout text is not checked
// for a signature. Every diagram takes the limits of dot_limits.
TEST_F(FakeDot, ADotThatFloodsOrHangsIsStoppedAtItsLimits) {
    // Pins the limits that ordinary diagrams get; the cases below pass much smaller ones to
    // run_dot directly.
    EXPECT_EQ(dot_limits.time, std::chrono::seconds(60));
    EXPECT_EQ(dot_limits.output_bytes, std::size_t{64} * 1024 * 1024);
    EXPECT_EQ(dot_limits.kept_error_bytes, std::size_t{64} * 1024);
    // Short waits for the hangs, generous ones (for a loaded machine) where the program ends by itself.
    const ProcessLimits hang{std::chrono::milliseconds(300), 1000, 10}, slow{std::chrono::seconds(20), 1000, 10};
    struct Case {
        const char* what;
        std::string body;
        ProcessLimits limits;
        std::string message;
    };
    // With 10 bytes of standard error kept, "Error: 0123456789" (17 bytes) is cut after "Error:
    // 012" and 7 are reported as left out. The endless "e" lines fill the 10 bytes with five
    // lines; how many more arrive depends on timing, so that expected text stops at the bracket.
    // The exec makes the flooding or sleeping program take the shell's place, so it is the very
    // process that was started.
    const Case cases[] = {
        {"a flood of output", "cat >/dev/null\nexec yes\n", slow,
         "Graphviz 'dot' printed more than 1000 bytes and was stopped"},
        {"a hang before reading", "exec sleep 30\n", hang,
         "Graphviz 'dot' did not finish within 0.3 seconds and was stopped"},
        {"a hang with its streams closed", "exec sleep 30 </dev/null >/dev/null 2>&1\n", hang,
         "Graphviz 'dot' did not finish within 0.3 seconds and was stopped"},
        {"a flood of errors that never ends", "cat >/dev/null\nexec yes e >&2\n", hang,
         "Graphviz 'dot' did not finish within 0.3 seconds and was stopped:\ne\ne\ne\ne\ne\n\n["},
        {"a long error", "cat >/dev/null\nprintf 'Error: 0123456789' >&2\nexit 3\n", slow,
         "Graphviz 'dot' failed with exit status 3:\nError: 012\n[7 more bytes of standard error]"},
    };
    for (const Case& c : cases) {
        install(c.body);
        const auto start = std::chrono::steady_clock::now();
        const std::string message = message_of([&] { run_dot({"-Tplain"}, dot_text(one_node), c.limits); });
        // Compares the start only, cut to the expected length, so a mismatch prints both texts.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.what;
        // Half the 30 seconds of the sleeps, and less than the 20 seconds of the generous limit: a
        // runner that waited for the program to end, or for that limit to pass, fails here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << c.what;
    }
    install("cat >/dev/null\nprintf 'graph 1 2 3\\nstop\\n'\n");
    EXPECT_EQ("graph 1 2 3\nstop\n", render_plain(one_node));
}

TEST_F(FakeDot, ArgumentsReachDotVerbatimWithoutAShell) {
    // Prints each argument in brackets, so one that was split, joined or expanded would change the
    // output.
    install("for a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
    // Makes the empty directory the working directory: had a shell run the "touch P", the new file
    // would appear there and fail the last check.
    const korva_test::ScopedWorkingDirectory in_out(out.path());
    EXPECT_EQ("[-Tpng][x; touch P $(id)][*]", run_dot({"-Tpng", "x; touch P $(id)", "*"}, ""));
    EXPECT_TRUE(entries(out.path()).empty());
}

TEST_F(FakeDot, LargeOutputBeforeReadingTheInputDoesNotDeadlock) {
    // Writes 3 MB to standard output and 2 MB to standard error before reading any input, then
    // reports how many input bytes arrived.
    install("head -c 3000000 /dev/zero\nhead -c 2000000 /dev/zero >&2\nwc -c\n");
    // The input is also far larger than a pipe holds. A runner that wrote it all first would wait
    // for the script, which waits for its full output to be read; reading standard output to its
    // end first would stall on standard error.
    const std::string input(3000000, 'x');
    const std::string output = run_dot({}, input);
    // The 3000000 zero bytes, then "3000000" and a line break from wc, 8 bytes more. The 2 MB of
    // standard error must not be mixed in.
    ASSERT_EQ(3000000u + 8u, output.size());
    EXPECT_EQ("3000000\n", output.substr(3000000));
}

TEST_F(FakeDot, ADotThatStopsReadingEndsTheInputQuietly) {
    install("printf 'early'\n");
    // The script ends with most of the 4 MB unread, so writing the rest meets a closed pipe. That
    // must neither raise an error nor end the test process through SIGPIPE; the output still
    // counts.
    EXPECT_EQ("early", run_dot({}, std::string(4000000, 'x')));
}

TEST_F(FakeDot, ThePngFileIsNamedLiterallyAndReplacedWhole) {
    // The octal escapes spell the PNG signature, 211 for hex 89 and 032 for hex 1A, so the output
    // passes the check for a picture.
    install("cat >/dev/null\nprintf '\\211PNG\\r\\n\\032\\npicture bytes'\n");
    const std::string picture = std::string(kPngSignature) + "picture bytes";
    const korva_test::ScopedWorkingDirectory in_out(out.path());
    // A relative name full of shell syntax: it must become one file of exactly this name in the
    // working directory.
    const std::string name = "x; touch P $(id).png";
    // 27 bytes against the new picture's 21, so overwriting in place without cutting the file
    // would leave six old bytes at its end.
    std::ofstream(name) << "an older and longer picture";
    const std::vector<std::uint8_t> written = write_png(one_node, name);
    EXPECT_EQ(picture, std::string(written.begin(), written.end()));
    EXPECT_EQ(std::set<std::string>{name}, entries(out.path()));
    EXPECT_EQ(picture, file_text(name));

    // A name that is nothing but the extension is used as it stands.
    write_png(one_node, out / ".png");
    EXPECT_EQ(picture, file_text(out / ".png"));

    // The error must name the file that could not be written, and the failed attempt must leave no
    // new entry among the two files already there.
    const std::string message = message_of([&] { write_png(one_node, out / "no_such_dir" / "tree.png"); });
    EXPECT_NE(std::string::npos, message.find("tree.png")) << message;
    EXPECT_EQ((std::set<std::string>{name, ".png"}), entries(out.path()));
}

// The real `dot`.
class InstalledDot : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running, so machines without Graphviz report a
    // skip, not a failure.
    void SetUp() override {
        if (!find_on_path("dot")) GTEST_SKIP() << "Graphviz 'dot' is not installed";
    }
};

TEST_F(InstalledDot, LabelsAndNamesReadBackLiterally) {
    std::string long_label;
    // Every tenth of the 3000 pieces ends with a line break, which gives 300 lines. Quotes,
    // backslashes and multi-byte characters recur throughout, so the real `dot` has to join and
    // unescape them all to return the same label.
    for (int i = 0; i < 3000; ++i) long_label += i % 10 == 9 ? "ŷ≤\"\\x\n" : "ŷ≤\"\\x ";
    // Left unescaped, this name would close its quotes and add nodes and an edge of its own, which
    // the counts below would show.
    const std::string injected = "a\"; \"2\" -- \"3";
    Graph g{.name = "sarvo_tree", .nodes = {{"1", {{"label", "a\"b\\N"}, {"shape", "box"}}},
                                            {injected, {{"label", "two\nlines ≠ 'red'"}}},
                                            {"3", {{"label", long_label}}}}};
    // The edge must quote the name just as the node does; a different spelling would make `dot`
    // create a fourth node.
    g.edges.push_back({"1", injected, {{"label", "True"}}});
    const korva_test::PlainLayout layout = korva_test::parse_plain(render_plain(g));
    // Stops the test on a wrong count, since the lines below index the nodes. They also rely on
    // the nodes coming back in the order they were written.
    ASSERT_EQ(3u, layout.nodes.size());
    EXPECT_EQ("a\"b\\N", layout.nodes[0].label);
    EXPECT_EQ(injected, layout.nodes[1].name);
    EXPECT_EQ("two\nlines ≠ 'red'", layout.nodes[1].label);
    EXPECT_EQ(long_label, layout.nodes[2].label);
    ASSERT_EQ(1u, layout.edges.size());
    EXPECT_EQ("True", layout.edges[0].label);

    // As drawn: the backslash and the N stay text, not the node-name escape.
    const std::string svg = run_dot({"-Tsvg"}, dot_text(g));
    EXPECT_NE(std::string::npos, svg.find(">a&quot;b\\N</text>")) << svg.substr(0, 2000);
}

// A PNG begins with 8 signature bytes, then the header chunk's 4-byte length and 4-byte type, so
// the width is at offset 16, high byte first. Bytes 0, 0, 4, 210 give 4 × 256 + 210 = 1234. The
// data must hold at least 20 bytes.
std::uint32_t png_width(const std::vector<std::uint8_t>& png) {
    return (std::uint32_t{png[16]} << 24) | (std::uint32_t{png[17]} << 16) | (std::uint32_t{png[18]} << 8) | png[19];
}

TEST_F(InstalledDot, PngIsDrawnAtTheGraphsResolution) {
    Graph g{.name = "revuvi_tree",
            .nodes = {{"1", {{"label", "x1 ≤ 3.14"}, {"shape", "box"}, {"style", "rounded, filled"},
                             {"fillcolor", "burlywood1"}}},
                      {"2", {{"label", "[Node 2], N: 40\nR²: -, RMSE: 1.20\nMean(y): 3.40"}}},
                      {"3", {{"label", "ŷ = 2.0 + -1.3×x3"}}}},
            .edges = {{"1", "2", {{"label", "True"}}}, {"1", "3", {{"label", "False"}}}}};
    g.set_attribute("dpi", "500");
    const double plain_width = korva_test::parse_plain(render_plain(g)).width;
    const std::vector<std::uint8_t> png = render_png(g);
    // Guards the reads that follow: the signature in bytes 0 to 7 and the width in bytes 16 to 19.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n"), std::string(png.begin(), png.begin() + 8));
    // The plain layout gives the width in inches without the margin, which adds 4 points (1/72
    // inch each) on either side. A width of 2 inches gives (2 + 8/72) × 500, about 1056 pixels;
    // the tolerance of 2 takes up rounding.
    EXPECT_NEAR((plain_width + 8.0 / 72.0) * 500.0, png_width(png), 2.0);

    TempDir out;
    write_png(g, out / "tree_plot_abc.png");
    const std::string written = file_text(out / "tree_plot_abc.png");
    // The file comes from a second run of `dot`, so this also relies on equal text being drawn to
    // equal bytes.
    EXPECT_EQ(std::string(png.begin(), png.end()), written);
}

}  // namespace
