/*
 * Writes a buffer to a uniquely named file in the target's directory, closes it, then renames it
 * over the target. The first error met on the way is kept, the partial file is removed, and that
 * error is thrown with the target's name.
 */
#include "platform/files/replace_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "korva_free/errors.hpp"
#include "platform/text/python_str.hpp"

namespace korva_free::files {
namespace {

[[noreturn]] void fail_writing(const std::filesystem::path& file, int error) {
    throw RuntimeError("cannot write '" + file.string() + "': " + std::strerror(error));
}

struct PartialFile {
    std::filesystem::path path;
    int fd = -1;
};

// A file of our own beside `file`: O_EXCL never opens an existing name, a symlink included.
PartialFile create_partial_file(const std::filesystem::path& file) {
    // Process id plus counter keeps names apart between processes and threads; each retry takes a
    // fresh number.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            ".korva-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".partial";
        // Staying in the target's directory keeps both names on one filesystem, which rename()
        // needs.
        PartialFile partial{file.parent_path() / name};
        partial.fd = ::open(partial.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (partial.fd >= 0) return partial;
        // Only a taken name is worth another attempt; other errors would just repeat.
        if (errno != EEXIST) fail_writing(file, errno);
    }
    fail_writing(file, EEXIST);
}

// 0 when every byte reached the file, else the error.
int write_all(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write() may accept fewer bytes than asked, so the loop resumes at `done`.
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return errno;
        // Zero progress would otherwise loop forever.
        if (wrote == 0) return EIO;
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

}  // namespace

void replace_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    if (path.native().find('\0') != std::string::npos)
        throw ValueError("the file name " + text::python_repr(path.native()) +
                         " holds a NUL character, which no file name can contain");
    const PartialFile partial = create_partial_file(path);
    int error = write_all(partial.fd, bytes);
    // close() can report a delayed write failure, but an earlier error takes precedence.
    if (::close(partial.fd) != 0 && error == 0) error = errno;
    // rename() replaces the name itself: a symlink there is not followed.
    if (error == 0 && ::rename(partial.path.c_str(), path.c_str()) != 0) error = errno;
    if (error == 0) return;
    ::unlink(partial.path.c_str());
    // `error` was saved beforehand because unlink() may overwrite errno.
    fail_writing(path, error);
}

}  // namespace korva_free::files
