// Histories written by hand in the forms other writers use, and in the form an
// earlier Sorvane used, verified by this one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "mhl/c4_id.hpp"
#include "mhl/file_hash.hpp"
#include "mhl/hash_text.hpp"
#include "mhl/history.hpp"
#include "mhl/verify.hpp"
#include "mhl_fixture.hpp"

namespace sorvane::mhl {
namespace {

using testing::read_file;
using testing::write_file;
using testing_support::TempDir;

// Expected file hashes come from the program's own hashing, unlike the folder hashes, which a
// script works out.
std::string hash_of(HashFormat format, const std::filesystem::path& file) {
  return hash_text(format, hash_file(file, {format}).front());
}

// The pair holds the content hash first and the structure hash second, as folder_hashes_by_script
// gives them.
std::string folder_hash_xml(HashFormat format, const std::pair<std::string, std::string>& hashes) {
  const std::string name(element_name(format));
  return "<content><" + name + ">" + hashes.first + "</" + name + "></content><structure><" + name +
         ">" + hashes.second + "</" + name + "></structure>";
}

// Writes the chain of one generation by hand, listing it under chain_name.
void write_history(const std::filesystem::path& project, const std::string& file_name,
                   const std::string& chain_name, const std::string& generation) {
  // The generation goes to disk under file_name while the chain lists chain_name; the two differ
  // when the chain holds a name in the percent form.
  write_file(project / "ascmhl" / file_name, generation);
  // The C4 ID is taken from the very text written above, so the chain agrees with the generation
  // even when that text is broken, and a test of a broken one meets the reader's error and not a
  // digest that differs. chain_name goes in unescaped, so it must not hold characters XML
  // reserves.
  write_file(project / "ascmhl/ascmhl_chain.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n"
             "  <hashlist sequencenr=\"1\"><path>" +
                 chain_name + "</path><c4>" + c4_id_of_bytes(generation) +
                 "</c4></hashlist>\n</ascmhldirectory>\n");
}

// Leaves the hashlist element open: whoever uses it must add the processinfo, the hashes and the
// closing tag.
const char* const HEAD =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">\n"
    "  <creatorinfo><creationdate>2026-12-01T10:00:00Z</creationdate><hostname>dit</hostname>"
    "<tool version=\"9\">OtherTool</tool></creatorinfo>\n";

// A project with one hand-written generation, made afresh for each test. SetUp writes the media
// files, takes the folder hashes, then writes the history from them; a test may change the project
// after that and calls verify to see what is reported.
class ForeignHistory : public ::testing::Test {
 protected:
  // Must stay above project, whose initial value is built from it: members are initialised in the
  // order they are declared.
  TempDir root;
  std::filesystem::path project = root / "Shoot";

  // Nested folders, an empty one, '%' and '&' in names; c4 alone on one file,
  // three formats (one this reader does not know) on another; a directoryhash for
  // every folder and the root hash, all from the system's tools.
  void SetUp() override {
    // The lengths of these texts (17, 3 and 6 bytes) are repeated as sizes in the XML below, so a
    // changed text needs a changed size too.
    write_file(project / "Clips/Day 1/A001.mov", "frames of day one");
    write_file(project / "Audio/50% mix.wav", "mix");
    write_file(project / "Audio/R&B.wav", "rhythm");
    std::filesystem::create_directories(project / "Stills/empty");
    // Taken before write_history makes the ascmhl folder. The six keys are the root, under the
    // empty string, and the five folders named in the loop below.
    const auto folders = testing::folder_hashes_by_script(HashFormat::xxh64, project);
    ASSERT_EQ(folders.size(), 6u);

    std::string xml = HEAD;
    xml += "  <processinfo><process>in-place</process><roothash>" +
           folder_hash_xml(HashFormat::xxh64, folders.at("")) + "</roothash></processinfo>\n";
    xml += "  <hashes>\n";
    xml += "    <hash><path size=\"17\">Clips/Day 1/A001.mov</path><c4 action=\"original\">" +
           hash_of(HashFormat::c4, project / "Clips/Day 1/A001.mov") + "</c4></hash>\n";
    // The md5 and xxh64 are computed from the file, the xxh32 is a fixed text. The file can verify
    // only if the unknown format is passed over instead of failing the entry.
    xml += "    <hash><path size=\"3\">Audio/50% mix.wav</path><md5>" +
           hash_of(HashFormat::md5, project / "Audio/50% mix.wav") +
           "</md5><xxh32>00000000</xxh32><xxh64>" +
           hash_of(HashFormat::xxh64, project / "Audio/50% mix.wav") + "</xxh64></hash>\n";
    xml += "    <hash><path size=\"6\">Audio/R&amp;B.wav</path><xxh64 action=\"original\">" +
           hash_of(HashFormat::xxh64, project / "Audio/R&B.wav") + "</xxh64></hash>\n";
    for (const char* folder : {"Clips", "Clips/Day 1", "Audio", "Stills", "Stills/empty"}) {
      xml += std::string("    <directoryhash><path>") + folder + "</path>" +
             folder_hash_xml(HashFormat::xxh64, folders.at(folder)) + "</directoryhash>\n";
    }
    xml += "  </hashes>\n</hashlist>\n";
    write_history(project, "0001_Shoot_2026-12-01_100000Z.mhl", "0001_Shoot_2026-12-01_100000Z.mhl",
                  xml);
  }

  // Plans from the history as it is on disk now, then runs the plan. A run can add a generation to
  // the project, so a second call may check against a longer history than the first.
  VerifyReport verify() { return run_verification(plan_verification(project), {"v-test", 0, {}}); }
};

TEST_F(ForeignHistory, VerifiesAndTheNextGenerationVerifiesToo) {
  for (int run = 0; run < 2; ++run) {
    const VerifyReport report = verify();
    EXPECT_EQ(report.status, VerifyStatus::all_match) << "run " << run;
    EXPECT_EQ(report.verified, 3u) << "run " << run;
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(report.history_problems.empty()) << report.history_problems.front();
    EXPECT_TRUE(report.new_files.empty()) << report.new_files.front();
    EXPECT_TRUE(report.changed_folders.empty()) << report.changed_folders.front().path;
    ASSERT_TRUE(report.generation_written) << report.generation_not_written;

    // The generation written keeps c4 as C4 IDs and records the same folders.
    const Generation written = read_generation_xml(read_file(*report.generation_written));
    const auto clip = std::ranges::find(
        written.hashes, std::filesystem::path("Clips/Day 1/A001.mov"), &HashEntry::path);
    ASSERT_NE(clip, written.hashes.end());
    // The foreign entry for this clip has a c4 and nothing else, so c4 is expected as the first
    // hash of the new entry too.
    EXPECT_EQ(clip->hashes.at(0).value, hash_of(HashFormat::c4, project / "Clips/Day 1/A001.mov"));
    ASSERT_TRUE(written.process.root_hash);
    const auto folders = testing::folder_hashes_by_script(HashFormat::xxh64, project);
    EXPECT_EQ(written.process.root_hash->content, folders.at("").first);
    EXPECT_EQ(written.process.root_hash->structure, folders.at("").second);
    // Five and not six, since the root's hash is kept in process.root_hash.
    EXPECT_EQ(written.directories.size(), 5u);
  }
}

TEST_F(ForeignHistory, ChangedFoldersAreNamed) {
  // A rename keeps the folder's content and changes its structure.
  std::filesystem::rename(project / "Clips/Day 1/A001.mov", project / "Clips/Day 1/A001 v2.mov");
  VerifyReport report = verify();
  EXPECT_EQ(report.status, VerifyStatus::files_not_in_history);
  const auto change_of = [&](const std::filesystem::path& folder) {
    const auto found = std::ranges::find(report.changed_folders, folder, &FolderChange::path);
    return found == report.changed_folders.end() ? std::string("none") : found->what;
  };
  // The changed name is in Day 1, but the change carries up to its parents, so Clips and the root
  // are named too. Audio is not on that path and stays as it was.
  EXPECT_EQ(change_of("Clips/Day 1"), "structure");
  EXPECT_EQ(change_of("Clips"), "structure");
  EXPECT_EQ(change_of(""), "structure");
  EXPECT_EQ(change_of("Audio"), "none");
}

TEST_F(ForeignHistory, AFolderChangeAloneIsAHashThatDiffers) {
  // No file goes with this folder, so the recorded files still match and the failed list is empty;
  // the status comes from the folder hashes alone.
  std::filesystem::remove(project / "Stills/empty");
  const VerifyReport report = verify();
  EXPECT_EQ(report.status, VerifyStatus::hash_mismatch);
  EXPECT_TRUE(report.failed.empty());
  ASSERT_EQ(report.changed_folders.size(), 3u);  // the root, Stills, and Stills/empty gone
  EXPECT_EQ(report.changed_folders[1].path, "Stills");
  EXPECT_EQ(report.changed_folders[2].what, "gone");
}

TEST_F(ForeignHistory, AGenerationThatCannotBeReadIsReportedAsThat) {
  const std::string broken = std::string(HEAD) + "  <hashes/>\n</hashlist>\n";  // no processinfo
  // Uses the names SetUp used, so the good generation and its chain are both overwritten and the
  // history still has one entry.
  write_history(project, "0001_Shoot_2026-12-01_100000Z.mhl", "0001_Shoot_2026-12-01_100000Z.mhl",
                broken);
  const VerifyReport report = verify();
  EXPECT_EQ(report.status, VerifyStatus::generation_mismatch);
  EXPECT_EQ(report.result, "a generation cannot be read");
  ASSERT_EQ(report.history_problems.size(), 1u);
  EXPECT_EQ(report.history_problems[0],
            "generation cannot be read: 0001_Shoot_2026-12-01_100000Z.mhl: <hashlist> has no "
            "<processinfo>");
}

// The form the format's reference writer gives, in each hash format it offers:
// every date and hash date given, the size left out of an empty file's <path>
// (the schema makes it optional), nested folders with a directoryhash each, and
// the folder list of what it ignores. Such a history verifies, and so does the
// generation this program adds to it.
TEST(ReferenceWriterHistory, VerifiesInEveryHashFormatWithAnEmptyFileWithoutASize) {
  for (const HashFormat format : FILE_HASH_FORMATS) {
    const std::string name(element_name(format));
    SCOPED_TRACE(name);
    // A new folder for each format, so a round does not find the history that the round before it
    // left.
    TempDir root;
    const std::filesystem::path project = root / "Card A";
    write_file(project / "A/empty.txt", "");
    write_file(project / "A/B/C/clip.mov", "frames");
    write_file(project / "sound.wav", "sound");
    const auto folders = testing::folder_hashes_by_script(format, project);
    const auto folder_hash = [&](const std::string& folder) {
      const auto& [content, structure] = folders.at(folder);
      return "<content><" + name + " hashdate=\"2026-12-01T10:00:05+01:00\">" + content + "</" +
             name + "></content><structure><" + name + " hashdate=\"2026-12-01T10:00:05+01:00\">" +
             structure + "</" + name + "></structure>";
    };
    // size_attribute brings its own leading space, so an empty string leaves the path element
    // without the attribute.
    const auto file_hash = [&](const std::string& file, const std::string& size_attribute) {
      return "    <hash>\n      <path" + size_attribute +
             " lastmodificationdate=\"2026-12-01T09:58:00+01:00\">" + file + "</path>\n      <" +
             name + " action=\"original\" hashdate=\"2026-12-01T10:00:01+01:00\">" +
             hash_of(format, project / file) + "</" + name + ">\n    </hash>\n";
    };
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">\n"
        "  <creatorinfo>\n    <creationdate>2026-12-01T10:00:05+01:00</creationdate>\n"
        "    <hostname>dit-cart</hostname>\n    <tool version=\"1.1\">reference</tool>\n"
        "  </creatorinfo>\n  <processinfo>\n    <process>in-place</process>\n"
        "    <roothash>" +
        folder_hash("") +
        "</roothash>\n    <ignore>\n      <pattern>.DS_Store</pattern>\n"
        "      <pattern>ascmhl</pattern>\n      <pattern>ascmhl/</pattern>\n    </ignore>\n"
        "  </processinfo>\n  <hashes>\n";
    xml += file_hash("A/empty.txt", "");
    xml += file_hash("A/B/C/clip.mov", " size=\"6\"");
    xml += file_hash("sound.wav", " size=\"5\"");
    // Deepest folder first, where the ForeignHistory fixture lists parents first, so both orders
    // are read.
    for (const char* folder : {"A/B/C", "A/B", "A"}) {
      xml += std::string(
                 "    <directoryhash>\n      <path lastmodificationdate=\"2026-12-01T09:58:00"
                 "+01:00\">") +
             folder + "</path>\n      " + folder_hash(folder) + "\n    </directoryhash>\n";
    }
    xml += "  </hashes>\n</hashlist>\n";
    write_history(project, "0001_Card A_2026-12-01_090005Z.mhl",
                  "0001_Card A_2026-12-01_090005Z.mhl", xml);

    for (int run = 0; run < 2; ++run) {
      const VerifyReport report = run_verification(plan_verification(project), {"v-test", 0, {}});
      EXPECT_EQ(report.status, VerifyStatus::all_match) << "run " << run;
      EXPECT_EQ(report.verified, 3u) << "run " << run;
      EXPECT_TRUE(report.history_problems.empty()) << report.history_problems.front();
      EXPECT_TRUE(report.failed.empty()) << report.failed.front().path;
      EXPECT_TRUE(report.changed_folders.empty()) << report.changed_folders.front().path;
      ASSERT_TRUE(report.generation_written) << report.generation_not_written;
    }
    // The empty file's record this program adds gives the size it found.
    const Generation latest = read_generation_xml(
        read_file(generation_file(project / "ascmhl", read_chain(project).back().file_name)));
    const auto empty =
        std::ranges::find(latest.hashes, std::filesystem::path("A/empty.txt"), &HashEntry::path);
    ASSERT_NE(empty, latest.hashes.end());
    // A size of 0 is not the same as no size: an entry that left it out would hold nullopt and
    // fail here.
    EXPECT_EQ(empty->size, 0u);
  }
}

// The file's hash decides, not a size the history leaves out: an empty file that
// has since gained bytes no longer matches.
TEST(ReferenceWriterHistory, AFileWithoutARecordedSizeIsJudgedByItsHash) {
  TempDir root;
  const std::filesystem::path project = root / "Card B";
  write_file(project / "empty.txt", "");
  // The hash is taken while the file is still empty, so this text must be built before the file is
  // written again. It gives no folder hashes, so the file's own hash is what has to show the
  // change.
  const std::string xml = std::string(HEAD) +
                          "  <processinfo><process>in-place</process></processinfo>\n"
                          "  <hashes><hash><path>empty.txt</path><xxh64>" +
                          hash_of(HashFormat::xxh64, project / "empty.txt") +
                          "</xxh64></hash></hashes>\n</hashlist>\n";
  write_history(project, "0001_Card B_2026-12-01_100000Z.mhl", "0001_Card B_2026-12-01_100000Z.mhl",
                xml);
  write_file(project / "empty.txt", "no longer empty");
  const VerifyReport report = run_verification(plan_verification(project), {"v-test", 0, {}});
  EXPECT_EQ(report.status, VerifyStatus::hash_mismatch);
  ASSERT_EQ(report.failed.size(), 1u);
  EXPECT_EQ(report.failed[0].path, "empty.txt");
}

// A project filed by an earlier Sorvane: names in the percent form (in the chain
// too), a root hash that left the empty folder out.
TEST(EarlierHistory, StillVerifiesAndTakesTheNewFormAfter) {
  TempDir root;
  const std::filesystem::path project = root / "Acme 50%_261215_1150";
  write_file(project / "_AUDIO/50% mix.wav", "mix");
  // The byte E9 followed by a dot is not valid UTF-8 and could not stand in the XML as it is, so
  // this name needs an escape there.
  write_file(project / "_FILES/caf\xE9.txt", "latin-1 name");
  std::filesystem::create_directories(project / "_IMAGES");
  // The root hash here is a fixed text, not worked out from the folders. The runs below still
  // expect no changed folders, so a root hash in a generation of this form must not be held
  // against the project.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">\n"
      "  <creatorinfo><creationdate>2026-12-15T11:50:00+00:00</creationdate><hostname>h</hostname>"
      "<tool version=\"1.0\">Sorvane</tool><comment>source: "
      "/srv/in%25take</comment></creatorinfo>\n"
      "  <processinfo><process>transfer</process><roothash><content><xxh64>0123456789abcdef"
      "</xxh64></content><structure><xxh64>0123456789abcdef</xxh64></structure></roothash>"
      "</processinfo>\n  <hashes>\n";
  // The first of a pair is the name as the XML gives it, the second the name on disk: %25 is the
  // percent sign and %E9 the byte E9.
  for (const auto& [text, file] : {std::pair{"_AUDIO/50%25 mix.wav", "_AUDIO/50% mix.wav"},
                                   std::pair{"_FILES/caf%E9.txt", "_FILES/caf\xE9.txt"}}) {
    // The size of 1 fits neither file (3 and 12 bytes), yet both are expected to verify, so the
    // hash must decide.
    xml += std::string("    <hash><path size=\"1\">") + text +
           "</path><xxh64 action=\"original\">" + hash_of(HashFormat::xxh64, project / file) +
           "</xxh64></hash>\n";
  }
  xml += "  </hashes>\n</hashlist>\n";
  // On disk the name has a plain percent sign, in the chain %25, so the chain's name must be
  // decoded before the file can be found.
  write_history(project, "0001_Acme 50%_261215_1150_2026-12-15_115000Z.mhl",
                "0001_Acme 50%25_261215_1150_2026-12-15_115000Z.mhl", xml);

  for (int run = 0; run < 2; ++run) {
    const VerifyReport report = run_verification(plan_verification(project), {"v-test", 0, {}});
    EXPECT_EQ(report.status, VerifyStatus::all_match) << "run " << run;
    EXPECT_EQ(report.verified, 2u);
    EXPECT_TRUE(report.history_problems.empty()) << report.history_problems.front();
    EXPECT_TRUE(report.changed_folders.empty()) << report.changed_folders.front().path;
    ASSERT_TRUE(report.generation_written) << report.generation_not_written;
  }
  const auto chain = read_chain(project);
  // The hand-written generation and one from each of the two runs.
  ASSERT_EQ(chain.size(), 3u);
  // These 20 characters reach to the end of 261215 and show that the new name carries the percent
  // sign as it is, not as %25.
  EXPECT_EQ(chain[2].file_name.substr(0, 20), "0003_Acme 50%_261215");
  const Generation latest =
      read_generation_xml(read_file(generation_file(project / "ascmhl", chain[2].file_name)));
  EXPECT_FALSE(latest.earlier_form);
  EXPECT_EQ(latest.directories.size(), 3u);  // _AUDIO, _FILES and the empty _IMAGES
}

}  // namespace
}  // namespace sorvane::mhl
