/*
 * Reads the same generation documents in three ways (a text in one piece, a text byte by byte, a
 * file through GenerationFile) and checks that they agree on the result or on the reason for
 * refusing. Documents are either written by generation_xml or put together by hand as XML, and
 * cases pairs each with whether it should be taken. The readings are brought into one common form
 * so that two generations can be compared field by field. Smaller tests settle default values, the
 * wording of reasons and a file that is not there.
 */
#include "mhl/generation_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mhl/c4_id.hpp"
#include "mhl/generation_reader.hpp"
#include "mhl/history.hpp"
#include "mhl/recorded_files.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace sorvane::mhl {
namespace {

using testing_support::write_file;

// A generation as it was read, entries included, or why it was refused.
struct Reading {
  // Set last, once the whole reading has succeeded. While it is false the generation may be filled
  // in part, so it must not be compared.
  bool taken = false;
  std::string reason;
  Generation generation;
};

// The text read in one piece, or a byte at a time (every boundary of a piece
// falls somewhere: inside a name, an entity, an attribute), as a file of any size
// is read.
Reading read_text(const std::string& document, bool byte_by_byte) {
  Reading reading;
  try {
    if (byte_by_byte) {
      // Entries arrive before the generation's form is known, because the names mark comes after
      // them. They are held here with their raw path and their own mark, and decoded once finish
      // has given the generation.
      std::vector<std::pair<HashEntry, bool>> raw;
      GenerationReader reader([&](const HashEntry& entry, bool percent_mark) {
        raw.emplace_back(entry, percent_mark);
      });
      // The empty last piece after this loop tells the parser that the document has ended, so that
      // one cut short is noticed.
      for (const char byte : document) reader.parse({&byte, 1}, false);
      reader.parse({}, true);
      reading.generation = reader.finish();
      for (auto& [entry, percent_mark] : raw) {
        entry.path = decoded_path(reading.generation, entry.path.native(), percent_mark);
        reading.generation.hashes.push_back(entry);
      }
    } else {
      reading.generation = read_generation_xml(document);
    }
    // Reading a text does not judge where a path leads, but GenerationFile does. The check is made
    // here with the same words, so that the reasons of the three ways can be compared.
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

// generation() comes without the file entries, which each_entry hands over one at a time; adding
// them to the list gives a Generation that can be compared with the one from read_text. Paths need
// no check here, since GenerationFile refuses those that leave the folder.
Reading read_file(const GenerationFile& file) {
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

// The ASSERT checks guard the lines after them: both root hashes must be there before either is
// dereferenced, and lists must have equal sizes before they are indexed together. A failed ASSERT
// leaves this function but not the test that called it.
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

// The default names hold what the writer must escape or keep: a byte that is not UTF-8, a percent
// sign, quotes, an ampersand, angle brackets, and a name made of two spaces.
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
  // XML 1.0 does not allow the character 01, not even as a reference, so the writer has to give
  // this folder's name in another form.
  generation.directories.push_back({"bad\x01", {HashFormat::xxh64, "1", "2", std::nullopt}});
  return generation_xml(generation);
}

// Ends after the processinfo, so a document can be completed with hashes or with the closing tag
// alone.
constexpr const char* OPEN =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">\n"
    "<creatorinfo><creationdate>2026-01-01T00:00:00Z</creationdate><hostname>h</hostname>"
    "<tool version=\"1\">other tool</tool></creatorinfo>\n"
    "<processinfo><process>in-place</process></processinfo>\n";

std::string foreign(const std::string& hashes, const std::string& after = "") {
  return std::string(OPEN) + "<hashes>\n" + hashes + "</hashes>\n" + after + "</hashlist>\n";
}

// path and rest go in without escaping, so a case can hand over entities, comments, CDATA or
// broken text.
std::string hash(const std::string& path, const std::string& rest = "<xxh64>aa</xxh64>") {
  return "  <hash><path size=\"3\">" + path + "</path>" + rest + "</hash>\n";
}

// A document type declaration after the XML declaration.
std::string with_doctype(const std::string& doctype, std::string document) {
  // The 2 steps over the two characters searched for, since a document type may come only after
  // the XML declaration.
  return document.insert(document.find("?>") + 2, doctype);
}

struct Case {
  const char* what;
  std::string document;
  bool taken;
};

// Without the names mark after the entries, a generation is of the earlier form.
std::string of_earlier_form(std::string generation) {
  // Searches from the end because an entry can have a metadata element of its own. Should the text
  // have none, the position is npos and erase throws, so the test fails instead of going on with
  // an unchanged text.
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
  // The edited copies of OPEN depend on exact lengths: 12 is the tool's version attribute with its
  // leading space, and 8 is in-place. The search includes the closing quote after the 1, so it
  // does not stop at the XML declaration, whose version is 1.0. Some cases mark a border: a path
  // of one space is taken, an empty one is refused.
  return {
      {"a name of escapes, as it is", sorvane_generation({"a.txt", dots}), true},
      {"a name of escapes in the earlier form",
       of_earlier_form(sorvane_generation({"a.txt", dots})), false},
      {"what a generation may leave out: a size, dates, actions, the tool's version",
       std::string(OPEN).replace(std::string(OPEN).find(" version=\"1\""), 12, "") +
           "<hashes><hash><path>A/empty.txt</path><xxh64>ef46db3751d8e999</xxh64></hash>"
           "<directoryhash><path>A</path><content><xxh64>1</xxh64></content>"
           "<structure><xxh64>2</xxh64></structure></directoryhash></hashes></hashlist>",
       true},
      {"a size of no digits", foreign("<hash><path size=\"\">a</path></hash>"), false},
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
      {"a document type", with_doctype("<!DOCTYPE hashlist>", foreign(hash("a.txt"))), true},
      {"an entity the document declares",
       with_doctype("<!DOCTYPE hashlist [<!ENTITY day \"Day 1\">]>", foreign(hash("&day;/a.txt"))),
       true},
      {"an entity no one declared", foreign(hash("a&nbsp;.txt")), false},
      {"an entity declared elsewhere",
       with_doctype("<!DOCTYPE hashlist SYSTEM \"names.dtd\">", foreign(hash("a&nbsp;.txt"))),
       false},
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

// A file is read in pieces into a temporary file of entries, a text at once or a
// byte at a time: every way gives the same generation, or refuses it with the
// same reason.
TEST(GenerationReading, EveryWayOfReadingTakesAndRefusesTheSame) {
  testing_support::TempDir folder;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path path = folder / "0001_g.mhl";
    // The path is the same in each round, so the file of the case before is removed first.
    std::filesystem::remove(path);
    write_file(path, c.document);
    const GenerationFile file(path);
    // The C4 ID is of the raw bytes, so it is expected for documents that are refused too.
    EXPECT_EQ(file.c4(), c4_id_of_bytes(c.document));
    const Reading whole = read_text(c.document, false);
    const Reading bytes = read_text(c.document, true);
    const Reading pieces = read_file(file);
    // The case's expectation is checked on the file's reading. The ASSERT checks after it hold the
    // three ways to one answer and end the test at the first disagreement, so later cases are not
    // run.
    EXPECT_EQ(pieces.taken, c.taken) << pieces.reason;
    ASSERT_EQ(pieces.taken, whole.taken) << pieces.reason << " / " << whole.reason;
    ASSERT_EQ(bytes.taken, whole.taken) << bytes.reason << " / " << whole.reason;
    EXPECT_EQ(pieces.reason, whole.reason);
    EXPECT_EQ(bytes.reason, whole.reason);
    if (!whole.taken) {
      EXPECT_FALSE(whole.reason.empty());
      continue;
    }
    expect_same(pieces.generation, whole.generation);
    expect_same(bytes.generation, whole.generation);
  }
}

TEST(GenerationReading, WhatAGenerationLeavesOutIsReadAsNotGiven) {
  const Generation read = read_generation_xml(foreign(
      "<hash><path>empty.txt</path><xxh64>ef46db3751d8e999</xxh64></hash>" + hash("three.txt")));
  ASSERT_EQ(read.hashes.size(), 2u);
  // A missing size stays nullopt and does not become 0, whereas a missing action below is read as
  // original.
  EXPECT_EQ(read.hashes[0].size, std::nullopt);
  EXPECT_EQ(read.hashes[0].last_modification_date, std::nullopt);
  EXPECT_EQ(read.hashes[0].hashes.at(0).action, HashAction::original);
  EXPECT_EQ(read.hashes[0].hashes.at(0).hash_date, std::nullopt);
  EXPECT_EQ(read.hashes[1].size, 3u);
  // Written again, an entry without a size gives none.
  const Generation again = read_generation_xml(generation_xml(read));
  EXPECT_EQ(again.hashes[0].size, std::nullopt);
  EXPECT_EQ(again.hashes[1].size, 3u);
}

TEST(GenerationReading, AReasonSaysWhatIsWrong) {
  // Reading the text in one piece is enough here, as the test above holds the other ways to the
  // same reasons.
  const auto reason = [](const std::string& document) { return read_text(document, false).reason; };
  EXPECT_EQ(reason(foreign("<hash><path size=\"3x\">a b</path></hash>")), "bad size \"3x\" of a b");
  // The 20 characters compared run up to the colon; the detail after it is left unchecked.
  EXPECT_EQ(reason(foreign(hash("a&nbsp;.txt"))).substr(0, 20), "not well-formed XML:");
  // With an external document type, an undeclared entity is not by itself a breach of
  // well-formedness, so this refusal has words of its own, unlike the same name without a document
  // type above.
  EXPECT_EQ(reason(with_doctype("<!DOCTYPE hashlist SYSTEM \"names.dtd\">",
                                foreign(hash("a&nbsp;.txt")))),
            "entity &nbsp; is not declared in the generation");
  // The text alone does not judge where its paths lead; the history's file does.
  EXPECT_NO_THROW(read_generation_xml(foreign(hash("a/../../b"))));
  testing_support::TempDir folder;
  write_file(folder / "0001_g.mhl", foreign(hash("a/../../b")));
  EXPECT_EQ(read_file(GenerationFile(folder / "0001_g.mhl")).reason,
            "path leaves the project folder: a/../../b");
}

TEST(GenerationFile, AFileThatCannotBeReadSaysSo) {
  testing_support::TempDir folder;
  // The constructor stands outside the EXPECT_THROW checks, so it must not throw for a file that
  // is not there. The error comes when the file is read, as a HistoryError.
  const GenerationFile file(folder / "0001_gone.mhl");
  EXPECT_THROW(file.c4(), HistoryError);
  EXPECT_THROW(file.generation(), HistoryError);
}

}  // namespace
}  // namespace sorvane::mhl
