/*
 * Loads a fixture file into memory as lists of string tokens per key, and turns them into numbers,
 * flags, vectors or matrices only when a test asks for them. Loading checks the layout alone, so a
 * malformed value surfaces as a std::runtime_error from the accessor that reads it. The scalar
 * accessors go through one check that the key holds exactly one token, and reals share one strict
 * parser. A separate helper lists the fixture files of a folder so that tests can loop over them.
 */
#pragma once
// A tiny reader for the text fixtures under tests/fixtures/.
//
// Format: one entry per line, `key token token ...`; a line that starts with blanks continues the
// entry above (matrix rows); lines starting with '#' are comments. Reals may be written in decimal or
// as C99 hex floats (Python's float.hex), which strtod reads back exactly; `none` marks a missing
// value. A matrix entry starts with its row and column counts, then the values row by row.
#include <Eigen/Core>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace korva_test {

class Fixture {
public:
    static Fixture load(const std::filesystem::path& path) {
        std::ifstream in(path);
        if (!in) throw std::runtime_error("cannot open fixture " + path.string());
        Fixture fx;
        fx.path_ = path.string();
        // The current key outlives each line, which lets a continuation line add to the entry
        // above.
        std::string line, current;
        while (std::getline(in, line)) {
            // Skipped before the continuation test, so an empty or comment line between matrix
            // rows does not end the entry. An indented # is not a comment: its words become
            // values.
            if (line.empty() || line[0] == '#') continue;
            std::istringstream words(line);
            std::string token;
            const bool continuation = line[0] == ' ' || line[0] == '\t';
            if (!continuation) {
                words >> current;
                if (fx.entries_.count(current)) throw std::runtime_error("duplicate key " + current);
                fx.order_.push_back(current);
                // Creates the entry even when no value follows, so has() finds the key and
                // vector() gives length 0.
                fx.entries_[current];
            } else if (current.empty()) {
                throw std::runtime_error("continuation line before any key in " + fx.path_);
            }
            while (words >> token) fx.entries_[current].push_back(token);
        }
        return fx;
    }

    const std::string& path() const { return path_; }
    bool has(const std::string& key) const { return entries_.count(key) != 0; }
    const std::vector<std::string>& keys() const { return order_; }

    // The reference points into this fixture's map and must not outlive the fixture.
    const std::vector<std::string>& tokens(const std::string& key) const {
        auto it = entries_.find(key);
        if (it == entries_.end()) throw std::runtime_error("fixture " + path_ + " has no key " + key);
        return it->second;
    }
    std::string text(const std::string& key) const { return single(key); }
    bool is_none(const std::string& key) const { return single(key) == "none"; }
    double number(const std::string& key) const { return to_double(single(key)); }
    // Test for none first, because number() throws on that word.
    std::optional<double> optional_number(const std::string& key) const {
        if (is_none(key)) return std::nullopt;
        return number(key);
    }
    long integer(const std::string& key) const { return std::stol(single(key)); }
    bool boolean(const std::string& key) const {
        const std::string t = single(key);
        if (t == "true") return true;
        if (t == "false") return false;
        throw std::runtime_error("not a boolean: " + key + " = " + t);
    }
    Eigen::VectorXd vector(const std::string& key) const {
        const auto& t = tokens(key);
        Eigen::VectorXd v(static_cast<Eigen::Index>(t.size()));
        for (std::size_t i = 0; i < t.size(); ++i) v(static_cast<Eigen::Index>(i)) = to_double(t[i]);
        return v;
    }
    Eigen::MatrixXd matrix(const std::string& key) const {
        const auto& t = tokens(key);
        if (t.size() < 2) throw std::runtime_error("matrix " + key + " without its dimensions");
        const long rows = std::stol(t[0]), cols = std::stol(t[1]);
        // For a 2 by 3 matrix the entry must hold 2 + 6 = 8 tokens, however they are split over
        // lines.
        if (static_cast<long>(t.size()) != 2 + rows * cols)
            throw std::runtime_error("matrix " + key + " has the wrong number of values");
        Eigen::MatrixXd m(rows, cols);
        // Token 2 + r * cols + c holds element (r, c): in a 2 by 3 matrix, (1, 2) is token 7, the
        // last.
        for (long r = 0; r < rows; ++r)
            for (long c = 0; c < cols; ++c) m(r, c) = to_double(t[static_cast<std::size_t>(2 + r * cols + c)]);
        return m;
    }

private:
    std::string single(const std::string& key) const {
        const auto& t = tokens(key);
        if (t.size() != 1) throw std::runtime_error("key " + key + " does not hold one value");
        return t[0];
    }
    static double to_double(const std::string& s) {
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        // Rejects text with no leading number, such as none, and text with anything left after it,
        // such as 1.5x.
        if (end == s.c_str() || *end != '\0') throw std::runtime_error("not a number: " + s);
        return v;
    }

    std::string path_;
    std::map<std::string, std::vector<std::string>> entries_;
    // Keys in file order, which the map loses by sorting them.
    std::vector<std::string> order_;
};

// The fixture files of a folder under KORVA_FIXTURE_DIR whose names start with `prefix`, sorted.
inline std::vector<std::filesystem::path> fixture_files(const std::string& folder, const std::string& prefix = "") {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KORVA_FIXTURE_DIR) / folder)) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 can match only at the start of the name; an empty prefix matches
        // every name.
        if (entry.is_regular_file() && name.rfind(prefix, 0) == 0) files.push_back(entry.path());
    }
    // Directory iteration has no specified order, so sorting keeps the list the same between runs.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace korva_test
