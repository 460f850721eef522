/*
 * Runs the checksum tools of a Debian system over a few files and checks that read_sender_list
 * gives back their names, algorithms and hashes; lists held as text go straight to
 * parse_sender_list. The tool lists are made by a shell in a temporary folder, so md5sum, sha1sum,
 * sha256sum and xxhsum have to be installed. ListHasher supplies the hashes to compare with, which
 * ties the program's hashing to the tools' as well. Further tests cover the errors for broken
 * lists and the file names that count as lists.
 */
#include "mhl/sender_list.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mhl/list_hasher.hpp"
#include "support/child_process.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace sorvane::testing_support {
namespace {

namespace fs = std::filesystem;
using mhl::ListAlgorithm;
using mhl::ListFormat;

// Files whose names a list must carry through: a blank, non-ASCII bytes, a
// leading dash.
const std::map<std::string, std::string> DELIVERY = {
    {"A001 take 2.mov", "first clip"},
    {"cena_\xc3\xa7\xc3\xa3o.wav", "som"},
    {"-dash.txt", std::string(70000, 'x')},
};

// Hashes the bytes in one update; the hex text can be compared with what a list entry gives.
std::string digest_hex(ListAlgorithm algorithm, const std::string& bytes) {
  mhl::ListHasher hasher(algorithm);
  hasher.update(bytes.data(), bytes.size());
  return hasher.digest().hex();
}

// A list of the delivery written by a Debian tool into dir/name; crlf turns its
// line ends into CRLF, as a list written on Windows has them.
fs::path list_made_by(const TempDir& dir, const std::string& command, const std::string& name,
                      bool crlf) {
  for (const auto& [file, content] : DELIVERY) write_file(dir / file, content);
  // The "--" ends the tool's options, so "-dash.txt" is taken as a file name; the single quotes
  // keep the blanks in "A001 take 2.mov" inside one argument.
  std::string script = "cd '" + dir.path().string() + "' && " + command + " --";
  for (const auto& entry : DELIVERY) script += " '" + entry.first + "'";
  script += " > '" + name + "'";
  // sed puts a carriage return before each line feed, which stays in place. The script holds \r as
  // two characters, for sed to read.
  if (crlf) script += " && sed -i 's/$/\\r/' '" + name + "'";
  const ProcessResult made = run_process({"sh", "-c", script}, child_environment({}));
  // A missing or failing tool stops the test here with its own error text, not later with a list
  // that lacks entries.
  if (made.exit_code != 0) throw std::runtime_error(script + ": " + made.err);
  return dir / name;
}

// One run of a tool: the command, the name its output is saved under and what the reader should
// make of it. The name matters, since it can decide the algorithm of lines that carry none.
struct ToolCase {
  std::string command;
  std::string list_name;
  ListAlgorithm algorithm;
  ListFormat format;
  bool crlf;
};

// GoogleTest finds this by its argument type and prints the command, not the raw bytes of the
// struct.
void PrintTo(const ToolCase& tool, std::ostream* out) {
  *out << tool.command << " > " << tool.list_name;
}

class ListsOfDebianTools : public ::testing::TestWithParam<ToolCase> {};

// Every entry names a file of the delivery and holds the hash this program
// computes for its bytes: the tool's algorithm, its line form and the names
// (blanks, accents, "*" markers, CRLF) all come through.
TEST_P(ListsOfDebianTools, GiveEveryFileWithTheHashOfItsBytes) {
  const ToolCase& tool = GetParam();
  TempDir dir;
  const fs::path list = list_made_by(dir, tool.command, tool.list_name, tool.crlf);

  const mhl::SenderList read = mhl::read_sender_list(list);

  EXPECT_EQ(read.format, tool.format);
  ASSERT_EQ(read.entries.size(), DELIVERY.size());
  for (const mhl::ListEntry& entry : read.entries) {
    // Ends the test at an unknown name; the at() below would otherwise throw.
    ASSERT_TRUE(DELIVERY.contains(entry.name)) << "[" << entry.name << "]";
    EXPECT_EQ(entry.algorithm, tool.algorithm) << entry.name;
    EXPECT_EQ(entry.digest.hex(), digest_hex(tool.algorithm, DELIVERY.at(entry.name)))
        << entry.name;
  }
}

// Lines of the plain form hold only hash and name, so the algorithm comes from the list's name or
// the hash's length; the tagged form names it on each line, which is why "checksums.txt" will do
// for sha256. xxhsum -H3 writes tagged lines without being asked, -H128 plain ones.
INSTANTIATE_TEST_SUITE_P(
    SenderLists, ListsOfDebianTools,
    ::testing::Values(
        ToolCase{"md5sum", "checksums.md5", ListAlgorithm::md5, ListFormat::lines, false},
        ToolCase{"md5sum -b", "MD5SUMS", ListAlgorithm::md5, ListFormat::lines, true},
        ToolCase{"md5sum --tag", "delivery.md5", ListAlgorithm::md5, ListFormat::tagged, true},
        ToolCase{"sha1sum -b", "SHA1SUMS", ListAlgorithm::sha1, ListFormat::lines, false},
        ToolCase{"sha1sum --tag", "list.sha1", ListAlgorithm::sha1, ListFormat::tagged, false},
        ToolCase{"sha256sum", "SHA256SUMS", ListAlgorithm::sha256, ListFormat::lines, true},
        ToolCase{"sha256sum --tag", "checksums.txt", ListAlgorithm::sha256, ListFormat::tagged,
                 false},
        // No algorithm in the name: the hash's length tells.
        ToolCase{"sha1sum", "checksums", ListAlgorithm::sha1, ListFormat::lines, false},
        ToolCase{"xxhsum", "delivery.xxh64", ListAlgorithm::xxh64, ListFormat::lines, true},
        ToolCase{"xxhsum --tag", "delivery.xxh", ListAlgorithm::xxh64, ListFormat::tagged, false},
        ToolCase{"xxhsum -H3", "delivery.xxh3", ListAlgorithm::xxh3, ListFormat::tagged, false},
        ToolCase{"xxhsum -H128", "delivery.xxh128", ListAlgorithm::xxh128, ListFormat::lines,
                 true}));

// A name with a line break is written escaped, behind a leading backslash, by
// both line forms.
TEST(SenderList, EscapedNamesAreUndone) {
  TempDir dir;
  write_file(dir / "two\nlines.mov", "x");
  write_file(dir / "back\\slash.mov", "y");
  const ProcessResult made =
      run_process({"sh", "-c",
                   "cd '" + dir.path().string() +
                       "' && md5sum -- * > plain.md5 && md5sum --tag -- *.mov > tagged.md5"},
                  child_environment({}));
  ASSERT_EQ(made.exit_code, 0) << made.err;

  for (const char* list : {"plain.md5", "tagged.md5"}) {
    std::vector<std::string> names;
    for (const mhl::ListEntry& entry : mhl::read_sender_list(dir / list).entries) {
      // Leaves out whatever else "*" matched in the folder.
      if (entry.name.ends_with(".mov")) names.push_back(entry.name);
    }
    // The shell expands the patterns in sorted order, which puts "back" before "two".
    EXPECT_EQ(names, (std::vector<std::string>{"back\\slash.mov", "two\nlines.mov"})) << list;
  }
}

// An XML list of the older offload tools, as they wrote it.
TEST(SenderList, LegacyXmlListGivesEachHashWithItsAlgorithm) {
  // The md5 is in upper case, the lines end in CRLF and some entries leave out the size: none of
  // it may change what is read.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<hashlist version=\"1.1\">\r\n"
      "  <creatorinfo><name>someone</name></creatorinfo>\r\n"
      "  <hash><file>CARD1/A001.mov</file><size>10</size>"
      "<md5>5D41402ABC4B2A76B9719D911017C592</md5></hash>\r\n"
      "  <hash><file>b \xc3\xa9.wav</file><sha1>aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d</sha1>"
      "</hash>\r\n"
      "  <hash><file>c.mov</file><xxhash64be>26c7827d889f6da3</xxhash64be></hash>\r\n"
      "  <hash><file>d.mov</file><xxhash64>a36d9f887d82c726</xxhash64></hash>\r\n"
      "  <hash><file>e.mov</file><xxh3>9555e8555c62dcfd</xxh3></hash>\r\n"
      "  <hash><file>f.mov</file><xxh128>b5e9c1ad071b3e7fc779cfaa5e523818</xxh128></hash>\r\n"
      "  <hash><file>g.mov</file><sha256>"
      "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824</sha256></hash>\r\n"
      "</hashlist>\r\n";

  const mhl::SenderList list = mhl::parse_sender_list("A001.mhl", xml);

  EXPECT_EQ(list.format, ListFormat::xml);
  ASSERT_EQ(list.entries.size(), 7u);
  const std::vector<std::pair<std::string, ListAlgorithm>> expected = {
      {"CARD1/A001.mov", ListAlgorithm::md5}, {"b \xc3\xa9.wav", ListAlgorithm::sha1},
      {"c.mov", ListAlgorithm::xxh64},        {"d.mov", ListAlgorithm::xxh64},
      {"e.mov", ListAlgorithm::xxh3},         {"f.mov", ListAlgorithm::xxh128},
      {"g.mov", ListAlgorithm::sha256}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(list.entries[i].name, expected[i].first);
    EXPECT_EQ(list.entries[i].algorithm, expected[i].second) << expected[i].first;
  }
  // Every hash above is of "hello".
  const auto hashed = [](ListAlgorithm algorithm, const std::string& bytes) {
    mhl::ListHasher hasher(algorithm);
    hasher.update(bytes.data(), bytes.size());
    return hasher.digest();
  };
  EXPECT_TRUE(list.entries[0].matches(hashed(ListAlgorithm::md5, "hello")));
  EXPECT_TRUE(list.entries[1].matches(hashed(ListAlgorithm::sha1, "hello")));
  EXPECT_TRUE(list.entries[2].matches(hashed(ListAlgorithm::xxh64, "hello")));
  // xxhash64 as some writers put it, the bytes the other way round; the
  // canonical element is held to its one order.
  EXPECT_TRUE(list.entries[3].matches(hashed(ListAlgorithm::xxh64, "hello")));
  // 26 c7 82 7d 88 9f 6d a3 with its bytes reversed is a3 6d 9f 88 7d 82 c7 26. The xxhash64 entry
  // accepts that swap, this xxhash64be entry must not.
  EXPECT_FALSE(list.entries[2].matches(mhl::Digest::from_hex("a36d9f887d82c726").value()));
  EXPECT_TRUE(list.entries[4].matches(hashed(ListAlgorithm::xxh3, "hello")));
  EXPECT_TRUE(list.entries[5].matches(hashed(ListAlgorithm::xxh128, "hello")));
  EXPECT_TRUE(list.entries[6].matches(hashed(ListAlgorithm::sha256, "hello")));
  // One letter's case differs, so matches() cannot pass by accepting any sha256.
  EXPECT_FALSE(list.entries[6].matches(hashed(ListAlgorithm::sha256, "hellO")));
}

struct BadList {
  std::string file_name;
  std::string text;
  std::string cause;  // what the error says, in part
};

void PrintTo(const BadList& bad, std::ostream* out) { *out << bad.file_name << ": " << bad.cause; }

class ListsThatCannotBeRead : public ::testing::TestWithParam<BadList> {};

TEST_P(ListsThatCannotBeRead, ThrowSayingWhy) {
  const BadList& bad = GetParam();
  try {
    mhl::parse_sender_list(bad.file_name, bad.text);
    // Reached only when nothing was thrown; an exception of another type is not caught below and
    // fails the test too.
    FAIL() << "read as a list: " << bad.text;
  } catch (const mhl::SenderListError& error) {
    EXPECT_NE(std::string(error.what()).find(bad.cause), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    SenderLists, ListsThatCannotBeRead,
    ::testing::Values(
        BadList{"a.md5", "", "no entries"},
        BadList{"a.md5", "# only a comment\r\n\r\n", "no entries"},
        BadList{"a.md5", "5d41402abc4b2a76b9719d911017c592  a.mov\nnot a line\n",
                "line 2: neither"},
        BadList{"a.sha1", "5d41402abc4b2a76b9719d911017c592  a.mov\n",
                "line 1: a sha1 hash has 40"},
        BadList{"a.md5", "SHA512 (a.mov) = 00\n", "SHA512 is not one"},
        BadList{"a.md5", "MD5 (a.mov) = 5d41\n", "has 32 hex digits, not 4"},
        BadList{"checksums", "5d41402abc  a.mov\n", "no algorithm has a hash of 10"},
        BadList{"a.md5", "\\5d41402abc4b2a76b9719d911017c592  a\\q.mov\n", "unknown escape"},
        BadList{"a.mhl", "<hashlist><hash><file>a</file>", "not XML"},
        BadList{"a.mhl", "<other/>", "no <hashlist>"},
        BadList{"a.mhl", "<hashlist><hash><file>a</file><xxhash>123</xxhash></hash></hashlist>",
                "has no hash this program reads"},
        BadList{"a.mhl", "<hashlist><hash><file>a</file><md5>zz</md5></hash></hashlist>",
                "is not a md5 hash"}));

TEST(SenderList, ReadErrorsNameThePath) {
  TempDir dir;
  try {
    mhl::read_sender_list(dir / "gone.md5");
    FAIL();
  } catch (const mhl::SenderListError& error) {
    EXPECT_EQ(std::string(error.what()),
              (dir / "gone.md5").string() + ": No such file or directory");
  }
  write_file(dir / "bad.md5", "junk\n");
  try {
    mhl::read_sender_list(dir / "bad.md5");
    FAIL();
  } catch (const mhl::SenderListError& error) {
    EXPECT_EQ(std::string(error.what()), (dir / "bad.md5").string() +
                                             ": line 1: neither \"HASH  "
                                             "NAME\" nor \"ALGO (NAME) = "
                                             "HASH\"");
  }
}

TEST(SenderList, NamesTakenForLists) {
  // Case does not matter ("A.MD5"), and ".txt" counts after a checksum name.
  for (const char* name : {"checksums.md5", "A.MD5", "SHA1SUMS", "sha256sums.txt", "x.xxh64",
                           "x.xxh3", "x.xxh128", "day1.mhl", "checksums.txt", "clip.sha256sum"}) {
    EXPECT_TRUE(mhl::is_sender_list_name(name)) << name;
  }
  // ".md5" has no name before the dot, "md5" has no dot, and "notes.txt" shows that ".txt" alone
  // is not enough.
  for (const char* name : {"notes.txt", "A001.mov", ".md5", "md5", "list.xml"}) {
    EXPECT_FALSE(mhl::is_sender_list_name(name)) << name;
  }
}

}  // namespace
}  // namespace sorvane::testing_support
