#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "mhl/digest.hpp"
#include "mhl/hash_format.hpp"
#include "mhl/recorded_files.hpp"

namespace sorvane::mhl {

// What reading one recorded file found, on whatever thread read it.
struct FileReading {
  RecordedFile file;
  bool present = false;             // a regular file is at its path (a link is not)
  std::vector<HashFormat> formats;  // its recorded formats, then those the folders need
  std::uint64_t size = 0;           // of the file opened
  std::time_t modification_time = 0;
  std::vector<Digest> digests;  // one for each of formats
  std::string error;            // why it could not be read
  bool stopped = false;         // a stop ended its reading: neither read nor failed
};

// Reads a recorded file of the project in every format it is recorded with and
// every one of folder_formats, through the caller's buffer. The file is opened once
// and its size and time taken from the open file: a link at its path, or anything
// but a regular file (a FIFO is not waited on), counts as missing. A file recorded
// only as failed is looked for, not read. Once stop is requested, the reading
// ends before its next read and says it was stopped.
FileReading read_recorded_file(const std::filesystem::path& project, RecordedFile file,
                               const std::vector<HashFormat>& folder_formats,
                               std::span<char> buffer, const std::stop_token& stop = {});

}  // namespace sorvane::mhl
