#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "folders/file_list.hpp"

// Per-job identifiers of the organising job.
namespace sorvane::detail {

// The job stamp of this moment, "240501_140322".
std::string now_stamp();

// 10 lower-case hex digits from 5 bytes of the strong random source.
std::string new_exec_id();

// First 10 hex digits of SHA-1 over each file name (last path component, invalid
// UTF-8 sequences dropped) followed by "|", in the order given.
std::string short_hash(const FileList& files);

}  // namespace sorvane::detail
