/*
 * Checks the beta id from its random form to the file that keeps it, and two neighbours: the
 * one-line state files and the community label. get_or_create_beta_id reads system/beta_id.txt
 * under the runtime root at each call, returns usable content trimmed, and otherwise makes a new
 * id and tries to store it. The BetaIdFile tests put the file into a given state, call the
 * function, then compare both the returned id and what the file holds afterwards.
 */
#include "front/beta_id.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "support/temp_runtime.hpp"

namespace sorvane {
namespace {

using testing_support::read_file;
using testing_support::TempRuntime;

bool is_beta_id(const std::string& text) {
  return std::regex_match(text, std::regex("^SRN-[0-9A-F]{6}$"));
}

TEST(GenerateBetaId, HasTheFormAndVaries) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string beta_id = generate_beta_id();
    EXPECT_TRUE(is_beta_id(beta_id)) << beta_id;
    seen.insert(beta_id);
  }
  // Asks only that the 20 ids are not all the same. Six hex digits give 16,777,216 values, so a
  // repeat among random ids is possible and must not fail the test.
  EXPECT_GT(seen.size(), 1u);
}

class BetaIdFile : public ::testing::Test {
 protected:
  std::filesystem::path stored() const { return runtime.root() / "system" / "beta_id.txt"; }
  // GoogleTest builds a new fixture object for each test, so each one starts with its own runtime
  // tree.
  TempRuntime runtime;
};

TEST_F(BetaIdFile, FirstCallStoresANewIdAndLaterCallsKeepIt) {
  const std::string beta_id = get_or_create_beta_id();
  EXPECT_TRUE(is_beta_id(beta_id)) << beta_id;
  EXPECT_EQ(read_file(stored()), beta_id + "\n");
  EXPECT_EQ(get_or_create_beta_id(), beta_id);
  EXPECT_EQ(read_file(stored()), beta_id + "\n");
}

TEST_F(BetaIdFile, RecreatesAMissingSystemFolder) {
  std::filesystem::remove_all(runtime.root() / "system");
  const std::string beta_id = get_or_create_beta_id();
  EXPECT_EQ(read_file(stored()), beta_id + "\n");
}

TEST_F(BetaIdFile, UnusableContentIsReplaced) {
  struct Case {
    const char* name;
    std::string content;
  };
  // The non-ASCII case starts with a well-formed id, yet one character outside ASCII makes the
  // whole content unusable; the good part is not rescued.
  const Case cases[] = {
      {"empty", ""},
      {"blanks only", " \t\r\n  \n"},
      {"non-ASCII", "SRN-4F0A9C \xC3\xA7\n"},
      {"a single high byte", "\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Overwrites the id that the case before left in the same file.
    testing_support::write_file(stored(), c.content);
    const std::string beta_id = get_or_create_beta_id();
    EXPECT_TRUE(is_beta_id(beta_id)) << beta_id;
    EXPECT_EQ(read_file(stored()), beta_id + "\n");
  }
}

TEST_F(BetaIdFile, AnyOtherContentIsUsedTrimmedAndLeftAsItIs) {
  struct Case {
    std::string content;
    std::string expected;
  };
  // The id form is not enforced on stored text: any ASCII content that is not blank counts.
  // Trimming touches the ends only, so the line break inside "two\nlines" stays.
  const Case cases[] = {
      {"SRN-4F0A9C", "SRN-4F0A9C"},
      {"  my own id\t\r\n", "my own id"},
      {"two\nlines\n", "two\nlines"},
      {"srn-lower-case-and-long-0123456789", "srn-lower-case-and-long-0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    testing_support::write_file(stored(), c.content);
    EXPECT_EQ(get_or_create_beta_id(), c.expected);
    // Trimming applies to the returned value; the file keeps its blanks and line ends.
    EXPECT_EQ(read_file(stored()), c.content);
  }
}

TEST_F(BetaIdFile, AHandEditedIdTakesEffectAtTheNextCall) {
  get_or_create_beta_id();
  testing_support::write_file(stored(), "SRN-000001\n");
  EXPECT_EQ(get_or_create_beta_id(), "SRN-000001");
}

TEST_F(BetaIdFile, WhenTheFileCannotBeWrittenEveryCallMakesANewId) {
  // A folder where the file should be: neither readable as text nor writable.
  std::filesystem::create_directories(stored());
  const std::string first = get_or_create_beta_id();
  const std::string second = get_or_create_beta_id();
  EXPECT_TRUE(is_beta_id(first)) << first;
  EXPECT_TRUE(is_beta_id(second)) << second;
  // With nothing stored, there is no earlier id to return, so the second call has to generate
  // again.
  EXPECT_NE(first, second);
  EXPECT_TRUE(std::filesystem::is_directory(stored()));
}

TEST_F(BetaIdFile, ASystemPathThatCannotBeAFolderMakesTheCallFail) {
  std::filesystem::remove_all(runtime.root() / "system");
  testing_support::write_file(runtime.root() / "system", "not a folder");
  // The parent folder cannot be made while a plain file has its name. Unlike a beta_id.txt that
  // cannot be written, this reaches the caller as an exception.
  EXPECT_THROW(get_or_create_beta_id(), std::filesystem::filesystem_error);
  EXPECT_THROW(first_run_flag_file(), std::filesystem::filesystem_error);
}

TEST_F(BetaIdFile, StateFileIsReplacedByOneLine) {
  const std::filesystem::path flag = first_run_flag_file();
  EXPECT_EQ(flag, runtime.root() / "system" / "first_run.flag");
  // Longer than the new line on purpose: a write that did not cut the file would leave a tail of
  // the old text behind "shown\n".
  testing_support::write_file(flag, "something much longer than the new content\n");
  write_state_file(flag, "shown");
  EXPECT_EQ(read_file(flag), "shown\n");
}

TEST(CommunityLabel, ComesFromTheEnvironmentTrimmedWithADefault) {
  struct Case {
    const char* value;  // nullptr: unset
    std::string expected;
  };
  // Unset, empty and blank all give the default. Other text loses only its outer blanks; a slash
  // and letters outside ASCII stay.
  const Case cases[] = {
      {nullptr, "APP"},
      {"", "APP"},
      {" \t ", "APP"},
      {"  a b/c  ", "a b/c"},
      {"Comunidade São Paulo", "Comunidade São Paulo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "<unset>" : c.value);
    // setenv needs a real string, so the unset case has to take its own branch.
    if (c.value == nullptr) {
      unsetenv("KELM_COMMUNITY_TAG");
    } else {
      setenv("KELM_COMMUNITY_TAG", c.value, 1);
    }
    EXPECT_EQ(community_label(), c.expected);
  }
  // The environment belongs to the whole process, so the last case would otherwise reach tests
  // that run later.
  unsetenv("KELM_COMMUNITY_TAG");
}

}  // namespace
}  // namespace sorvane
