#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/media_facts.hpp"
#include "media_reader/reader_wire.hpp"
#include "media_reader/serve_requests.hpp"

// A media reader that fails as its file's name says, for the tests of the process
// that starts it; any other file it reads as the real one does.
//   abort.*      aborts (signal 6)
//   exit.*       exits with status 3
//   hang.*       never answers
//   oversized.*  announces an answer longer than any frame may be
//   garbled.*    answers a frame that holds no reading
//   meet_*.*     leaves a mark beside its file and reads it only once another
//                reader's mark is there too (within two seconds): else its
//                reading says "met no other reader"
namespace {

// Whether another process marked file's folder within two seconds of this one.
bool met_another(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  const std::string mine = "mark." + std::to_string(::getpid());
  std::ofstream(file.parent_path() / mine) << "here";
  for (int tries = 0; tries < 200; ++tries) {
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("mark.") && name != mine) return true;
    }
    ::usleep(10'000);
  }
  return false;
}

void answer_raw(const std::string& bytes) {
  if (::write(STDOUT_FILENO, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::_Exit(2);
  }
}

[[noreturn]] void hang() {
  for (;;) ::pause();
}

}  // namespace

int main() {
  using sorvane::media::MediaKind;
  using sorvane::media::ReadOptions;
  return sorvane::media_reader::serve_requests(
      STDIN_FILENO, STDOUT_FILENO,
      [](const std::filesystem::path& file, MediaKind kind, const ReadOptions& options) {
        const std::string name = file.stem().string();
        if (name == "abort") std::abort();
        if (name == "exit") std::_Exit(3);
        if (name == "hang") hang();
        if (name == "oversized") {
          answer_raw(std::string("\xff\xff\xff\x7f", 4));
          hang();
        }
        if (name == "garbled") {
          answer_raw(std::string("\x03\0\0\0\x07\x07\x07", 7));
          hang();
        }
        if (name.starts_with("meet_") && !met_another(file)) {
          sorvane::media::MediaReading alone;
          alone.problem = "met no other reader";
          return alone;
        }
        return sorvane::media::read_media(file, kind, options);
      });
}
