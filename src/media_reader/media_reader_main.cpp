#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include "media/media_facts.hpp"
#include "media_reader/serve_requests.hpp"

// sorvane-media-reader: the job report starts it to read media files, so that a
// decoder that crashes or hangs takes only this process down. Requests come on
// stdin, readings go to stdout (media_reader/reader_wire.hpp).
int main() {
  // Ends with the thread that started it, even when that one is killed outright
  // in the middle of a file (between files, the end of stdin ends it).
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  return sorvane::media_reader::serve_requests(
      STDIN_FILENO, STDOUT_FILENO,
      [](const auto& file, sorvane::media::MediaKind kind, const auto& options) {
        return sorvane::media::read_media(file, kind, options);
      });
}
