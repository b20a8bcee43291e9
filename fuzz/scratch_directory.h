// A directory of the fuzzer's own for the files a target reads and writes: made once under
// $TMPDIR (scripts/fuzz points it at a memory file system, so that file writes and fsync() cost
// little) and removed when the fuzzer ends.
#pragma once

#include <filesystem>
#include <string_view>

namespace warden::fuzz {

// The directory, made on the first call; `name` names it (with the process id).
const std::filesystem::path& scratchDirectory(std::string_view name);

// Writes `bytes` as the whole contents of `path`.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace warden::fuzz
