#include "folders/job_ids.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace sorvane::detail {
namespace {

namespace fs = std::filesystem;

TEST(JobIds, ExecIdIsTenLowerHexDigitsAndVaries) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string id = new_exec_id();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{10}"))) << id;
    seen.insert(id);
  }
  EXPECT_GT(seen.size(), 15u);
}

TEST(JobIds, StampHasSecondsPrecision) {
  EXPECT_TRUE(std::regex_match(now_stamp(), std::regex(R"(\d{6}_\d{6})"))) << now_stamp();
}

struct HashCase {
  std::vector<fs::path> paths;
  std::string expected;  // first 10 hex digits of SHA-1 over the joined names
};

void PrintTo(const HashCase& c, std::ostream* os) { *os << c.expected; }

class ShortHash : public ::testing::TestWithParam<HashCase> {};

TEST_P(ShortHash, HashesNamesInOrder) {
  EXPECT_EQ(short_hash(GetParam().paths), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, ShortHash,
                         ::testing::Values(
                             // "a.mov|b.wav|": only the names count, not their folder.
                             HashCase{{"/x/00_INGEST/a.mov", "/x/00_INGEST/b.wav"}, "b07c6ae3b4"},
                             HashCase{{"a.mov", "b.wav"}, "b07c6ae3b4"},
                             // Order matters.
                             HashCase{{"b.wav", "a.mov"}, "ea096ddc14"},
                             // A byte that is not UTF-8 is dropped; valid UTF-8 is hashed as it is.
                             HashCase{{"caf\xE9.jpg"}, "6b3265171c"},
                             HashCase{{"caf\xC3\xA9.jpg"}, "bf8a77e31b"},
                             HashCase{{"caf\xE9.jpg", "\xFF\xFEx"}, "2f0c09a3dc"},
                             HashCase{{}, "da39a3ee5e"}));

}  // namespace
}  // namespace sorvane::detail
