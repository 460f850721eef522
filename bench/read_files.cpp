// Reads files to their end and does nothing else: the floor a tool that reads and
// hashes them can be held to. Paths come NUL-separated on stdin; THREADS threads
// (default 4) each take the next path, open it and read it in 1 MiB reads.
// Usage: read_files [THREADS] <LIST
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 4;
  std::vector<std::string> files;
  for (std::string path; std::getline(std::cin, path, '\0');) files.push_back(path);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < threads; ++t) {
    readers.emplace_back([&] {
      std::vector<char> buffer(std::size_t{1} << 20);
      for (std::size_t i; (i = next++) < files.size();) {
        const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t got = fd < 0 ? -1 : 0;
        while (fd >= 0 && (got = ::read(fd, buffer.data(), buffer.size())) > 0) {
        }
        if (got < 0) {
          std::fprintf(stderr, "read_files: %s: %s\n", files[i].c_str(), std::strerror(errno));
          failed = true;
        }
        if (fd >= 0) ::close(fd);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  return failed ? 1 : 0;
}
