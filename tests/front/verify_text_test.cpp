/*
 * Checks the wording that outcome reports turn into: the message box shown after a check, the line
 * for a stopped check, the log line and the short notification lines. Reports and histories are
 * filled in by hand as plain values, and the text built from them is compared with Portuguese or
 * log wording. Box messages are matched by fragments, while titles and single lines must match
 * exactly. The tests share no state, so each can run alone.
 */
#include "front/verify_text.hpp"

#include "front/run_outcome_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane {
namespace {

// The two flags stand for a history that can be checked against; c4_mismatches stays empty. The
// damaged case starts from this value and adds only a mismatch.
mhl::HistoryCheck sound_history() {
  mhl::HistoryCheck history;
  history.has_history_folder = true;
  history.has_chain = true;
  return history;
}

// Numbers start at 1, so clips(7) gives C1 to C7 and clips(0) gives an empty list.
std::vector<std::filesystem::path> clips(int count) {
  std::vector<std::filesystem::path> paths;
  for (int i = 1; i <= count; ++i) paths.emplace_back("_VIDEOS/C" + std::to_string(i) + ".MOV");
  return paths;
}

// The window's box after a check: what it found, in words, and what to do.
TEST(CheckBoxText, SaysWhatWasFoundAndWhatToDo) {
  struct Case {
    const char* name;
    mhl::HistoryCheck history;
    mhl::VerifyReport report;
    bool warning;
    std::string title;
    std::vector<std::string> said;      // each found in the message
    std::vector<std::string> not_said;  // none found in it
  };
  // The status keeps its default, which has to read as success: no warning and a title saying the
  // check was concluded.
  mhl::VerifyReport intact;
  intact.verified = 3;
  intact.generation_written = "/p/ascmhl/0002_p_2027-01-04_175000Z.mhl";
  mhl::VerifyReport changed;
  changed.status = mhl::VerifyStatus::hash_mismatch;
  changed.failed = {{"_VIDEOS/A001.MOV", "xxh64 00", "xxh64 01"}};
  // Seven is more than the message lists: C1 to C5 are named, the rest become "e mais 2", and
  // C6.MOV must not appear.
  changed.missing = clips(7);
  // A raw escape byte in a file name must reach the message as %1B. The hex escape ends at the
  // dot, since a dot is no hex digit; a letter from a to f there would be taken into it.
  changed.new_files = {"_FILES/extra\x1b.txt"};
  changed.generation_written = intact.generation_written;
  // Copied from intact so that only the writing of the generation differs. Every file still
  // matched, so the title stays the same and no warning is raised; the reason is given in the
  // message.
  mhl::VerifyReport read_only = intact;
  read_only.generation_written.reset();
  read_only.generation_not_written = "/p/ascmhl: Permission denied";
  mhl::HistoryCheck damaged = sound_history();
  // The damaged generation's name is held by the history, not by the report, so the message needs
  // both arguments.
  damaged.c4_mismatches = {"0001_p_2026-12-15_115000Z.mhl"};
  mhl::VerifyReport on_damaged;
  on_damaged.status = mhl::VerifyStatus::generation_mismatch;
  mhl::HistoryCheck none;
  mhl::VerifyReport on_none;
  on_none.status = mhl::VerifyStatus::no_history;
  mhl::VerifyReport stopped;
  // The status is left at its default here too, so this flag alone must turn the box into an
  // interrupted one.
  stopped.stopped = true;
  stopped.files_done = 12;
  stopped.files_total = 40;
  // Sizes are shown in units of 10^9 bytes with a decimal comma: 1,200,000,000 gives "1,2 GB".
  // Units of 2^30 would give about 1,1.
  stopped.bytes_done = 1'200'000'000;
  stopped.bytes_total = 8'000'000'000;
  const Case cases[] = {
      {"intact",
       sound_history(),
       intact,
       false,
       "Conferencia concluida",
       {"Todos os arquivos conferem: 3 arquivos", "acrescentado ao historico", "Pasta:\n/p"},
       {"alterados", "ausentes"}},
      {"changed, missing and new",
       sound_history(),
       changed,
       true,
       "Conferencia com problemas",
       {"1 arquivos alterados", "  _VIDEOS/A001.MOV\nRestaure", "7 arquivos ausentes",
        "  _VIDEOS/C5.MOV\n  e mais 2\nUm arquivo ausente foi removido ou movido",
        "1 arquivos novos", "  _FILES/extra%1B.txt\n"},
       {"Todos os arquivos", "C6.MOV", "\x1b"}},
      {"not written",
       sound_history(),
       read_only,
       false,
       "Conferencia concluida",
       {"nao foi gravado no historico: /p/ascmhl: Permission denied"},
       {}},
      {"a damaged generation",
       damaged,
       on_damaged,
       true,
       "Conferencia com problemas",
       {"Uma geracao do historico foi alterada: 0001_p_2026-12-15_115000Z.mhl",
        "nada foi acrescentado"},
       {"Todos os arquivos"}},
      {"no history",
       none,
       on_none,
       true,
       "Conferencia com problemas",
       {"nao tem historico"},
       {"ascmhl_chain.xml"}},
      {"stopped",
       sound_history(),
       stopped,
       true,
       "Conferencia interrompida",
       {"12 de 40 arquivos conferidos (1,2 GB de 8,0 GB). Nada foi acrescentado"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckBoxText box = check_box_text("/p", c.history, c.report);
    EXPECT_EQ(box.warning, c.warning);
    EXPECT_EQ(box.title, c.title);
    // Fragments may appear in any order, but one with a line break inside also pins which line
    // follows which.
    for (const std::string& text : c.said) {
      EXPECT_NE(box.message.find(text), std::string::npos) << text << "\n---\n" << box.message;
    }
    for (const std::string& text : c.not_said) {
      EXPECT_EQ(box.message.find(text), std::string::npos) << text << "\n---\n" << box.message;
    }
  }
}

TEST(VerifyText, AStoppedCheckSaysHowFarItGot) {
  mhl::VerifyReport stopped;
  stopped.stopped = true;
  stopped.files_done = 12;
  stopped.files_total = 40;
  stopped.bytes_done = 1'200'000'000;
  stopped.bytes_total = 8'000'000'000;
  EXPECT_EQ(verify_stopped_line(stopped),
            "verify: stopped after 12 of 40 files (1,2 GB of 8,0 GB); nothing was added to the "
            "history");
  // The 12 files done are not reported as verified: that count comes from its own field, which is
  // still zero.
  EXPECT_EQ(check_log_line(stopped),
            "VERIFY_END exit=0 verified=0 failed=0 missing=0 new=0 generation=stopped");
}

// The one line a desktop notification says at the end of a run or a check.
TEST(NoticeLines, SayHowATaskEndedInOneLine) {
  // With failed left unset, the line must end after the filed count, without a part about
  // failures.
  FinishedRun all_filed;
  all_filed.filed = 1000;
  FinishedRun some_failed;
  some_failed.filed = 1000;
  some_failed.failed = 3;
  EXPECT_EQ(run_notice_line(all_filed), "1.000 arquivos arquivados");
  EXPECT_EQ(run_notice_line(some_failed), "1.000 arquivos arquivados, 3 com falha");
  EXPECT_EQ(cancelled_notice_line(12), "Processamento cancelado: 12 arquivos arquivados");
  // The edges of digit grouping: three digits take no dot, and seven take two.
  EXPECT_EQ(count_text(0), "0");
  EXPECT_EQ(count_text(999), "999");
  EXPECT_EQ(count_text(1234567), "1.234.567");

  mhl::VerifyReport intact;
  mhl::VerifyReport changed;
  changed.status = mhl::VerifyStatus::hash_mismatch;
  changed.failed = {{"a", "x", "y"}};
  changed.missing = {"b", "c"};
  mhl::VerifyReport damaged;
  damaged.status = mhl::VerifyStatus::generation_missing;
  mhl::VerifyReport stopped;
  stopped.stopped = true;
  stopped.files_done = 1200;
  stopped.files_total = 5000;
  EXPECT_EQ(check_notice_line(intact), "Todos os arquivos conferem");
  // Unlike failures in the run line, a zero count is still written out here.
  EXPECT_EQ(check_notice_line(changed), "Conferencia: 1 alterados, 2 ausentes, 0 novos");
  EXPECT_EQ(check_notice_line(damaged), "Conferencia: o historico da pasta esta danificado");
  EXPECT_EQ(check_notice_line(stopped), "Conferencia interrompida: 1.200 de 5.000 arquivos");
}

}  // namespace
}  // namespace sorvane
