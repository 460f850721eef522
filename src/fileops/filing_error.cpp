/*
 * Gives FilingError values an error category, so that they travel in a std::error_code and print
 * as one fixed word each.
 */
#include "fileops/filing_error.hpp"

#include <string>

namespace sorvane {
namespace {

class FilingCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "sorvane"; }
  std::string message(int value) const override {
    switch (static_cast<FilingError>(value)) {
      case FilingError::source_changed:
        return "source_changed";
      case FilingError::checksum_mismatch:
        return "checksum_mismatch";
      case FilingError::name_refused:
        return "name_refused";
      case FilingError::names_differ:
        return "names_differ";
      case FilingError::source_read_differs:
        return "source_read_differs";
    }
    // Reached by a number outside the enum: 9 gives "filing_error_9".
    return "filing_error_" + std::to_string(value);
  }
};

}  // namespace

const std::error_category& filing_category() {
  // Error codes compare categories by address, so every caller must get this one object.
  static const FilingCategory category;
  return category;
}

}  // namespace sorvane
