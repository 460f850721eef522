#pragma once

#include <system_error>

namespace sorvane {

// Failures of filing that no errno value names. Their category is named
// "sorvane", and each message is the one word that names its kind in logs.
enum class FilingError {
  // The ingest name no longer holds the file whose bytes were copied: it was
  // written to, or another file was put under its name, after it was opened.
  source_changed = 1,
  // A checked copy, read back before it was published, does not hold the bytes
  // read from its source.
  checksum_mismatch = 2,
  // The target file system refuses the name (a character or an ending that
  // exFAT, FAT or NTFS cannot hold, such as ':' or a trailing dot).
  name_refused = 3,
  // The destinations of one file could not give its copies the same name: one
  // of them took the name meanwhile.
  names_differ = 4,
  // The original, read again from its drive before it is deleted there, does
  // not hold the bytes its first read gave (a card reader or a cable that
  // flips bits).
  source_read_differs = 5,
};

const std::error_category& filing_category();

inline std::error_code make_error_code(FilingError error) {
  return {static_cast<int>(error), filing_category()};
}

}  // namespace sorvane

template <>
struct std::is_error_code_enum<sorvane::FilingError> : std::true_type {};
