#include "mhl/generation_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mhl/c4_id.hpp"
#include "mhl/history.hpp"
#include "mhl/recorded_files.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace sorvane::mhl {
namespace {

using testing_support::write_file;

// A generation as either reader gives it, entries included, or why it was refused.
struct Reading {
  bool taken = false;
  std::string reason;
  Generation generation;
};

Reading read_whole_document(const std::string& document) {
  Reading reading;
  try {
    reading.generation = read_generation_xml(document);
    for (const HashEntry& entry : reading.generation.hashes) {
      if (!is_safe_relative_path(entry.path)) {
        throw GenerationFormatError("path leaves the project folder: " + entry.path.string());
      }
    }
    for (const DirectoryEntry& entry : reading.generation.directories) {
      if (!is_safe_relative_path(entry.path)) {
        throw GenerationFormatError("path leaves the project folder: " + entry.path.string());
      }
    }
    reading.taken = true;
  } catch (const GenerationFormatError& error) {
    reading.reason = error.what();
  }
  return reading;
}

Reading read_in_pieces(GenerationFile& file) {
  Reading reading;
  try {
    reading.generation = file.generation();
    file.each_entry([&](const HashEntry& entry) { reading.generation.hashes.push_back(entry); });
    reading.taken = true;
  } catch (const GenerationFormatError& error) {
    reading.reason = error.what();
  }
  return reading;
}

void expect_same(const FolderHash& a, const FolderHash& b) {
  EXPECT_EQ(a.format, b.format);
  EXPECT_EQ(a.content, b.content);
  EXPECT_EQ(a.structure, b.structure);
  EXPECT_EQ(a.hash_date, b.hash_date);
}

void expect_same(const Generation& a, const Generation& b) {
  EXPECT_EQ(a.creator.creation_date, b.creator.creation_date);
  EXPECT_EQ(a.creator.hostname, b.creator.hostname);
  EXPECT_EQ(a.creator.tool_name, b.creator.tool_name);
  EXPECT_EQ(a.creator.tool_version, b.creator.tool_version);
  EXPECT_EQ(a.creator.comment, b.creator.comment);
  EXPECT_EQ(a.process.process, b.process.process);
  EXPECT_EQ(a.process.ignore_patterns, b.process.ignore_patterns);
  ASSERT_EQ(a.process.root_hash.has_value(), b.process.root_hash.has_value());
  if (a.process.root_hash) expect_same(*a.process.root_hash, *b.process.root_hash);
  EXPECT_EQ(a.earlier_form, b.earlier_form);
  ASSERT_EQ(a.hashes.size(), b.hashes.size());
  for (std::size_t i = 0; i < a.hashes.size(); ++i) {
    EXPECT_EQ(a.hashes[i].path, b.hashes[i].path);
    EXPECT_EQ(a.hashes[i].size, b.hashes[i].size);
    EXPECT_EQ(a.hashes[i].last_modification_date, b.hashes[i].last_modification_date);
    ASSERT_EQ(a.hashes[i].hashes.size(), b.hashes[i].hashes.size()) << a.hashes[i].path;
    for (std::size_t h = 0; h < a.hashes[i].hashes.size(); ++h) {
      EXPECT_EQ(a.hashes[i].hashes[h].format, b.hashes[i].hashes[h].format);
      EXPECT_EQ(a.hashes[i].hashes[h].value, b.hashes[i].hashes[h].value);
      EXPECT_EQ(a.hashes[i].hashes[h].action, b.hashes[i].hashes[h].action);
      EXPECT_EQ(a.hashes[i].hashes[h].hash_date, b.hashes[i].hashes[h].hash_date);
    }
  }
  ASSERT_EQ(a.directories.size(), b.directories.size());
  for (std::size_t i = 0; i < a.directories.size(); ++i) {
    EXPECT_EQ(a.directories[i].path, b.directories[i].path);
    expect_same(a.directories[i].hash, b.directories[i].hash);
  }
}

std::string sorvane_generation(const std::vector<std::string>& names = {
                                   "_VIDEOS/a.mov", "_FILES/caf\xE9 50%.txt",
                                   "logs/\"q\" & <x>.log", "_FILES/  "}) {
  Generation generation;
  generation.creator = {"2026-12-15T11:40:00+00:00", "host", "Sorvane", "v1", "source: /in"};
  generation.process.root_hash = FolderHash{HashFormat::xxh64, "01", "02", "2026-12-15T11:40:00Z"};
  generation.process.ignore_patterns = {".DS_Store", "ascmhl"};
  for (const std::string& name : names) {
    generation.hashes.push_back(
        {name,
         4096,
         "2026-12-15T08:40:00-03:00",
         {{HashFormat::xxh64, "0123456789abcdef", HashAction::original, "2026-12-15T11:40:01Z"},
          {HashFormat::md5, "00", HashAction::failed, std::nullopt}}});
  }
  generation.directories.push_back({"_VIDEOS", {HashFormat::xxh64, "0a", "0b", std::nullopt}});
  generation.directories.push_back({"bad\x01", {HashFormat::xxh64, "1", "2", std::nullopt}});
  return generation_xml(generation);
}

constexpr const char* OPEN =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">\n"
    "<creatorinfo><creationdate>2026-01-01T00:00:00Z</creationdate><hostname>h</hostname>"
    "<tool version=\"1\">other tool</tool></creatorinfo>\n"
    "<processinfo><process>in-place</process></processinfo>\n";

std::string foreign(const std::string& hashes, const std::string& after = "") {
  return std::string(OPEN) + "<hashes>\n" + hashes + "</hashes>\n" + after + "</hashlist>\n";
}

std::string hash(const std::string& path, const std::string& rest = "<xxh64>aa</xxh64>") {
  return "  <hash><path size=\"3\">" + path + "</path>" + rest + "</hash>\n";
}

struct Case {
  const char* what;
  std::string document;
  bool in_pieces;  // read in pieces, not left to the whole-document reader
};

// Without the names mark after the entries, a generation is of the earlier form.
std::string of_earlier_form(std::string generation) {
  const std::size_t mark = generation.rfind("  <metadata>");
  generation.erase(mark, generation.rfind("</hashlist>") - mark);
  return generation;
}

std::vector<Case> cases() {
  const std::string sorvane = sorvane_generation();
  const std::string earlier = of_earlier_form(sorvane);
  // A name that is "../b" once decoded: a path of its own as it is, one that leaves
  // the folder when its entry is marked or its generation is of the earlier form.
  const std::string dots = "%2E%2E/b";
  const std::string marked =
      "<xxh64>aa</xxh64><metadata><percentpath xmlns=\"urn:sorvane:ascmhl:names\"/></metadata>";
  return {
      {"a name of escapes, as it is", sorvane_generation({"a.txt", dots}), true},
      {"a name of escapes in the earlier form",
       of_earlier_form(sorvane_generation({"a.txt", dots})), false},
      {"a foreign name of escapes", foreign(hash(dots)), true},
      {"a foreign name of escapes, marked", foreign(hash("a.txt") + hash(dots, marked)), false},
      {"this program's generation", sorvane, true},
      {"of the earlier form: every path in the percent form", earlier, true},
      {"a foreign writer's layout",
       foreign(hash("\n  A/b.mov\n  ",
                    "\n  <md5 action=\"verified\">01</md5>\n  <sha256>x</sha256>\n") +
                   hash("a &amp; b/&#x41;.txt") + hash(" ") + hash("c<!-- note -->d.txt") +
                   hash("<![CDATA[e<f>.txt]]>") +
                   "  <directoryhash><path>A</path><content><sha256>1</sha256></content>"
                   "<structure><sha256>2</sha256></structure></directoryhash>\n"
                   "  <directoryhash><path>B</path><content><xxh64>1</xxh64></content>"
                   "<structure><xxh64>2</xxh64></structure></directoryhash>\n"
                   "  text between entries <other/>\n",
               "<hashes>" + hash("second/list.txt") + "</hashes>\n"),
       true},
      {"no entries at all", foreign(""), true},
      {"a document type", "<!DOCTYPE hashlist>" + foreign(hash("a.txt")), false},
      {"an entity no one declared", foreign(hash("a&nbsp;.txt")), false},
      {"a control character", foreign(hash("a\x01.txt")), false},
      {"a second root element", foreign(hash("a.txt")) + "<hashlist/>", false},
      {"no namespace", "<hashlist version=\"2.0\"><creatorinfo/></hashlist>", false},
      {"another namespace",
       "<hashlist version=\"2.0\" xmlns=\"urn:other\"><creatorinfo/></hashlist>", false},
      {"version 1.0", "<hashlist version=\"1.0\" xmlns=\"urn:ASC:MHL:v2.0\"/>", false},
      {"no creatorinfo",
       "<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\"><processinfo/></hashlist>", false},
      {"cut short", sorvane.substr(0, sorvane.size() / 2), false},
      {"an unknown process",
       std::string(OPEN).replace(std::string(OPEN).find("in-place"), 8, "copy") + "</hashlist>",
       false},
      {"a bad size", foreign("<hash><path size=\"3x\">a</path></hash>"), false},
      {"an unknown action", foreign(hash("a", "<xxh64 action=\"checked\">aa</xxh64>")), false},
      {"a hash without a path", foreign("<hash><xxh64>aa</xxh64></hash>"), false},
      {"an empty path", foreign(hash("")), false},
      {"a broken percent form",
       foreign(hash("a%zz",
                    "<metadata><percentpath xmlns=\"urn:sorvane:ascmhl:names\"/>"
                    "</metadata>")),
       false},
      {"a path leaving the folder", foreign(hash("a/../../b")), false},
      {"a folder outside it",
       foreign("<directoryhash><path>/etc</path><content><xxh64>1</xxh64></content>"
               "<structure><xxh64>2</xxh64></structure></directoryhash>"),
       false},
      {"a folder without structure",
       foreign("<directoryhash><path>A</path><content><xxh64>1</xxh64></content>"
               "</directoryhash>"),
       false},
  };
}

TEST(GenerationFile, TakesAndRefusesExactlyWhatTheWholeDocumentReaderDoes) {
  testing_support::TempDir folder;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path path = folder / "0001_g.mhl";
    std::filesystem::remove(path);
    write_file(path, c.document);
    GenerationFile file(path);
    EXPECT_EQ(file.c4(), c4_id_of_bytes(c.document));
    EXPECT_EQ(file.read_in_pieces(), c.in_pieces);
    const Reading whole = read_whole_document(c.document);
    const Reading pieces = read_in_pieces(file);
    ASSERT_EQ(pieces.taken, whole.taken) << pieces.reason << " / " << whole.reason;
    EXPECT_EQ(pieces.reason, whole.reason);
    if (whole.taken) expect_same(pieces.generation, whole.generation);
  }
}

// The verdicts the table expects of the whole-document reader itself, so that a
// change there cannot make the table compare two wrong answers.
TEST(GenerationFile, TheTableHoldsBothTakenAndRefusedGenerations) {
  std::size_t taken = 0;
  std::size_t refused = 0;
  for (const Case& c : cases()) (read_whole_document(c.document).taken ? taken : refused) += 1;
  EXPECT_EQ(taken, 10u);
  EXPECT_EQ(refused, 16u);
}

TEST(GenerationFile, AFileThatCannotBeReadSaysSo) {
  testing_support::TempDir folder;
  GenerationFile file(folder / "0001_gone.mhl");
  EXPECT_THROW(file.c4(), HistoryError);
  EXPECT_THROW(file.generation(), HistoryError);
}

}  // namespace
}  // namespace sorvane::mhl
