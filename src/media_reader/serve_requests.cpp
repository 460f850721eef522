/*
 * Answers framed requests one at a time. Each header gives the length of the payload to read, the
 * decoded request goes to the caller's read function, and the encoded reading is written back
 * before the next header is read. A std::exception from any of these steps, the read function
 * included, ends the loop with status 1.
 */
#include "media_reader/serve_requests.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "media_reader/reader_wire.hpp"

namespace sorvane::media_reader {

namespace {

// Fills bytes from fd; false when fd ends before the first byte.
bool read_exact(int fd, std::string& bytes) {
  std::size_t done = 0;
  // An empty buffer returns true without a read, so a frame of length 0 still reaches the decoder.
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::system_error(errno, std::generic_category(), "reading a request");
    if (got == 0) {
      if (done == 0) return false;
      throw MalformedMessage("the request ends after " + std::to_string(done) + " bytes");
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) throw std::system_error(errno, std::generic_category(), "writing a reading");
    // write may take only part of the bytes; the rest goes round again.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

int serve_requests(int in, int out, const ReadFunction& read) {
  try {
    std::string header(FRAME_HEADER_BYTES, '\0');
    std::string payload;
    while (read_exact(in, header)) {
      payload.resize(frame_length(header));
      // Once a header has come, an end before the first payload byte is an error too.
      if (!read_exact(in, payload)) throw MalformedMessage("a request without its payload");
      const MediaRequest request = decode_request(payload);
      write_all(out, encode_reading(read(request.file, request.kind, request.options)));
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "sorvane-media-reader: %s\n", error.what());
    return 1;
  }
}

}  // namespace sorvane::media_reader
