/*
 * Checks how project_folder_name joins a client tag, a project tag and a fixed stamp into one
 * folder name, and when it throws ProjectFolderNameRefused instead. Accepted names are compared
 * whole or by size. Most refusals are caught by hand so that their message can be checked as well
 * as their type.
 */
#include "folders/project_folder_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sorvane {
namespace {

constexpr const char* STAMP = "240501_1403";

TEST(ProjectFolderName, JoinsTrimmedTagsAndStamp) {
  struct Case {
    std::string client;
    std::string project;
    std::string name;
  };
  // Blanks go from the ends of a tag but stay inside it, as in "a b". A tag with nothing left
  // becomes CLIENT or PROJECT, and ".." passes because, once joined to the rest, it no longer
  // means the parent folder.
  const Case cases[] = {
      {"Acme", "Spot_30s", "Acme_Spot_30s_240501_1403"},
      {"  Acme \t", "\nSpot ", "Acme_Spot_240501_1403"},
      {"", "   ", "CLIENT_PROJECT_240501_1403"},
      {"a b", "..", "a b_.._240501_1403"},
      {"S\xC3\xA3o", "x", "S\xC3\xA3o_x_240501_1403"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(project_folder_name(c.client, c.project, STAMP), c.name) << c.client;
  }
}

TEST(ProjectFolderName, RefusesASeparatorOrNulInATag) {
  // The NUL case needs the explicit length 3: built from the bare literal, the string would end
  // before the NUL and be just "a".
  const std::string refused[][2] = {
      {"../../escape", "x"}, {"Acme", "a/b"}, {std::string("a\0b", 3), "x"}, {"x", "/"}};
  for (const auto& tags : refused) {
    try {
      project_folder_name(tags[0], tags[1], STAMP);
      ADD_FAILURE() << "accepted " << tags[0] << " / " << tags[1];
    } catch (const ProjectFolderNameRefused& refusal) {
      const std::string what = refusal.what();
      EXPECT_NE(what.find("' cannot name a folder: it holds '/' or NUL"), std::string::npos)
          << what;
    }
  }
}

// "{client}_{project}_{stamp}" holds 14 bytes beside the client tag here, so a
// client tag of 241 bytes makes a name of exactly 255.
TEST(ProjectFolderName, AcceptsExactly255BytesAndRefusesOneMore) {
  const std::string fits(241, 'a');
  EXPECT_EQ(project_folder_name(fits, "p", STAMP).size(), 255u);

  try {
    project_folder_name(fits + "a", "p", STAMP);
    ADD_FAILURE() << "a name of 256 bytes was accepted";
  } catch (const ProjectFolderNameRefused& refusal) {
    const std::string what = refusal.what();
    EXPECT_NE(what.find("is 256 bytes"), std::string::npos) << what;
    EXPECT_NE(what.find("at most 255"), std::string::npos) << what;
  }
}

// The limit counts bytes, not characters: 121 two-byte letters pass it.
TEST(ProjectFolderName, CountsBytesNotCharacters) {
  std::string accented;
  for (int i = 0; i < 121; ++i) accented += "\xC3\xA3";
  // 121 letters are 242 bytes, and 242 + 14 = 256. The cut to 240 bytes below leaves 120 whole
  // letters and a name of 254.
  EXPECT_THROW(project_folder_name(accented, "p", STAMP), ProjectFolderNameRefused);
  EXPECT_NO_THROW(project_folder_name(accented.substr(0, 240), "p", STAMP));
}

}  // namespace
}  // namespace sorvane
