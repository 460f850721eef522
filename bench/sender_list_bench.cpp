// Times, in-process, the work a sender's list adds to a job before its first
// copy: finding, reading and parsing the lists of the batch in FOLDER and
// matching their entries to its files (run by hand from sender_list.sh). Prints
// the entries matched and the median and fastest of the rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "folders/file_list.hpp"
#include "folders/sender_lists.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [ROUNDS]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  sorvane::FileList files{std::filesystem::path(argv[1])};
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  for (const auto& name : names) files.push_back(name);
  std::vector<double> millis;
  std::size_t matched = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const sorvane::detail::SenderLists lists(files);
    const auto stop = std::chrono::steady_clock::now();
    matched = lists.counts().files - lists.counts().unlisted;
    millis.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::sort(millis.begin(), millis.end());
  std::printf("lists read and matched: files=%zu listed=%zu median_ms=%.2f min_ms=%.2f rounds=%d\n",
              files.size(), matched, millis[millis.size() / 2], millis.front(), rounds);
  return 0;
}
