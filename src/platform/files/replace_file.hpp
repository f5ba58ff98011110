#pragma once
// Every file the library writes is written through a new file of its own beside the target, renamed
// over the target once complete. The name then holds either the old content or the whole new one,
// never a part, and a symlink (or a hard link) found under the name is replaced, not written through.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace korva_free::files {

// Writes `bytes` as the new content of `path`, used literally (no search, no expansion). The new file
// is created with mode 0666 less the umask, as a new target would be. RuntimeError "cannot write
// '<path>': <reason>" when the file cannot be created, written or renamed (nothing is left behind, an
// existing file keeps its content); ValueError for a path holding a NUL character, which no file name
// can contain.
void replace_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace korva_free::files
