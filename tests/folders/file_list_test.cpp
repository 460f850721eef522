/*
 * Fills one FileList with bare names and a full path, then checks that lookup by index, iteration
 * and paths() give the same entries in the same order.
 */
#include "folders/file_list.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace sorvane {
namespace {

namespace fs = std::filesystem;

// Names of any bytes come back as they went in, joined to the list's folder.
TEST(FileList, ReadsAsTheFullPathsOfItsNamesInOrder) {
  FileList files(fs::path("/rt/00_INGEST"));
  const std::vector<std::string> names = {"A001.MOV", "caf\xE9 \n.wav", "", "x"};
  for (const std::string& name : names) files.push_back(name);
  files.push_back("/rt/00_INGEST/last.dpx");
  ASSERT_EQ(files.size(), names.size() + 1);
  EXPECT_EQ(files.name(1), names[1]);
  EXPECT_EQ(files[1], fs::path("/rt/00_INGEST") / names[1]);
  EXPECT_EQ(files.name(2), "");
  EXPECT_EQ(files[4], fs::path("/rt/00_INGEST/last.dpx"));
  std::vector<fs::path> walked(files.begin(), files.end());
  EXPECT_EQ(walked, files.paths());
  EXPECT_EQ(walked.front(), fs::path("/rt/00_INGEST/A001.MOV"));

  // last.dpx was taken as a full path because it lies in the list's folder; a path from elsewhere
  // throws.
  EXPECT_THROW(files.push_back("/elsewhere/b.mov"), std::invalid_argument);
  files.clear();
  EXPECT_TRUE(files.empty());
}

}  // namespace
}  // namespace sorvane
