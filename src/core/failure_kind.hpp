#pragma once

#include <exception>
#include <string>

namespace sorvane {

// One telling word for a caught failure: the std::errc name of a system error
// ("permission_denied", "no_space_on_device"), the message of an error of the
// program's own category "sorvane" ("source_changed"), or a short word for
// other kinds.
std::string failure_kind(const std::exception_ptr& failure);

// A one-line description naming the failure's kind and carrying its message.
std::string describe_failure(const std::exception_ptr& failure);

}  // namespace sorvane
