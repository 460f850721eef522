#pragma once

#include <string>
#include <vector>

namespace sorvane::detail {

enum class AttributeScope {
  user_only,     // user.* only; a target that refuses one is no error
  all_readable,  // every attribute this process may read, ACLs included
};

// An extended attribute the target file refused, and the errno value it gave.
struct AttributeNotKept {
  std::string name;
  int error;
};

// Copies the extended attributes of from_fd onto to_fd (POSIX ACLs are the
// attributes system.posix_acl_access and system.posix_acl_default). An
// attribute that cannot be read is left out; with all_readable, each one the
// target refuses is returned, with user_only none is.
std::vector<AttributeNotKept> copy_extended_attributes(int from_fd, int to_fd,
                                                       AttributeScope scope);

}  // namespace sorvane::detail
