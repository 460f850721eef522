/*
 * Groups a batch's failures by kind word, each with a plain sentence, a count and its first file
 * names. add() looks the kind up in causes_ and asks plain_cause() for a text only when the kind
 * is new, so later failures of that kind keep the first one's sentence. plain_cause() rethrows the
 * stored exception to tell its type.
 */
#include "folders/failure_causes.hpp"

#include <algorithm>
#include <system_error>

#include "fileops/filing_error.hpp"

namespace sorvane::detail {
namespace {

std::string filing_error_text(int value) {
  switch (static_cast<FilingError>(value)) {
    case FilingError::source_changed:
      return "the file changed while it was being filed";
    case FilingError::checksum_mismatch:
      return "the copy read back does not hold the bytes read from the file";
    case FilingError::name_refused:
      return "the drive cannot hold the file's name";
    case FilingError::names_differ:
      return "another file took the name on one of the destinations";
    case FilingError::source_read_differs:
      return "the original read again from its drive differs from its first read";
  }
  return "filing failed";
}

}  // namespace

// failure must hold an exception: rethrowing a null pointer is undefined.
std::string plain_cause(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::system_error& error) {
    if (error.code().category() == filing_category())
      return filing_error_text(error.code().value());
    // The code's message is used instead of what(), which for a filesystem_error usually names the
    // paths too.
    return error.code().message();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an unknown failure";
  }
}

void FailureCauses::add(const std::exception_ptr& failure, const std::string& err,
                        const std::string& name) {
  auto cause = std::ranges::find(causes_, err, &FailureCause::err);
  if (cause == causes_.end()) {
    causes_.push_back({err, plain_cause(failure), 0, {}});
    cause = causes_.end() - 1;
  }
  ++cause->count;
  if (cause->first_files.size() < FailureCause::FIRST_FILES) cause->first_files.push_back(name);
}

}  // namespace sorvane::detail
