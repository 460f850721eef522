/*
 * Starts a private dbus-daemon for a test and blocks in the constructor until the daemon has
 * printed its address to a file or ten seconds have passed, so a bus that came up is ready to use
 * as soon as the object exists.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace sorvane::testing_support {

// A session bus of the test's own (dbus-daemon), ended with the test.
class SessionBus {
 public:
  SessionBus() {
    const std::filesystem::path printed = dir_ / "address";
    write_file(printed, "");
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address"},
        child_environment({}), std::filesystem::path(), printed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (address_.empty() && std::chrono::steady_clock::now() < deadline) {
      const std::string text = read_file(printed);
      // A line without its newline yet may be half written, so the loop polls again instead of
      // taking a cut address.
      if (const auto end = text.find('\n'); end != std::string::npos)
        address_ = text.substr(0, end);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (address_.empty()) ADD_FAILURE() << "dbus-daemon printed no address";
  }

  const std::string& address() const { return address_; }

 private:
  // Members are destroyed in reverse order, so the daemon goes before the directory that holds its
  // output file.
  TempDir dir_;
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

}  // namespace sorvane::testing_support
