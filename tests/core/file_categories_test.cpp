/*
 * Checks the five extension lists and the folder that an extension leads to. The map is compared
 * with the lists' own accessors, then classification is tried on odd spellings; whatever no list
 * holds goes to _FILES.
 */
#include "core/file_categories.hpp"

#include <set>

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(FileCategories, MapHoldsFiveDisjointListsInOrder) {
  const auto& map = CATEGORY_MAP();
  // One index reads both tables, so the rows must follow the map in number and order.
  const struct {
    std::string_view folder;
    const ExtensionSet& set;
    std::size_t size;
  } expected[] = {{"_VIDEOS", VIDEO_EXTENSIONS(), 18},
                  {"_LUTS", LUT_EXTENSIONS(), 15},
                  {"_IMAGES", IMAGE_EXTENSIONS(), 30},
                  {"_RAW", RAW_EXTENSIONS(), 39},
                  {"_AUDIO", AUDIO_EXTENSIONS(), 47}};
  std::set<std::string> seen;
  for (std::size_t i = 0; i < map.size(); ++i) {
    EXPECT_EQ(map[i].folder, expected[i].folder);
    // Compares addresses: the map must refer to the accessor's own set, not to a copy.
    EXPECT_EQ(&map[i].extensions, &expected[i].set) << map[i].folder;
    EXPECT_EQ(map[i].extensions.size(), expected[i].size) << map[i].folder;
    for (const auto& ext : map[i].extensions) {
      EXPECT_TRUE(seen.insert(ext).second) << ext << " in two sets";
      EXPECT_EQ(ext.front(), '.') << ext;
    }
  }
}

TEST(FileCategories, ClassifiesByLowerCasedExtension) {
  // Case is folded but nothing is trimmed, so ".jpg " with its trailing blank is not an image.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {".MOV", "_VIDEOS"},   {".mov", "_VIDEOS"},    {".dpx", "_VIDEOS"}, {".crm", "_VIDEOS"},
      {".ts", "_VIDEOS"},    {".CR3", "_RAW"},       {".Cube", "_LUTS"},  {".spimtx", "_LUTS"},
      {".xcf", "_IMAGES"},   {".wavpack", "_AUDIO"}, {".gz", "_FILES"},   {".jpg ", "_FILES"},
      {"", "_FILES"},        {".", "_FILES"},        {"jpg", "_FILES"},   {".j\xffpg", "_FILES"},
      {".\u212a25", "_RAW"},  // KELVIN SIGN lower-cases to 'k'
  };
  for (const auto& [ext, folder] : cases) {
    EXPECT_EQ(classify_extension(ext), folder) << ext;
  }
}

}  // namespace
}  // namespace sorvane
