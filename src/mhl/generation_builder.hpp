#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "mhl/digest.hpp"
#include "mhl/directory_hash.hpp"
#include "mhl/generation.hpp"
#include "mhl/hash_entry_spool.hpp"
#include "mhl/hash_format.hpp"
#include "mhl/history.hpp"

namespace sorvane::mhl {

// Collects the generation of one operation as it goes (its <hash> entries in a
// temporary file, see hash_entry_spool.hpp), for the job (a "transfer":
// one add_file() per file placed in the project folder, with the hash computed
// while copying and checked) and for --verify ("in-place"). Not thread safe: add
// from one thread, or hold a lock around it.
//
//   GenerationBuilder builder(Process::transfer, std::string(APP_VERSION_LABEL), job_start);
//   builder.set_source_folder(ingest_dir);
//   builder.add_file("_VIDEOS/A001.MOV", size, mtime, HashFormat::xxh64, digest);
//   ...
//   builder.include_root_hash(HashFormat::xxh64);
//   const WrittenGeneration written = write_generation(project_root, std::move(builder));
class GenerationBuilder {
 public:
  // How the entries are kept: as entries, or as their text in the generation,
  // made by add_file() (no root hash of the history's digests then: only
  // set_folder_hashes()).
  enum class Keeping { entries, text };

  // creatorinfo: creationdate = start, hostname of this machine, tool "Sorvane"
  // with the given version; processinfo: the process and the ignore patterns.
  // The entries are kept in a temporary file in spool_folder (empty: the
  // system's temporary folder).
  GenerationBuilder(Process process, std::string tool_version, std::time_t start,
                    std::filesystem::path spool_folder = {}, Keeping keeping = Keeping::entries);

  // Puts the source folder into creatorinfo's comment ("source: <path>", the path
  // encoded as file paths are, so any bytes are safe).
  void set_source_folder(const std::filesystem::path& source);

  // Records one file: its path relative to the project folder ('/' between
  // names), size, modification time and hash; hashdate is the time of the call.
  void add_file(const std::filesystem::path& relative, std::uint64_t size,
                std::time_t modification_time, HashFormat format, const Digest& digest,
                HashAction action = HashAction::original);

  // Asks write_generation() for the roothash and a directoryhash of every folder
  // below it, in this format: the folders of the project folder as they are on
  // the disk (empty ones too), with the files the history records in them once
  // this generation is added (see folder_hashes_on_disk()). They are left out
  // when a file there is recorded without a hash in this format, or a folder
  // cannot be read.
  // Throws std::logic_error when the entries are kept as text.
  void include_root_hash(HashFormat format);

  // Records these folder hashes (the root at "") as they are, instead.
  void set_folder_hashes(HashFormat format,
                         const std::map<std::filesystem::path, DirectoryHashes>& folders);

  std::size_t file_count() const { return text_ ? text_->size() : entries_.size(); }
  std::time_t start() const { return start_; }
  std::optional<HashFormat> root_hash_format() const { return root_hash_format_; }

 private:
  friend WrittenGeneration write_generation(const std::filesystem::path& project,
                                            GenerationBuilder builder);

  // The date text of the last time asked for: a batch's files share a few seconds.
  struct DateText {
    std::time_t time = 0;
    std::string text;
    const std::string& of(std::time_t when);
  };

  Generation generation_;  // all but the <hash> entries
  HashEntrySpool entries_;
  std::optional<HashEntryTextSpool> text_;  // instead of entries_, when kept as text
  HashEntry entry_;                         // the one add_file() fills, to keep its allocations
  std::time_t start_;
  std::optional<HashFormat> root_hash_format_;
  DateText modification_date_;
  DateText hash_date_;
};

// Writes the builder's generation as the next generation of the project folder
// (see write_next_generation: complete file, never overwritten, then the chain)
// and returns where it went. Throws HistoryError with the file and the reason.
WrittenGeneration write_generation(const std::filesystem::path& project, GenerationBuilder builder);

// This machine's host name ("unknown" when the system gives none).
std::string host_name();

}  // namespace sorvane::mhl
