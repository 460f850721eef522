/*
 * Checks the Portuguese and English message tables, the lookup with its fallbacks and the filling
 * of named placeholders. Lookup takes the text for a language, with Portuguese standing in for an
 * unknown one, and returns the key itself when no text exists.
 */
#include "core/messages.hpp"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

// The 26 defined keys and the window's own keys beyond them, in both tables.
TEST(Messages, BothTablesCarryTheSameKeys) {
  const auto& tables = TRANSLATIONS();
  ASSERT_EQ(tables.size(), 2u);
  const MessageTable& pt = tables.at("pt_BR");
  const MessageTable& en = tables.at("en_US");
  ASSERT_GE(pt.size(), 26u);
  // Equal sizes, together with each Portuguese key being found in English, prove that the key sets
  // are the same.
  ASSERT_EQ(en.size(), pt.size());
  for (const auto& [key, text] : pt) {
    EXPECT_TRUE(en.contains(key)) << key;
    EXPECT_FALSE(text.empty()) << key;
  }
  EXPECT_EQ(pt.at("ui.process_completed_with_job_log"),
            "Processamento concluido.\n\nJob log:\n{job_log}");
}

struct TrCase {
  std::string key;
  NamedValues values;
  std::string lang;
  std::string expected;
};

TEST(Messages, TranslatesWithFallbacksAndNamedValues) {
  const std::string detected = "{count} arquivos detectados. A pasta sera: {folder}";
  // With only count given, the text comes back untouched instead of half filled. A value is not
  // searched again once inserted, so a folder named {count} is shown as written.
  const TrCase cases[] = {
      {"ui.ready", {}, "pt_BR", "Pronto."},
      {"ui.ready", {}, "en_US", "Ready."},
      {"ui.ready", {}, "fr_FR", "Pronto."},
      {"ui.ready", {}, "", "Pronto."},
      {"no.such.key", {}, "en_US", "no.such.key"},
      {"ui.preview_files_detected",
       {{"count", "3"}, {"folder", "A_B_240501_1403"}},
       "pt_BR",
       "3 arquivos detectados. A pasta sera: A_B_240501_1403"},
      {"ui.preview_files_detected", {{"count", "3"}}, "pt_BR", detected},
      {"ui.preview_files_detected", {}, "pt_BR", detected},
      {"ui.preview_files_detected",
       {{"count", "1"}, {"folder", "{count}"}, {"unused", "x"}},
       "en_US",
       "1 files detected. Folder will be: {count}"},
      {"ui.ready", {{"unused", "x"}}, "pt_BR", "Pronto."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tr(c.key, c.values, c.lang), c.expected) << c.key << " / " << c.lang;
  }
  EXPECT_EQ(tr("ui.ready"), "Pronto.");
}

TEST(Messages, FillingFailsWholeOnStrayBraces) {
  const NamedValues values{{"a", "1"}, {"b", "2"}};
  // One stray brace or one unknown name leaves the whole text as it was: "{c} {a}" keeps {a}
  // although its value is known.
  const std::pair<std::string, std::string> cases[] = {
      {"{a}-{b}", "1-2"},
      {"x {a", "x {a"},
      {"x a}", "x a}"},
      {"{a{b}", "{a{b}"},
      {"{}", "{}"},
      {"{c} {a}", "{c} {a}"},
      {"{{a}} {a}", "{a} 1"},  // doubled braces are
                               // literal braces
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(fill_placeholders(text, values), expected) << text;
  }
}

}  // namespace
}  // namespace sorvane
