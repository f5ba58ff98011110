// Writing a file through a new file beside it: what the name holds afterwards for each thing found
// under it (nothing, a file, a symlink to a victim, a dangling symlink, a hard link), and failures
// that leave the directory as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "korva_free/errors.hpp"
#include "platform/files/replace_file.hpp"
#include "support/scratch_env.hpp"

using namespace korva_free;
using korva_test::TempDir;
namespace fs = std::filesystem;

namespace {

// Reads in binary mode, so NULs and line breaks come back as stored. A file that cannot be opened
// reads as an empty string, just like an empty file.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Directory iteration has no fixed order, hence the set. Links are listed under their own names,
// and a temporary file left behind would show up as an extra name.
std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// The NUL in the middle catches any step that treats the content as a C string: it would stop
// after "new" and lose four of the seven bytes.
const std::vector<std::uint8_t> kNew{'n', 'e', 'w', '\0', 'p', 'n', 'g'};

TEST(ReplaceFile, TheNameEndsUpHoldingTheNewBytesAndNothingElseChanges) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> plant;  // what is under "chart.png" (and beside it) before
        std::set<std::string> after;                // the directory's names afterwards
    };
    const Case cases[] = {
        {"no file yet", [](const TempDir&) {}, {"chart.png"}},
        {"a longer older file", [](const TempDir& d) { std::ofstream(d / "chart.png") << "an older, longer chart"; },
         {"chart.png"}},
        {"a symlink to a victim",
         [](const TempDir& d) {
             // The temporary stream closes at the end of the statement, so the text is in the file
             // before the link is made.
             std::ofstream(d / "victim.txt") << "victim";
             fs::create_symlink(d / "victim.txt", d / "chart.png");
         },
         {"chart.png", "victim.txt"}},
        {"a relative symlink to a victim",
         [](const TempDir& d) {
             std::ofstream(d / "victim.txt") << "victim";
             // A relative target is resolved from the directory that holds the link, not from the
             // working directory, so this link reaches the victim too.
             fs::create_symlink("victim.txt", d / "chart.png");
         },
         {"chart.png", "victim.txt"}},
        {"a dangling symlink", [](const TempDir& d) { fs::create_symlink(d / "nowhere.txt", d / "chart.png"); },
         {"chart.png"}},
        {"a hard link of a victim",
         [](const TempDir& d) {
             std::ofstream(d / "victim.txt") << "victim";
             // Both names now stand for one file. Writing in place through "chart.png" would
             // change the victim as well; only a new file under the name keeps them apart.
             fs::create_hard_link(d / "victim.txt", d / "chart.png");
         },
         {"chart.png", "victim.txt"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own directory, so nothing planted by one case is seen by the next.
        TempDir dir;
        c.plant(dir);
        files::replace_file(dir / "chart.png", kNew);
        EXPECT_EQ(entries(dir.path()), c.after) << c.what;
        // symlink_status does not follow links, so a symlink still in place fails here even when
        // its target is a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "chart.png"))) << c.what;
        EXPECT_EQ(file_text(dir / "chart.png"), std::string(kNew.begin(), kNew.end())) << c.what;
        if (c.after.count("victim.txt")) {
            EXPECT_EQ(file_text(dir / "victim.txt"), "victim") << c.what;
        }
    }
}

TEST(ReplaceFile, ANewFileTakesTheUsualModeAndAnEmptyContentIsWritten) {
    TempDir dir;
    // The mask belongs to the whole process, so it is set to a known value for one call and then
    // put back. With 022 the usual 0666 becomes 0644, the four permissions expected below.
    const mode_t old_mask = ::umask(022);
    files::replace_file(dir / "empty.png", {});
    ::umask(old_mask);
    EXPECT_EQ(file_text(dir / "empty.png"), "");
    EXPECT_EQ(fs::status(dir / "empty.png").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST(ReplaceFile, FailuresLeaveTheDirectoryAsItWas) {
    TempDir dir;
    // A directory holds the target name, so a file cannot be renamed over it. It starts empty,
    // which lets the loop below notice anything dropped inside it.
    fs::create_directory(dir / "chart.png");
    std::ofstream(dir / "kept.png") << "kept";
    struct Case {
        const char* what;
        fs::path path;
    };
    const Case cases[] = {
        {"a directory under the name", dir / "chart.png"},
        {"a missing directory", dir / "no_such_dir" / "chart.png"},
    };
    for (const Case& c : cases) {
        try {
            files::replace_file(c.path, kNew);
            // Records the failure without leaving the loop, so the directory is still checked for
            // this case.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const RuntimeError& e) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The system's reason after the colon is left open.
            EXPECT_EQ(std::string(e.what()).rfind("cannot write '" + c.path.string() + "': ", 0), 0u) << e.what();
        }
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"chart.png", "kept.png"})) << c.what;
        EXPECT_TRUE(fs::is_empty(dir / "chart.png")) << c.what;
    }
    // A NUL would cut the name short ("kept" here): nothing is written.
    const std::string with_nul = (dir / "kept").string() + std::string(1, '\0') + ".png";
    try {
        // The string carries its length, so the NUL and the ".png" after it reach the call. The
        // refusal is a ValueError, unlike the RuntimeError of the failed writes above.
        files::replace_file(with_nul, kNew);
        ADD_FAILURE() << "no error for a NUL";
    } catch (const ValueError& e) {
        // The doubled backslash stands for visible text: the message spells the NUL as the four
        // characters \x00.
        EXPECT_EQ(std::string(e.what()), "the file name '" + (dir / "kept").string() +
                                             "\\x00.png' holds a NUL character, which no file name can contain");
    }
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"chart.png", "kept.png"}));
    EXPECT_EQ(file_text(dir / "kept.png"), "kept");
}

}  // namespace
