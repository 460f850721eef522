#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "folders/job.hpp"

namespace sorvane::cli {

// The job result's keys; numbers stay numbers, absent keys are left out, paths are text.
nlohmann::json job_result_json(const JobResult& result);

// One line of JSON. Text that is not UTF-8 (file names are bytes) has its bad
// bytes replaced by U+FFFD instead of failing the dump.
std::string json_line(const nlohmann::json& value);

// "status: OK\nok: 3\nfail: 0\nproject folder: ...\njob log: ...\n"
std::string human_summary(const JobResult& result);

// The launcher's exit status for how a job ended (see exit_codes.hpp).
int exit_status_of(const JobOutcome& outcome);

}  // namespace sorvane::cli
