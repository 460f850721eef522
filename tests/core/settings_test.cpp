/*
 * Checks how environment variables become the settings record and the folder tree beneath its
 * root. The helpers for tags and default roots take their input as arguments and are driven by
 * tables, while the other tests change the process environment. One record is current at a time:
 * reloading or retagging puts a new one in its place, and whoever holds the old one keeps its
 * values. A failed reload must leave the current record alone.
 */
#include "core/settings.hpp"

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_runtime.hpp"

namespace sorvane {
namespace {

using detail::detect_app_root;
using detail::expand_default_root;
using detail::sanitize_tag;
using testing_support::TempRuntime;
namespace fs = std::filesystem;

struct TagCase {
  // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::optional<std::string_view> value;
  std::string expected;
};

// GoogleTest finds this by argument type, so it has to live in the namespace of TagCase. It prints
// the name in place of the raw bytes.
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class SanitizeTag : public ::testing::TestWithParam<TagCase> {};

TEST_P(SanitizeTag, CleansValue) {
  EXPECT_EQ(sanitize_tag(GetParam().value, "DEFAULT"), GetParam().expected);
}

// Each run of foreign characters becomes one underscore, outer underscores are stripped, and the
// cut to 32 comes last. In "cut_comes_last" 31 letters and a blank make 32 characters, so the
// final f is dropped and the underscore from the blank stays at the end. A value with nothing
// left, such as "***", gives the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeTag,
    ::testing::Values(
        TagCase{"absent", std::nullopt, "DEFAULT"}, TagCase{"empty", "", "DEFAULT"},
        TagCase{"blanks", " \t\u3000 ", "DEFAULT"}, TagCase{"words", "acme films", "ACME_FILMS"},
        TagCase{"hyphens_kept", "--", "--"}, TagCase{"underscores_stripped", "_x_", "X"},
        TagCase{"double_underscore", "a__b", "A_B"}, TagCase{"blank_underscore", "a _ b", "A_B"},
        TagCase{"accented_upper_not_kept", "S\u00e3o Paulo", "S_O_PAULO"},
        TagCase{"full_case_mapping", "stra\u00dfe", "STRASSE"},
        TagCase{"cut_at_32", std::string_view("abcdefghijklmnopqrstuvwxyzabcdefghijklmn"),
                "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF"},
        TagCase{"cut_comes_last", "abcdefghijklmnopqrstuvwxyzabcde f",
                "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE_"},
        TagCase{"only_foreign", "***", "DEFAULT"}, TagCase{"trimmed", "  ab-c  ", "AB-C"},
        TagCase{"invalid_utf8",
                "a\xff\xfe"
                "b",
                "A_B"},
        TagCase{"control_chars",
                "a\x1c"
                "b",
                "A_B"}),
    [](const auto& info) { return std::string(info.param.name); });

// Puts a variable back when the test ends, even after a failed assertion. It must be created
// before the test first changes the variable.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(const char* name) : name_(name) {
    // Copied into a string because a later setenv may invalidate the pointer from getenv.
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~EnvironmentGuard() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      // A variable that was absent is removed again, which is not the same as being set to an
      // empty value.
      unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time.
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(DetectAppRoot, TrimsConfiguredRootAndKeepsItAsWritten) {
  EnvironmentGuard guard("KELM_RUNTIME");
  setenv("KELM_RUNTIME", " \t/data/intake\n ", 1);
  EXPECT_EQ(detect_app_root(), fs::path("/data/intake"));
  // A relative root is not made absolute.
  setenv("KELM_RUNTIME", "relative/root", 1);
  EXPECT_EQ(detect_app_root(), fs::path("relative/root"));
}

TEST(DetectAppRoot, BlankOrUnsetFallsBackToExecutableFolder) {
  EnvironmentGuard guard("KELM_RUNTIME");
  // On Linux this link leads to the running program, so the expected folder is that of the test
  // binary.
  const fs::path exe_folder = fs::canonical("/proc/self/exe").parent_path();
  setenv("KELM_RUNTIME", "  \t ", 1);
  EXPECT_EQ(detect_app_root(), exe_folder);
  unsetenv("KELM_RUNTIME");
  EXPECT_EQ(detect_app_root(), exe_folder);
}

struct DefaultRootCase {
  const char* name;
  std::string_view default_root;
  // Passed in as an argument, so these cases never touch the real HOME.
  std::optional<std::string> home;
  fs::path expected;
};

void PrintTo(const DefaultRootCase& c, std::ostream* os) { *os << c.name; }

class ExpandDefaultRoot : public ::testing::TestWithParam<DefaultRootCase> {};

TEST_P(ExpandDefaultRoot, ResolvesAgainstHome) {
  EXPECT_EQ(expand_default_root(GetParam().default_root, GetParam().home), GetParam().expected);
}

// Only a lone tilde or one followed by a slash means the home folder. Extra slashes need care:
// joining "/Sorvane" to a path would discard the home folder, since an absolute right side
// replaces the left.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandDefaultRoot,
    ::testing::Values(
        DefaultRootCase{"under_home", "~/Sorvane", "/home/ana", "/home/ana/Sorvane"},
        DefaultRootCase{"home_with_slash", "~/Sorvane", "/home/ana/", "/home/ana/Sorvane"},
        DefaultRootCase{"deeper", "~/media/Sorvane", "/home/ana", "/home/ana/media/Sorvane"},
        DefaultRootCase{"home_itself", "~", "/home/ana", "/home/ana"},
        DefaultRootCase{"extra_slashes_stay_under_home", "~//Sorvane", "/home/ana",
                        "/home/ana/Sorvane"},
        DefaultRootCase{"absolute_needs_no_home", "/srv/intake", std::nullopt, "/srv/intake"},
        DefaultRootCase{"tilde_inside_is_literal", "/srv/~/intake", "/home/ana", "/srv/~/intake"},
        DefaultRootCase{"other_user_is_literal", "~bob/Sorvane", "/home/ana", "~bob/Sorvane"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExpandDefaultRoot, HomeFolderWithoutUsableHomeFailsNamingTheVariables) {
  // Home is absent, empty and relative in turn; none of them can anchor a path.
  for (const std::optional<std::string>& home :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative/home")}) {
    const std::string shown = home.value_or("(unset)");
    try {
      expand_default_root("~/Sorvane", home);
      FAIL() << "expanded without a usable HOME: " << shown;
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("~/Sorvane"), std::string::npos) << message;
      EXPECT_NE(message.find("HOME"), std::string::npos) << message;
      EXPECT_NE(message.find("KELM_RUNTIME"), std::string::npos) << message;
      // An absent or empty home leaves nothing to look for in the message.
      if (home && !home->empty()) {
        EXPECT_NE(message.find(*home), std::string::npos) << message;
      }
    }
  }
}

TEST(Settings, BuildsRecordAndRuntimeTreeFromEnvironment) {
  TempRuntime runtime;
  setenv("KELM_CLIENT_TAG", "acme films", 1);
  setenv("KELM_ENV", "", 1);
  // The root is removed so that building the record has to create the whole tree.
  fs::remove_all(runtime.root());

  const Settings record;
  EXPECT_EQ(record.environment, "");
  EXPECT_EQ(record.runtime_root, runtime.root());
  EXPECT_EQ(record.client_tag, "ACME_FILMS");
  EXPECT_EQ(record.project_tag, "PROJECT");
  EXPECT_EQ(record.ingest_dir, runtime.root() / "00_INGEST");
  EXPECT_EQ(record.processed_dir, runtime.root() / "10_PROCESSED");
  EXPECT_EQ(record.logs_dir, runtime.root() / "90_LOGS");
  EXPECT_EQ(record.system_dir, runtime.root() / "system");
  for (const auto& folder :
       {record.ingest_dir, record.processed_dir, record.logs_dir, record.system_dir}) {
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
  }
  // An empty variable was kept as an empty environment above; only an absent one gives DEV.
  unsetenv("KELM_ENV");
  EXPECT_EQ(Settings().environment, "DEV");
}

TEST(Settings, ReloadRecreatesDeletedFolderAndLeavesOldRecordUnchanged) {
  TempRuntime runtime;
  const SettingsPtr before = settings();
  fs::remove(runtime.ingest());
  setenv("KELM_PROJECT_TAG", "next", 1);

  const SettingsPtr after = reload_settings();
  EXPECT_TRUE(fs::is_directory(runtime.ingest()));
  EXPECT_EQ(settings(), after);
  EXPECT_EQ(after->project_tag, "NEXT");
  // The earlier holder still sees the tag from before the reload.
  EXPECT_EQ(before->project_tag, "PROJECT");
}

TEST(Settings, UncreatableTreeThrowsNamingPathAndKeepsPreviousRecord) {
  TempRuntime runtime;
  const SettingsPtr previous = settings();
  const fs::path blocker = testing_support::write_file(runtime.root() / "blocker", "x");
  // A path below a regular file can never be created.
  const fs::path wanted = blocker / "inside";
  setenv("KELM_RUNTIME", wanted.c_str(), 1);

  try {
    reload_settings();
    FAIL() << "reload_settings succeeded inside a regular file";
  } catch (const fs::filesystem_error& error) {
    EXPECT_NE(std::string(error.what()).find(blocker.string()), std::string::npos) << error.what();
    EXPECT_EQ(error.code(), std::errc::not_a_directory);
  }
  // The new tree is built before the current record is replaced, so the failure leaves the
  // previous one in place.
  EXPECT_EQ(settings(), previous);
  EXPECT_THROW(Settings(), fs::filesystem_error);
}

TEST(Settings, RetaggingReplacesCurrentRecordOnly) {
  TempRuntime runtime;
  const SettingsPtr before = settings();
  // Tags set this way are stored as given: no upper-casing, no underscore for the blank and no
  // default for the empty one.
  set_current_settings_tags("raw client", "");
  const SettingsPtr after = settings();
  EXPECT_NE(after, before);
  EXPECT_EQ(after->client_tag, "raw client");
  EXPECT_EQ(after->project_tag, "");
  EXPECT_EQ(after->runtime_root, before->runtime_root);
  EXPECT_EQ(before->client_tag, "CLIENT");
}

TEST(Settings, ReloadWhileAnotherThreadReadsIsSafe) {
  TempRuntime runtime;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      const SettingsPtr record = settings();
      // Reloading and retagging keep the same root, so this holds whichever record the reader
      // gets. A failed assertion leaves only the lambda, and the join below still returns.
      ASSERT_EQ(record->runtime_root, runtime.root());
    }
  });
  for (int i = 0; i < 200; ++i) {
    reload_settings();
    set_current_settings_tags("A", "B");
  }
  // The flag must be set before the join, or the reader would loop for ever.
  done = true;
  reader.join();
}

}  // namespace
}  // namespace sorvane
