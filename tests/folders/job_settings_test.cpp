/*
 * Checks the handle that job_settings() returns: tags can be replaced through it, and its paths
 * object and hand-set tags stay as they are when reload_settings() reads a changed environment.
 * The tests that set an environment variable unset it again, because the process shares it with
 * later tests.
 */
#include "folders/job_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "support/job_runtime.hpp"

namespace sorvane {
namespace {

using testing_support::JobRuntime;

TEST(JobSettings, StartsWithTheRecordTagsAndTakesNewOnes) {
  JobRuntime runtime;
  setenv("KELM_CLIENT_TAG", "acme films", 1);
  setup_folders_module(reload_settings());

  JobSettings& handle = job_settings();
  // The environment value is normalised, so "acme films" becomes "ACME_FILMS", while tags given to
  // set_tags() keep their case, as "Acme" does below.
  EXPECT_EQ(handle.tags(), std::make_pair(std::string("ACME_FILMS"), std::string("PROJECT")));
  handle.set_tags("Acme", "Spot");
  EXPECT_EQ(handle.tags(), std::make_pair(std::string("Acme"), std::string("Spot")));
  unsetenv("KELM_CLIENT_TAG");
}

TEST(JobSettings, KeepsItsPathsAcrossReloads) {
  JobRuntime runtime;
  JobSettings& handle = job_settings();
  const JobPaths* held = &handle.paths();
  handle.set_tags("Acme", "Spot");

  setenv("KELM_PROJECT_TAG", "other", 1);
  reload_settings();
  unsetenv("KELM_PROJECT_TAG");

  EXPECT_EQ(&job_settings().paths(), held);
  EXPECT_EQ(handle.paths().ingest_dir, runtime.ingest());
  EXPECT_EQ(handle.paths().processed_dir, runtime.processed());
  EXPECT_EQ(handle.paths().runtime_root, runtime.root());
  EXPECT_EQ(handle.tags().second, "Spot");
  EXPECT_TRUE(folders_module_is_set_up());
}

TEST(JobSettings, RejectsAMissingRecord) {
  EXPECT_THROW(JobSettings(nullptr), std::invalid_argument);
}

// Run under ThreadSanitizer this shows the tags' own lock; here it checks that a
// reader never sees a half-written pair.
TEST(JobSettings, TagsAreReadAsAPairWhileRewritten) {
  JobRuntime runtime;
  JobSettings& handle = job_settings();
  handle.set_tags("same", "same");
  std::jthread writer([&handle](std::stop_token stop) {
    for (int i = 0; !stop.stop_requested(); ++i) {
      const std::string tag = std::to_string(i);
      // Both tags carry the same number, so a pair mixed from two writes would show as unequal
      // halves.
      handle.set_tags(tag, tag);
    }
  });
  // If the assertion returns early, the jthread's destructor still stops and joins the writer
  // before runtime is destroyed.
  for (int i = 0; i < 20000; ++i) {
    const auto [client, project] = handle.tags();
    ASSERT_EQ(client, project);
  }
}

}  // namespace
}  // namespace sorvane
