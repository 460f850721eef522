/*
 * Holds the Portuguese texts of the window and the English lines of the launcher to their wording,
 * with no window, terminal or job behind them. Each test fills a progress, result or outcome
 * struct by hand and compares the string made from it. The outcome tests send one JobOutcome
 * through both outcome_box_text and outcome_console_text, so a row ties the two front ends to the
 * same ending. The structs are filled by position, so moving a field in one of them changes what
 * the rows here say.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "front/progress_text.hpp"
#include "front/run_outcome_text.hpp"

namespace sorvane {
namespace {

TEST(ProgressText, RatesAndTimesReadAsTheWindowShowsThem) {
  // Units step by 1000 and take a decimal comma: 999 stays in bytes while 1000 turns into 1,0
  // kB/s. TB/s is the last unit, so 1.25e15 gives 1250,0 TB/s, and a negative rate reads as zero.
  const std::pair<double, const char*> rates[] = {
      {0, "0 B/s"},          {512, "512 B/s"},    {999, "999 B/s"},         {1000, "1,0 kB/s"},
      {85.3e6, "85,3 MB/s"}, {1.2e9, "1,2 GB/s"}, {1.25e15, "1250,0 TB/s"}, {-5, "0 B/s"},
  };
  for (const auto& [rate, text] : rates) EXPECT_EQ(format_rate(rate), text) << rate;
  // Hours appear once there is one, and the minutes are padded only behind them: 725 is 12 * 60 +
  // 5, and 3723 is 3600 + 2 * 60 + 3. Part seconds are dropped from 7.4, and a negative time reads
  // as 0:00.
  const std::pair<double, const char*> times[] = {
      {0, "0:00"}, {7.4, "0:07"}, {42, "0:42"}, {725, "12:05"}, {3723, "1:02:03"}, {-1, "0:00"},
  };
  for (const auto& [seconds, text] : times) EXPECT_EQ(format_time_left(seconds), text) << seconds;
}

TEST(ProgressText, TellsSpeedAndTimeLeftOnceThereIsASpeed) {
  struct Case {
    const char* name;
    // By position: files done, files in all, bytes done, bytes in all, seconds elapsed.
    RunProgress progress;
    std::string expected;
  };
  // Speed is bytes done over seconds elapsed, and the time left is the remaining bytes over that
  // speed. In the row under way, 2.4 GB in 2 s is 1,2 GB/s, and the other 50.4 GB take 42 s. Zero
  // bytes give no speed to divide by, even after 3 s, and 0.2 s is too short to judge one, so
  // those rows leave out both figures.
  const Case cases[] = {
      {"at the start", {0, 8, 0, 8'000'000'000, 0.1}, "0 de 8 arquivos \u00b7 Esc cancela"},
      {"no bytes yet", {0, 8, 0, 8'000'000'000, 3}, "0 de 8 arquivos \u00b7 Esc cancela"},
      {"too early for a speed",
       {0, 8, 1000, 8'000'000'000, 0.2},
       "0 de 8 arquivos \u00b7 Esc cancela"},
      {"under way",
       {3, 8, 2'400'000'000, 52'800'000'000, 2},
       "3 de 8 arquivos \u00b7 1,2 GB/s \u00b7 0:42 restantes \u00b7 Esc cancela"},
      {"done",
       {8, 8, 1'000'000, 1'000'000, 1},
       "8 de 8 arquivos \u00b7 1,0 MB/s \u00b7 0:00 restantes \u00b7 Esc cancela"},
  };
  for (const Case& c : cases) EXPECT_EQ(progress_bar_text(c.progress), c.expected) << c.name;
}

TEST(ResultBox, AllFiledKeepsTheDefinedFirstLineAndAnyFailureIsAWarningWithCounts) {
  // Filed count, failed count, job log and project folder. The empty members at the end must add
  // no line to the message, which is compared whole below.
  FinishedRun all_filed{3,  0, "/r/90_LOGS/jobs/JOB_1.log", "/r/10_PROCESSED/A_B_240501_1403", {},
                        {}, {}};
  ResultBoxText box = finished_box_text(all_filed);
  EXPECT_FALSE(box.warning);
  EXPECT_EQ(box.title, "Concluido");
  EXPECT_EQ(box.message,
            "Processamento concluido.\n\nJob log:\n/r/90_LOGS/jobs/JOB_1.log\n\n"
            "Pasta do projeto:\n/r/10_PROCESSED/A_B_240501_1403");

  // Copied so that the paths stay the same and the counts alone turn the title, the first line and
  // the warning flag.
  FinishedRun all_failed = all_filed;
  all_failed.filed = 0;
  all_failed.failed = 3;
  box = finished_box_text(all_failed);
  EXPECT_TRUE(box.warning) << "a run where every file failed is no success";
  EXPECT_EQ(box.title, "Concluido com falhas");
  EXPECT_EQ(box.message,
            "Processamento concluido com falhas: 0 arquivos arquivados, 3 com falha.\n\n"
            "Veja o job log:\n/r/90_LOGS/jobs/JOB_1.log\n\n"
            "Pasta do projeto:\n/r/10_PROCESSED/A_B_240501_1403");

  FinishedRun checked = all_filed;
  checked.checked_with = "SHA-256";
  EXPECT_TRUE(finished_box_text(checked).message.ends_with("\n\nCopias verificadas com SHA-256."));
  // Matched files, then files in all. This line joins the paragraph of the verification line, with
  // one line break between them and no blank line.
  checked.sender_lists = {{4, 5}};
  EXPECT_TRUE(finished_box_text(checked).message.ends_with(
      "\n\nCopias verificadas com SHA-256.\n4 de 5 conferidos com a lista do remetente"));
  // With no verification line, the sender line has to open the paragraph itself. The 1403 in the
  // expected ending is the tail of the project folder, so nothing can stand between the two.
  FinishedRun unchecked = all_filed;
  unchecked.sender_lists = {{0, 1}};
  EXPECT_TRUE(finished_box_text(unchecked).message.ends_with(
      "1403\n\n0 de 1 conferidos com a lista do remetente"));

  // An empty path takes its heading with it, and a run with no files at all still gets the plain
  // first line, as no file failed.
  FinishedRun no_folder{0, 0, "", "", {}, {}, {}};
  EXPECT_EQ(finished_box_text(no_folder).message, "Processamento concluido.");
}

TEST(ResultBox, CancelledAndAnotherJobRunning) {
  EXPECT_EQ(cancelled_message(2),
            "Processamento cancelado. 2 arquivos arquivados; os demais continuam em 00_INGEST.");
  EXPECT_NE(job_running_message(4242).find("(processo 4242)"), std::string::npos);
  // A process id of 0 leaves the process out of the message, so no false number is shown.
  EXPECT_EQ(job_running_message(0).find("processo"), std::string::npos);
}

// Every way a job ends has its words in both front ends: the window's box and
// the launcher's lines on stderr, a filed batch none there.
TEST(OutcomeText, EveryEndingHasItsBoxAndItsLauncherLines) {
  // The status keeps its default, which has to read as a job that ran to its end; the counts carry
  // over into the copies made from this one.
  JobResult filed;
  filed.ok = 3;
  filed.fail = 0;
  JobResult stopped = filed;
  stopped.status = JobStatus::cancelled;
  JobResult empty;
  empty.status = JobStatus::nofiles;
  struct Case {
    const char* name;
    // Holds the job's result, a refusal and an exception, in that order. A refusal or an exception
    // decides the ending even though a default result stands beside it.
    JobOutcome outcome;
    // Refusals warn and an exception is an error; a cancelled job or an empty ingest folder is
    // neither.
    bool warning;
    bool error;
    const char* box_title;
    const char* console_start;  // empty: no lines
  };
  // Titles and console texts are compared as prefixes, so a row can stop before details such as
  // sizes. "Concluido" is also the start of the title for failed files, and the warning flag tells
  // those two apart.
  const Case cases[] = {
      {"filed", {filed, {}, {}}, false, false, "Concluido", ""},
      {"stopped",
       {stopped, {}, {}},
       false,
       false,
       "Cancelado",
       "sorvane-cli: interrupted by SIGINT; the job stopped"},
      {"nothing to file", {empty, {}, {}}, false, false, "Concluido", "ERR_NO_FILES_IN_INGEST - "},
      {"another job",
       {{}, AnotherJobRunning{"/r/system/job.lock", 4242}, {}},
       true,
       false,
       "Processamento em andamento",
       "sorvane-cli: another job is filing from this runtime tree (pid 4242); nothing was"},
      {"no room",
       {{}, NotEnoughRoom{{2'500'000'000, 750'000'000}}, {}},
       true,
       false,
       "ERR_NOT_ENOUGH_ROOM - ",
       "sorvane-cli: the batch needs 2500000000 bytes"},
      {"ingest read-only",
       {{}, IngestReadOnly{"/card/00_INGEST", EROFS}, {}},
       true,
       false,
       "ERR_INGEST_READ_ONLY - 00_INGEST somente leitura",
       "sorvane-cli: /card/00_INGEST: Read-only file system; its files cannot be moved"},
      {"failed",
       {{}, {}, std::make_exception_ptr(std::runtime_error("disk gone"))},
       false,
       true,
       "ERR_RUN_FAILED - Processing failed",
       "ERR_RUN_FAILED - Processing failed\nruntime_error: disk gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResultBoxText box = outcome_box_text(c.outcome);
    EXPECT_EQ(box.warning, c.warning);
    EXPECT_EQ(box.error, c.error);
    EXPECT_TRUE(box.title.starts_with(c.box_title)) << box.title;
    EXPECT_FALSE(box.message.empty());
    // The signal's name goes in for each row, though the stopped row is the one that expects to
    // see it.
    const std::string console = outcome_console_text(c.outcome, {"SIGINT"});
    EXPECT_TRUE(console.starts_with(c.console_start)) << console;
    // Each string starts with an empty one, so the prefix check alone would let a filed batch
    // print anything. This comparison is what holds it to silence.
    EXPECT_EQ(console.empty(), std::string(c.console_start).empty()) << console;
    EXPECT_TRUE(console.empty() || console.ends_with('\n'));
  }
  // A failure whose report could not be written (the drive is gone) does not
  // send the user to it.
  const JobOutcome failed{{}, {}, std::make_exception_ptr(std::runtime_error("gone"))};
  // With the second field left out, the report counts as written.
  EXPECT_NE(outcome_console_text(failed, {}).find("Check 90_LOGS"), std::string::npos);
  EXPECT_EQ(outcome_console_text(failed, {"", false}).find("90_LOGS"), std::string::npos);
  // Files that failed: a line per cause, with the first names and how many more.
  JobResult partly = filed;
  partly.fail = 5;
  // Cause, its text, the count and the first names. The count is 5 with three names, so the "2
  // more" has to come from 5 - 3 and not from the length of the name list.
  partly.failures = {{"not_connected", "Transport endpoint is not connected", 5, {"a", "b", "c"}}};
  EXPECT_EQ(
      outcome_console_text({partly, {}, {}}, {}),
      "sorvane-cli: 5 files failed and stay in 00_INGEST (the job log has a FAIL line for "
      "each):\n  5 not_connected (Transport endpoint is not connected): a, b, c and 2 more\n");
}

// A mirror that cannot take the batch: the window's box and the launcher's line
// name the mirror and why, and that nothing was touched.
TEST(OutcomeText, EveryMirrorRefusalNamesTheMirrorAndItsCause) {
  struct Case {
    const char* name;
    // Mirror folder, problem, errno and the room as bytes needed and bytes free; a row leaves at
    // zero or empty what its problem does not use.
    MirrorRefused refused;
    const char* box_cause;
    const char* console_cause;
  };
  // The errno refines the problem: not_writable with EROFS is told as a read-only drive, and with
  // 0 it falls back to a general cause. The box rounds the sizes to 2,5 GB and 750,0 MB, while the
  // console gives exact bytes.
  const Case cases[] = {
      {"missing",
       {"/media/shuttle", MirrorProblem::missing, ENOENT, {}},
       "a pasta nao existe (o disco esta conectado?)",
       "No such file or directory"},
      {"not a folder",
       {"/media/shuttle", MirrorProblem::not_a_folder, 0, {}},
       "o caminho nao e uma pasta",
       "Not a directory"},
      {"read-only",
       {"/media/shuttle", MirrorProblem::not_writable, EROFS, {}},
       "o disco esta montado somente para leitura",
       "Read-only file system"},
      {"not writable, no errno",
       {"/media/shuttle", MirrorProblem::not_writable, 0, {}},
       "a pasta nao pode ser gravada",
       "cannot be written"},
      {"full",
       {"/media/shuttle", MirrorProblem::not_enough_room, 0, {2'500'000'000, 750'000'000}},
       "precisa de 2,5 GB livres, mas ha apenas 750,0 MB",
       "the batch needs 2500000000 bytes, it has 750000000 bytes free"},
      {"inside another destination",
       {"/media/shuttle", MirrorProblem::same_drive, 0, {}},
       "fica dentro da pasta de trabalho ou de outro destino",
       "it lies inside the runtime tree or another destination"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JobOutcome outcome{{}, c.refused, {}};
    const ResultBoxText box = outcome_box_text(outcome);
    EXPECT_TRUE(box.warning);
    EXPECT_FALSE(box.error);
    EXPECT_EQ(box.title, "ERR_MIRROR_REFUSED - Espelho indisponivel");
    EXPECT_TRUE(box.message.starts_with("O espelho /media/shuttle nao pode receber o lote: "))
        << box.message;
    EXPECT_NE(box.message.find(c.box_cause), std::string::npos) << box.message;
    EXPECT_NE(box.message.find("Nada foi alterado."), std::string::npos) << box.message;
    EXPECT_EQ(outcome_console_text(outcome, {}),
              std::string("sorvane-cli: /media/shuttle: ") + c.console_cause +
                  "; the mirror cannot take the batch, so nothing was touched.\n");
    // The notice line repeats the box's title, so the two cannot name different causes.
    EXPECT_EQ(outcome_notice_line(outcome), box.title);
  }
  // A name that could steer a terminal does not reach it.
  const JobOutcome odd{{}, MirrorRefused{"/m/\x1b[2J", MirrorProblem::missing, ENOENT, {}}, {}};
  EXPECT_EQ(outcome_console_text(odd, {}).find('\x1b'), std::string::npos);
}

// The closing box names every destination: the project folder, then each
// mirror's copy of it, one a line; without mirrors, nothing more.
TEST(ResultBox, ListsEachMirrorsCopyAfterTheProjectFolder) {
  JobResult result;
  result.ok = 2;
  result.fail = 0;
  result.job_log = "/r/90_LOGS/jobs/JOB_1.log";
  result.project_root = "/r/10_PROCESSED/A_B_240501_1403";
  // The second path is the one to be listed, the project's copy inside the mirror, not the mirror
  // folder before it.
  result.mirrors = {{"/m1", "/m1/A_B_240501_1403", {}, {}, {}, {}},
                    {"/m2", "/m2/A_B_240501_1403", {}, {}, {}, {}}};
  const std::string with_mirrors = outcome_box_text({result, {}, {}}).message;
  EXPECT_TRUE(
      with_mirrors.ends_with("Pasta do projeto:\n/r/10_PROCESSED/A_B_240501_1403\n\n"
                             "Copias nos espelhos:\n/m1/A_B_240501_1403\n"
                             "/m2/A_B_240501_1403"))
      << with_mirrors;
  result.mirrors.clear();
  // The heading holds this word in lower case, so its absence shows that the heading goes when the
  // list is empty.
  EXPECT_EQ(outcome_box_text({result, {}, {}}).message.find("espelho"), std::string::npos);
}

TEST(BlockedBox, ListsTheFirstFiveFoldersSortedOneALine) {
  const std::string head = "Pastas detectadas em 00_INGEST. Remova as pastas antes de executar.";
  EXPECT_EQ(blocked_message({}), head);
  // Folders appear without their parent, and a line break in a name becomes a question mark, so
  // one folder cannot pass for two. B before a shows that the order is by byte, capitals first.
  EXPECT_EQ(blocked_message({"/i/B", "/i/a\nline"}), head + "\n\nPastas:\nB\na?line");
  std::vector<std::filesystem::path> many;
  // Filled from F down to A, so the order in the message can only come from sorting. Sorting also
  // comes before the cut at five, which makes CARD_F the one that is counted and not named.
  for (char c = 'F'; c >= 'A'; --c) many.push_back(std::string("/i/CARD_") + c);
  EXPECT_EQ(blocked_message(many),
            head + "\n\nPastas:\nCARD_A\nCARD_B\nCARD_C\nCARD_D\nCARD_E\ne mais 1");
}

}  // namespace
}  // namespace sorvane
