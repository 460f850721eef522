#include "folders/batch_progress.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace sorvane::detail {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_file;

// Each entry's size lands at its own place, whatever the length of the batch
// (a long one is measured on two threads); what is no regular file, or is gone,
// measures 0; a link measures as the file it leads to.
TEST(MeasureFileSizes, GivesEachFileItsSizeAtItsPlace) {
  for (const std::size_t count : {std::size_t{5}, std::size_t{2001}, std::size_t{4999}}) {
    TempDir temp;
    FileList files(temp.path());
    std::vector<std::uint64_t> expected;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = "f" + std::to_string(i);
      switch (i % 5) {
        case 0:
          fs::create_directory(temp / name);
          expected.push_back(0);
          break;
        case 1:
          expected.push_back(0);  // never made
          break;
        case 2:
          fs::create_symlink("f0", temp / name);  // a folder
          expected.push_back(0);
          break;
        case 3:
          write_file(temp / name, std::string(i % 1000, 'x'));
          expected.push_back(i % 1000);
          break;
        default:
          fs::create_symlink("f" + std::to_string(i - 1), temp / name);
          expected.push_back((i - 1) % 1000);
      }
      files.push_back(name);
    }
    EXPECT_EQ(measure_file_sizes(files), expected) << count << " files";
  }
}

}  // namespace
}  // namespace sorvane::detail
