#pragma once

#include <filesystem>
#include <vector>

// The mirror folders the window remembers, in system/mirrors.txt of the runtime
// tree, and which list a run of the window takes: KELM_MIRRORS when it is set,
// else the remembered one.
namespace sorvane {

// system/mirrors.txt under runtime_root.
std::filesystem::path stored_mirrors_file(const std::filesystem::path& runtime_root);

// The remembered folders, in the order added; none when the file does not
// exist. Blank lines are passed over. Throws std::filesystem::filesystem_error
// ("path: cause") when the file exists and cannot be read.
std::vector<std::filesystem::path> read_stored_mirrors(const std::filesystem::path& runtime_root);

// Replaces the remembered list in one rename (a temporary file first, flushed),
// so a crash leaves the old list or the new one, never half of it. One folder a
// line, ASCII: a byte outside printable ASCII, and '%', as %XX. Throws as
// write_file_replacing does; the old list then stands.
void write_stored_mirrors(const std::filesystem::path& runtime_root,
                          const std::vector<std::filesystem::path>& mirrors);

// The mirrors a run started from the window files to, and where they come from.
struct WindowMirrors {
  std::vector<std::filesystem::path> folders;
  // KELM_MIRRORS is set (and not blank): it wins, and the window shows its list
  // without letting it be changed.
  bool from_environment = false;
};

// KELM_MIRRORS when set, else the remembered list (see read_stored_mirrors).
WindowMirrors window_mirrors(const std::filesystem::path& runtime_root);

}  // namespace sorvane
