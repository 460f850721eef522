#pragma once

#include <exception>
#include <string>
#include <vector>

#include "folders/job_outcome.hpp"

namespace sorvane::detail {

// Gathers why the files of a batch failed (see FailureCause). One thread at a
// time adds to it.
class FailureCauses {
 public:
  // err: the failure's kind word, as its FAIL line says it; name: the file's.
  void add(const std::exception_ptr& failure, const std::string& err, const std::string& name);
  const std::vector<FailureCause>& causes() const { return causes_; }

 private:
  std::vector<FailureCause> causes_;
};

// A failure in plain words: the system's text for an errno value, a sentence for
// the filing's own kinds, the message of anything else.
std::string plain_cause(const std::exception_ptr& failure);

}  // namespace sorvane::detail
