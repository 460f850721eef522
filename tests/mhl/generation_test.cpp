/*
 * Checks that a generation, the XML record of a project folder's hashes, and the chain file that
 * lists generations come out with exact names, order, values and bytes, and that what was written
 * can be read back. The fixture tests record a small project on disk and then inspect the ascmhl
 * folder inside it, partly through the XML library and partly through the module's own readers.
 * The builder test compares two ways of keeping entries, and the remaining tests work on values in
 * memory. Start times are passed as numbers or left to the fixture helper, so file names are
 * predictable, while hash dates are checked for shape or removed.
 */
#include "mhl/generation.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <pugixml.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "mhl/c4_id.hpp"
#include "mhl/generation_builder.hpp"
#include "mhl/hasher.hpp"
#include "mhl/history.hpp"
#include "mhl_fixture.hpp"

namespace sorvane::mhl {
namespace {

using testing::read_file;
using testing::record_transfer;
using testing::write_file;
using testing_support::TempDir;

// Gives the names in document order and keeps duplicates, so one comparison with a list checks
// presence, order and the absence of extra elements. Nodes that aren't elements, such as text, are
// skipped.
std::vector<std::string> child_names(pugi::xml_node node) {
  std::vector<std::string> names;
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element) names.emplace_back(child.name());
  }
  return names;
}

bool is_xs_date_time(const std::string& text) {
  // Matches the whole text but only its shape: 2026-12-15T11:40:00Z and an offset such as -03:00
  // pass, while fractional seconds or a missing zone fail. Ranges aren't checked, so a month of 99
  // would pass too.
  static const std::regex DATE(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))");
  return std::regex_match(text, DATE);
}

// GoogleTest builds a new fixture for each test, so every test starts from the three files of
// SetUp with no ascmhl folder left by another test.
class WrittenHistory : public ::testing::Test {
 protected:
  TempDir root;
  // Must stay declared after root, because members are initialised in declaration order and this
  // one is built from it. The folder's name also becomes part of each generation's file name.
  std::filesystem::path project = root / "Acme_Spot_261215_1150";

  // The exact bytes matter: the expected hashes and the size of 58 further down are derived from
  // these contents and names, so changing one here means new expected values there.
  void SetUp() override {
    write_file(project / "Clips/A002C006_141024_R2EC.mov", "abcd\n");
    write_file(project / "Clips/A002C007_141024_R2EC.mov", "def\n");
    write_file(project / "Sidecar.txt",
               "BLOREM ipsum dolor sit amet, consetetur sadipscing elitr.\n");
  }
};

// Reads the written files with the XML library alone, as any reader of the format
// would, and checks the shape the format prescribes.
TEST_F(WrittenHistory, GenerationHasTheFormatsElementOrderNamespacesAndValues) {
  const WrittenGeneration written = record_transfer(
      project, {"Clips/A002C006_141024_R2EC.mov", "Clips/A002C007_141024_R2EC.mov", "Sidecar.txt"});
  EXPECT_EQ(written.path, project / "ascmhl" / "0001_Acme_Spot_261215_1150_2026-12-15_115000Z.mhl");

  pugi::xml_document document;
  ASSERT_TRUE(document.load_file(written.path.c_str()));
  // A missing element or attribute gives a null node in pugixml, whose name and value read as
  // empty strings. The chained lookups below therefore fail as plain mismatches and don't crash.
  const pugi::xml_node hashlist = document.document_element();
  EXPECT_STREQ(hashlist.name(), "hashlist");
  EXPECT_STREQ(hashlist.attribute("version").value(), "2.0");
  EXPECT_STREQ(hashlist.attribute("xmlns").value(), "urn:ASC:MHL:v2.0");
  EXPECT_EQ(child_names(hashlist),
            (std::vector<std::string>{"creatorinfo", "processinfo", "hashes", "metadata"}));
  const pugi::xml_node names = hashlist.child("metadata").child("names");
  EXPECT_STREQ(names.attribute("xmlns").value(), SORVANE_NAMESPACE);
  EXPECT_STREQ(names.child_value(), "as-is");

  const pugi::xml_node creator = hashlist.child("creatorinfo");
  EXPECT_EQ(child_names(creator),
            (std::vector<std::string>{"creationdate", "hostname", "tool", "comment"}));
  EXPECT_TRUE(is_xs_date_time(creator.child_value("creationdate")));
  EXPECT_STREQ(creator.child_value("tool"), "Sorvane");
  EXPECT_STREQ(creator.child("tool").attribute("version").value(), "v-test");
  EXPECT_STREQ(creator.child_value("comment"), "source: /srv/intake/00_INGEST");

  const pugi::xml_node process = hashlist.child("processinfo");
  EXPECT_EQ(child_names(process), (std::vector<std::string>{"process", "roothash", "ignore"}));
  EXPECT_STREQ(process.child_value("process"), "transfer");
  // Literal hashes pin down how the folder values are combined from the files. Recomputing them
  // with the code under test would let a changed rule go unnoticed.
  EXPECT_STREQ(process.child("roothash").child("content").child_value("xxh64"), "8d02114c32e28cbe");
  EXPECT_STREQ(process.child("roothash").child("structure").child_value("xxh64"),
               "f557f8ca8e5a88ef");
  std::vector<std::string> patterns;
  for (auto pattern : process.child("ignore").children("pattern")) {
    patterns.emplace_back(pattern.text().get());
  }
  EXPECT_EQ(patterns, (std::vector<std::string>{".DS_Store", "ascmhl", "ascmhl/"}));

  // Takes the first directoryhash element, which has to be the Clips subfolder. The project
  // folder's own pair of hashes was read above from roothash.
  const pugi::xml_node clips = hashlist.child("hashes").child("directoryhash");
  EXPECT_EQ(child_names(clips), (std::vector<std::string>{"path", "content", "structure"}));
  EXPECT_STREQ(clips.child_value("path"), "Clips");
  EXPECT_STREQ(clips.child("content").child_value("xxh64"), "4c226b42e27d7af3");
  EXPECT_STREQ(clips.child("structure").child_value("xxh64"), "906faa843d591a9f");
  EXPECT_TRUE(is_xs_date_time(clips.child("content").child("xxh64").attribute("hashdate").value()));

  std::vector<std::string> paths;
  // Asking for children by name passes over the directoryhash elements, which are siblings of the
  // file entries under hashes.
  for (pugi::xml_node hash : hashlist.child("hashes").children("hash")) {
    EXPECT_EQ(child_names(hash), (std::vector<std::string>{"path", "xxh64"}));
    EXPECT_TRUE(is_xs_date_time(hash.child("path").attribute("lastmodificationdate").value()));
    EXPECT_STREQ(hash.child("xxh64").attribute("action").value(), "original");
    EXPECT_TRUE(is_xs_date_time(hash.child("xxh64").attribute("hashdate").value()));
    paths.emplace_back(hash.child_value("path"));
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"Clips/A002C006_141024_R2EC.mov",
                                             "Clips/A002C007_141024_R2EC.mov", "Sidecar.txt"}));
  // The predicate wraps the value in a std::string because child_value returns a char pointer, and
  // comparing that with a literal would compare addresses.
  const pugi::xml_node sidecar = hashlist.child("hashes").find_child(
      [](pugi::xml_node node) { return std::string(node.child_value("path")) == "Sidecar.txt"; });
  EXPECT_STREQ(sidecar.child("path").attribute("size").value(), "58");
  EXPECT_STREQ(sidecar.child_value("xxh64"), "3ab5a4166b9bde44");
}

// The two start times are one second apart, which shows in the names as 115000Z and 115001Z, and
// the sequence number goes from 1 to 2.
TEST_F(WrittenHistory, SecondGenerationIsAppendedAndTheChainListsBothWithTheirC4) {
  const WrittenGeneration first = record_transfer(project, {"Sidecar.txt"}, 1797335400);
  write_file(project / "later.txt", "more");
  const WrittenGeneration second = record_transfer(project, {"later.txt"}, 1797335401);
  EXPECT_EQ(first.sequence_number, 1u);
  EXPECT_EQ(second.sequence_number, 2u);
  EXPECT_EQ(second.path.filename(), "0002_Acme_Spot_261215_1150_2026-12-15_115001Z.mhl");

  pugi::xml_document chain;
  ASSERT_TRUE(chain.load_file((project / "ascmhl/ascmhl_chain.xml").c_str()));
  const pugi::xml_node directory = chain.document_element();
  EXPECT_STREQ(directory.name(), "ascmhldirectory");
  EXPECT_STREQ(directory.attribute("xmlns").value(), "urn:ASC:MHL:DIRECTORY:v2.0");
  // Serves as both the number expected next and a count: it starts at 1 and rises once per entry,
  // so 3 after the loop proves there were exactly two. Without that last check an empty chain
  // would pass.
  unsigned expected_number = 1;
  for (pugi::xml_node hashlist : directory.children()) {
    EXPECT_STREQ(hashlist.name(), "hashlist");
    EXPECT_EQ(hashlist.attribute("sequencenr").as_uint(), expected_number);
    EXPECT_EQ(child_names(hashlist), (std::vector<std::string>{"path", "c4"}));
    // The chain stores paths relative to the ascmhl folder, so they are joined to it before the
    // file is read and its C4 computed again from the bytes on disk.
    const std::filesystem::path file = project / "ascmhl" / hashlist.child_value("path");
    EXPECT_EQ(hashlist.child_value("c4"), c4_id_of_bytes(read_file(file))) << file;
    ++expected_number;
  }
  EXPECT_EQ(expected_number, 3u);

  // The root hash of the second generation covers the whole folder as recorded.
  const Generation again = read_generation_xml(read_file(second.path));
  // Stops the test if the optional is empty, since the next check dereferences it. The content
  // hashes must differ because later.txt was added between the two generations.
  ASSERT_TRUE(again.process.root_hash);
  EXPECT_NE(again.process.root_hash->content,
            read_generation_xml(read_file(first.path)).process.root_hash->content);
}

TEST_F(WrittenHistory, GenerationFilesAreReadOnlyAndNoTemporaryIsLeft) {
  const WrittenGeneration written = record_transfer(project, {"Sidecar.txt"});
  struct stat info {};
  ASSERT_EQ(::stat(written.path.c_str(), &info), 0);
  // The mask drops the file type bits from st_mode but keeps setuid, setgid and sticky, so the
  // mode must be exactly read permission for owner, group and others.
  EXPECT_EQ(info.st_mode & 07777, 0444u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(project / "ascmhl")) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order. Once sorted, the generation comes first because its
  // name starts with a digit, and comparing the full list makes any leftover file fail the test.
  std::ranges::sort(names);
  EXPECT_EQ(names,
            (std::vector<std::string>{written.path.filename().string(), "ascmhl_chain.xml"}));
}

TEST_F(WrittenHistory, AGenerationPublishedWithoutItsChainJoinsTheChainInOrder) {
  record_transfer(project, {"Sidecar.txt"}, 1797335400);
  // A run stopped between publishing generation 2 and replacing the chain.
  const std::string chain_of_one = read_file(project / "ascmhl/ascmhl_chain.xml");
  record_transfer(project, {"Sidecar.txt"}, 1797335401);
  // Putting back the chain saved after generation 1 leaves two generation files on disk with only
  // one listed. The next recording must take number 3, not reuse 2, and must list the second at
  // index 1.
  write_file(project / "ascmhl/ascmhl_chain.xml", chain_of_one);

  const WrittenGeneration third = record_transfer(project, {"Sidecar.txt"}, 1797335402);
  EXPECT_EQ(third.sequence_number, 3u);
  const auto chain = read_chain(project);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[1].file_name, "0002_Acme_Spot_261215_1150_2026-12-15_115001Z.mhl");
}

// A builder that keeps its entries as text writes the bytes of one that keeps the
// entries, the dates of the hashes aside (each is the time of its call): no
// entries, folders alone, and entries over several pieces of the spool, with
// names in the percent form and failed hashes among them.
TEST(GenerationBuilderKeepingText, WritesTheBytesOfOneKeepingTheEntries) {
  struct Case {
    const char* what;
    std::size_t files;
    bool folders;
  };
  const Case cases[] = {
      {"nothing", 0, false}, {"folders alone", 0, true}, {"many files", 900, true}};
  const std::time_t start = 1797335400;
  // Builds and writes one generation for a case, then returns its text without hash dates. The
  // project folder stays empty: names, sizes and digests are all made up from the loop index, so
  // both runs get identical input.
  const auto written = [&](const Case& c, GenerationBuilder::Keeping keeping, TempDir& root) {
    const std::filesystem::path project = root / "Acme_Spot_261215_1150";
    std::filesystem::create_directories(project);
    GenerationBuilder builder(Process::in_place, "v-test", start, {}, keeping);
    for (std::size_t i = 0; i < c.files; ++i) {
      const std::string name =
          "Clips/" + std::to_string(i) + (i % 7 == 0 ? "_caf\xE9.mov" : ".mov");
      const Digest digest = hash_bytes(HashFormat::xxh64, name);
      builder.add_file(name, i, start - 60, HashFormat::xxh64, digest,
                       i % 5 == 0 ? HashAction::failed : HashAction::verified);
      // Adds a second hash under the same name, so 900 files make 1800 calls, and file_count is
      // expected to be 1800.
      builder.add_file(name, i, start - 60, HashFormat::md5, hash_bytes(HashFormat::md5, name));
    }
    if (c.folders) {
      const Digest content = hash_bytes(HashFormat::xxh64, "content");
      const Digest structure = hash_bytes(HashFormat::xxh64, "structure");
      // The two digests are swapped for Clips, so mixing up the folders, or content with
      // structure, would change the text.
      builder.set_folder_hashes(HashFormat::xxh64,
                                {{"", {content, structure}}, {"Clips", {structure, content}}});
    }
    // Has to be read before the builder is moved into write_generation on the next line.
    EXPECT_EQ(builder.file_count(), 2 * c.files);
    const std::string text = read_file(write_generation(project, std::move(builder)).path);
    // The pattern starts with the space before the attribute, so the whole attribute disappears.
    // Other dates stay in the text and must therefore be equal in both runs.
    static const std::regex HASH_DATE(R"( hashdate="[^"]*")");
    return std::regex_replace(text, HASH_DATE, "");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each way of keeping entries gets its own root. In a shared one the second run would find the
    // first generation and write number 2 under another name.
    TempDir as_entries;
    TempDir as_text;
    const std::string expected = written(c, GenerationBuilder::Keeping::entries, as_entries);
    EXPECT_EQ(written(c, GenerationBuilder::Keeping::text, as_text), expected);
    if (c.files > 0) {
      // Guards the test itself: if the output shrank to 128 KiB or less, the large case might no
      // longer spread over several pieces of the spool.
      EXPECT_GT(expected.size(), std::size_t{128} * 1024);
    }
  }
}

TEST(GenerationXml, HashesOfOneEntryFollowTheFormatOrderAndEverythingReadsBack) {
  Generation generation;
  generation.creator = {"2026-12-15T11:40:00+00:00", "host", "Sorvane", "v1", std::nullopt};
  generation.process.process = Process::in_place;
  HashEntry entry;
  entry.path = "_FILES/caf\xE9 50%\x01.txt";
  // Larger than 4294967295, so a size squeezed into 32 bits anywhere on the way out or back would
  // be caught.
  entry.size = 12345678901;
  entry.last_modification_date = "2026-12-15T08:40:00-03:00";
  // Deliberately out of order. The output must be sorted as c4, md5, sha1, xxh128, xxh3, xxh64, so
  // after reading back, index 0 is c4 and index 5 is xxh64.
  for (const HashFormat format : {HashFormat::xxh64, HashFormat::md5, HashFormat::xxh3,
                                  HashFormat::c4, HashFormat::xxh128, HashFormat::sha1}) {
    entry.hashes.push_back({format, "00", HashAction::verified, std::nullopt});
  }
  generation.hashes.push_back(entry);
  const std::string xml = generation_xml(generation);

  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(xml.c_str()));
  const pugi::xml_node hash = document.document_element().child("hashes").child("hash");
  EXPECT_EQ(child_names(hash), (std::vector<std::string>{"path", "c4", "md5", "sha1", "xxh128",
                                                         "xxh3", "xxh64", "metadata"}));
  // The byte E9 becomes %E9, the control byte 01 becomes %01, and the percent sign itself becomes
  // %25, so that a literal % in a name can't be taken for an escape when the path is decoded.
  EXPECT_STREQ(hash.child_value("path"), "_FILES/caf%E9 50%25%01.txt");

  const Generation back = read_generation_xml(xml);
  ASSERT_EQ(back.hashes.size(), 1u);
  EXPECT_EQ(back.hashes[0].path, entry.path);
  EXPECT_EQ(back.hashes[0].size, entry.size);
  EXPECT_EQ(back.hashes[0].last_modification_date, entry.last_modification_date);
  ASSERT_EQ(back.hashes[0].hashes.size(), 6u);
  EXPECT_EQ(back.hashes[0].hashes[0].format, HashFormat::c4);
  EXPECT_EQ(back.hashes[0].hashes[5].action, HashAction::verified);
  EXPECT_EQ(back.process.process, Process::in_place);
  EXPECT_EQ(back.creator.tool_version, "v1");
}

// The generation is printed in parts; the whole must be byte for byte what the XML
// library writes when it saves the same tree as one document, with and without
// files and folders (without any, there is no <hashes>: the format wants at least
// one entry in it).
TEST(GenerationXml, PrintedPartsAreTheLibrarysOwnDocument) {
  Generation generation;
  generation.creator = {"2026-12-15T11:40:00+00:00", "h<o>st", "Sorvane", "v1", "source: a&b"};
  generation.process.root_hash = FolderHash{HashFormat::xxh64, "01", "02", "2026-12-15T11:40:00Z"};
  generation.process.ignore_patterns = {".DS_Store", "ascmhl", "ascmhl/"};
  // The pass without files has to come first, because the second one adds entries to the same
  // generation object.
  for (const bool with_files : {false, true}) {
    if (with_files) {
      // These names hold quotes, an ampersand and angle brackets, so the escaping of the printed
      // parts is compared with the library's as well.
      for (const char* name : {"_VIDEOS/a.mov", "__FILES_BACKUP/a.mov", "logs/\"q\" & <x>.log"}) {
        generation.hashes.push_back(
            {name,
             4096,
             "2026-12-15T08:40:00-03:00",
             {{HashFormat::xxh64, "ab", HashAction::original, "2026-12-15T11:40:01Z"}}});
      }
      generation.directories.push_back({"_VIDEOS", {HashFormat::c4, "c4a", "c4b", std::nullopt}});
      generation.directories.push_back({"bad\x01", {HashFormat::xxh64, "1", "2", std::nullopt}});
    }
    const std::string xml = generation_xml(generation);
    pugi::xml_document document;
    // By default pugixml drops the XML declaration while parsing, and save would then write its
    // own default one. Keeping it as a node lets the comparison cover the first line too.
    ASSERT_TRUE(document.load_string(xml.c_str(), pugi::parse_default | pugi::parse_declaration));
    std::ostringstream saved;
    document.save(saved, "  ", pugi::format_default, pugi::encoding_utf8);
    EXPECT_EQ(xml, saved.str());
    EXPECT_EQ(read_generation_xml(xml).hashes.size(), generation.hashes.size());
    EXPECT_EQ(read_generation_xml(xml).directories.size(), generation.directories.size());
  }
}

TEST(GenerationXml, RefusesDocumentsThatAreNotGenerations) {
  // In turn: a tag that is never closed, a foreign namespace, an unsupported version, and a root
  // that is correct but has no creatorinfo.
  const char* documents[] = {
      "<hashlist version=\"2.0\">",
      "<hashlist version=\"2.0\" xmlns=\"urn:other\"><creatorinfo/></hashlist>",
      "<hashlist version=\"1.0\" xmlns=\"urn:ASC:MHL:v2.0\"/>",
      "<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\"><processinfo/></hashlist>",
  };
  for (const char* document : documents) {
    EXPECT_THROW(read_generation_xml(document), GenerationFormatError) << document;
  }
}

TEST(ChainXml, RefusesAGapInTheNumbers) {
  // Writing a chain that jumps from 1 to 3 is allowed, as this call stands outside the throw
  // check; the refusal must come from the reader.
  const std::string chain = chain_xml({{1, "0001_a.mhl", "c4x"}, {3, "0003_a.mhl", "c4y"}});
  EXPECT_THROW(read_chain_xml(chain), ChainFormatError);
  EXPECT_EQ(read_chain_xml(chain_xml({{1, "0001_a.mhl", "c4x"}})).at(0).c4, "c4x");
}

TEST(GenerationFileName, HasFourDigitsAtLeastAndTheUtcStart) {
  EXPECT_EQ(generation_file_name(1, "P", 1797335400), "0001_P_2026-12-15_115000Z.mhl");
  // Four digits are a minimum width, not a limit: 12345 is written in full, and a start of 0 gives
  // the first second of 1970.
  EXPECT_EQ(generation_file_name(12345, "P", 0), "12345_P_1970-01-01_000000Z.mhl");
  // A project folder name of 255 bytes is cut so the file name fits in 255 bytes.
  const std::string longest = generation_file_name(1, std::string(255, 'a'), 0);
  EXPECT_EQ(longest.size(), 255u);
  // The number with its underscore takes 5 bytes and the date part with the extension 23, which
  // leaves 255 - 28 = 227 for the folder name. Only the folder name is shortened.
  EXPECT_EQ(longest, "0001_" + std::string(227, 'a') + "_1970-01-01_000000Z.mhl");
}

}  // namespace
}  // namespace sorvane::mhl
