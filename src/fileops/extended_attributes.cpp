#include "fileops/extended_attributes.hpp"

#include <sys/xattr.h>

#include <cerrno>
#include <string_view>

namespace sorvane::detail {
namespace {

// Reads with a size query first; retried when the list or value grows between
// the two calls. Returns false when it cannot be read. An empty answer needs no
// second call (most files have no attributes at all).
template <typename Get>
bool read_sized(Get get, std::string& into) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return false;
    if (size == 0) {
      into.clear();
      return true;
    }
    into.resize(static_cast<std::size_t>(size));
    const ssize_t got = get(into.data(), into.size());
    if (got >= 0) {
      into.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

std::vector<std::string> attribute_names(int fd) {
  std::string list;
  std::vector<std::string> names;
  if (!read_sized([&](char* data, std::size_t size) { return ::flistxattr(fd, data, size); },
                  list)) {
    return names;  // no attributes here, or a file system without them
  }
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = list.find('\0', at);
    names.emplace_back(list.substr(at, end - at));
    at = end == std::string::npos ? list.size() : end + 1;
  }
  return names;
}

}  // namespace

std::vector<AttributeNotKept> copy_extended_attributes(int from_fd, int to_fd,
                                                       AttributeScope scope) {
  std::vector<AttributeNotKept> not_kept;
  std::string value;
  for (const std::string& name : attribute_names(from_fd)) {
    if (scope == AttributeScope::user_only && !std::string_view(name).starts_with("user."))
      continue;
    if (!read_sized(
            [&](char* data, std::size_t size) {
              return ::fgetxattr(from_fd, name.c_str(), data, size);
            },
            value)) {
      continue;
    }
    if (::fsetxattr(to_fd, name.c_str(), value.data(), value.size(), 0) != 0 &&
        scope == AttributeScope::all_readable) {
      not_kept.push_back({name, errno});
    }
  }
  return not_kept;
}

}  // namespace sorvane::detail
