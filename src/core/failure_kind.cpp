/*
 * Turns a caught exception into a short kind word and a one-line description. failure_kind
 * rethrows the exception to find its type; a system error goes on to system_error_kind, which
 * picks a word by error category, and the other types map to fixed words. describe_failure puts
 * that word in front of the exception's own message. Both accept a null pointer.
 */
#include "core/failure_kind.hpp"

#include <array>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/escape_control_characters.hpp"

namespace sorvane {

namespace {

// std::errc enumerator names. Some errno values share a number on Linux
// (EAGAIN/EWOULDBLOCK, ENOTSUP/EOPNOTSUPP); the first entry wins.
constexpr std::array<std::pair<std::errc, std::string_view>, 78> ERRC_NAMES = {{
    {std::errc::address_family_not_supported, "address_family_not_supported"},
    {std::errc::address_in_use, "address_in_use"},
    {std::errc::address_not_available, "address_not_available"},
    {std::errc::already_connected, "already_connected"},
    {std::errc::argument_list_too_long, "argument_list_too_long"},
    {std::errc::argument_out_of_domain, "argument_out_of_domain"},
    {std::errc::bad_address, "bad_address"},
    {std::errc::bad_file_descriptor, "bad_file_descriptor"},
    {std::errc::bad_message, "bad_message"},
    {std::errc::broken_pipe, "broken_pipe"},
    {std::errc::connection_aborted, "connection_aborted"},
    {std::errc::connection_already_in_progress, "connection_already_in_progress"},
    {std::errc::connection_refused, "connection_refused"},
    {std::errc::connection_reset, "connection_reset"},
    {std::errc::cross_device_link, "cross_device_link"},
    {std::errc::destination_address_required, "destination_address_required"},
    {std::errc::device_or_resource_busy, "device_or_resource_busy"},
    {std::errc::directory_not_empty, "directory_not_empty"},
    {std::errc::executable_format_error, "executable_format_error"},
    {std::errc::file_exists, "file_exists"},
    {std::errc::file_too_large, "file_too_large"},
    {std::errc::filename_too_long, "filename_too_long"},
    {std::errc::function_not_supported, "function_not_supported"},
    {std::errc::host_unreachable, "host_unreachable"},
    {std::errc::identifier_removed, "identifier_removed"},
    {std::errc::illegal_byte_sequence, "illegal_byte_sequence"},
    {std::errc::inappropriate_io_control_operation, "inappropriate_io_control_operation"},
    {std::errc::interrupted, "interrupted"},
    {std::errc::invalid_argument, "invalid_argument"},
    {std::errc::invalid_seek, "invalid_seek"},
    {std::errc::io_error, "io_error"},
    {std::errc::is_a_directory, "is_a_directory"},
    {std::errc::message_size, "message_size"},
    {std::errc::network_down, "network_down"},
    {std::errc::network_reset, "network_reset"},
    {std::errc::network_unreachable, "network_unreachable"},
    {std::errc::no_buffer_space, "no_buffer_space"},
    {std::errc::no_child_process, "no_child_process"},
    {std::errc::no_link, "no_link"},
    {std::errc::no_lock_available, "no_lock_available"},
    {std::errc::no_message, "no_message"},
    {std::errc::no_protocol_option, "no_protocol_option"},
    {std::errc::no_space_on_device, "no_space_on_device"},
    {std::errc::no_such_device_or_address, "no_such_device_or_address"},
    {std::errc::no_such_device, "no_such_device"},
    {std::errc::no_such_file_or_directory, "no_such_file_or_directory"},
    {std::errc::no_such_process, "no_such_process"},
    {std::errc::not_a_directory, "not_a_directory"},
    {std::errc::not_a_socket, "not_a_socket"},
    {std::errc::not_connected, "not_connected"},
    {std::errc::not_enough_memory, "not_enough_memory"},
    {std::errc::not_supported, "not_supported"},
    {std::errc::operation_canceled, "operation_canceled"},
    {std::errc::operation_in_progress, "operation_in_progress"},
    {std::errc::operation_not_permitted, "operation_not_permitted"},
    {std::errc::operation_not_supported, "operation_not_supported"},
    {std::errc::operation_would_block, "operation_would_block"},
    {std::errc::owner_dead, "owner_dead"},
    {std::errc::permission_denied, "permission_denied"},
    {std::errc::protocol_error, "protocol_error"},
    {std::errc::protocol_not_supported, "protocol_not_supported"},
    {std::errc::read_only_file_system, "read_only_file_system"},
    {std::errc::resource_deadlock_would_occur, "resource_deadlock_would_occur"},
    {std::errc::resource_unavailable_try_again, "resource_unavailable_try_again"},
    {std::errc::result_out_of_range, "result_out_of_range"},
    {std::errc::state_not_recoverable, "state_not_recoverable"},
    {std::errc::text_file_busy, "text_file_busy"},
    {std::errc::timed_out, "timed_out"},
    {std::errc::too_many_files_open_in_system, "too_many_files_open_in_system"},
    {std::errc::too_many_files_open, "too_many_files_open"},
    {std::errc::too_many_links, "too_many_links"},
    {std::errc::too_many_symbolic_link_levels, "too_many_symbolic_link_levels"},
    {std::errc::value_too_large, "value_too_large"},
    {std::errc::wrong_protocol_type, "wrong_protocol_type"},
    {std::errc::no_stream_resources, "no_stream_resources"},
    {std::errc::not_a_stream, "not_a_stream"},
    {std::errc::stream_timeout, "stream_timeout"},
    {std::errc::no_message_available, "no_message_available"},
}};

// Searches the table from the top, so the order of entries decides between names that share a
// number: on Linux, EAGAIN (11) gives "operation_would_block", which stands before
// "resource_unavailable_try_again". ENOENT (2) gives "no_such_file_or_directory". A number without
// an entry keeps its value in the word, as 0 does in "errno_0".
std::string errno_name(int value) {
  for (const auto& [errc, name] : ERRC_NAMES) {
    if (static_cast<int>(errc) == value) return std::string(name);
  }
  return "errno_" + std::to_string(value);
}

// Category names are identifiers in practice; anything else becomes '_'.
std::string one_word(std::string_view text) {
  std::string word;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Works on bytes, so a character of several UTF-8 bytes becomes as many underscores; "a-b"
    // becomes "a_b".
    word += plain ? c : '_';
  }
  // The result is never empty, so a kind always has a word to show.
  return word.empty() ? "error" : word;
}

// The number of an error code means something only within its category, so the category is
// examined first.
std::string system_error_kind(const std::error_code& code) {
  const std::error_category& category = code.category();
  // On Linux both categories hold errno values, so one table serves both.
  if (category == std::generic_category() || category == std::system_category()) {
    return errno_name(code.value());
  }
  // The program's own errors (category "sorvane") carry their kind word as message.
  if (std::string_view(category.name()) == "sorvane") return one_word(code.message());
  // The category name keeps equal numbers from different categories apart: value 1 of the standard
  // "iostream" category gives "iostream_1".
  return one_word(category.name()) + "_" + std::to_string(code.value());
}

}  // namespace

// The catch clauses are tried in order and the first that fits wins, so derived types must stand
// before their bases: system_error before runtime_error, invalid_argument before logic_error, and
// std::exception after them all. A new clause placed below its base would never be reached.
std::string failure_kind(const std::exception_ptr& failure) {
  // rethrow_exception must not be given a null pointer, so this test comes first.
  if (!failure) return "unknown";
  try {
    // An exception_ptr does not reveal its type; throwing it again lets the catch clauses match
    // it.
    std::rethrow_exception(failure);
  } catch (const std::system_error& error) {
    // Only the code is used here; the text of what() appears in describe_failure alone.
    // filesystem_error derives from system_error and is handled here too.
    return system_error_kind(error.code());
  } catch (const std::bad_alloc&) {
    // The same word the table gives for ENOMEM, so running out of memory reads alike whether new
    // or a system call reports it.
    return "not_enough_memory";
  } catch (const std::invalid_argument&) {
    return "invalid_argument";
  } catch (const std::out_of_range&) {
    return "out_of_range";
  } catch (const std::length_error&) {
    return "length_error";
  } catch (const std::logic_error&) {
    // Also takes standard types without a clause of their own, such as domain_error.
    return "logic_error";
  } catch (const std::range_error&) {
    return "range_error";
  } catch (const std::overflow_error&) {
    return "overflow_error";
  } catch (const std::runtime_error&) {
    // Likewise, underflow_error ends here as "runtime_error".
    return "runtime_error";
  } catch (const std::exception&) {
    return "exception";
  } catch (...) {
    // Reached by thrown values that do not derive from std::exception, such as an int; they share
    // their word with the null pointer.
    return "unknown";
  }
}

// Has the form "kind: message", for example "out_of_range: " followed by the exception's text. A
// null pointer gives "unknown: no failure" and returns before the rethrow.
std::string describe_failure(const std::exception_ptr& failure) {
  std::string description = failure_kind(failure) + ": ";
  if (!failure) return description + "no failure";
  try {
    // failure_kind has already rethrown this exception once; the pointer still holds it, so it can
    // be thrown again to read its message.
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    // A message may contain line breaks; escaping turns a line feed into \x0a and keeps the
    // description on one line.
    description += escape_control_characters(error.what());
  } catch (...) {
    description += "a failure that is not a standard exception";
  }
  return description;
}

}  // namespace sorvane
