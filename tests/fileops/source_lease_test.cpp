// The read lease a check for writers keeps until the source is closed: a writer
// that opens the file meanwhile waits for that close, and the break of the lease
// that its open signals to this process ends nothing.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fileops/source_file.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_file;

// A child that opens path for writing and exits 0 once its open returned. It
// closes its copy of the lease holder's descriptor first: a lease lasts while any
// copy of the descriptor it was taken on is open.
pid_t start_writer(const fs::path& path, int holder) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(holder);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ::_exit(fd >= 0 ? 0 : 1);
  }
  return child;
}

TEST(SourceLease, AWriterWaitsForTheCloseOfAKeptLeaseAndItsBreakEndsNothing) {
  TempDir temp;
  const fs::path source = temp.path() / "take.mov";
  write_file(source, "the take as copied");
  {
    detail::UniqueFd fd =
        detail::open_for_lease(source, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    detail::require_no_writer(fd.get(), source, detail::Lease::kept_until_close);
    const pid_t writer = start_writer(source, fd.get());
    ASSERT_GT(writer, 0);
    // The writer's open breaks the lease (a signal to this process) and waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0) << "the writer did not wait for the close";
    fd.reset();
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

}  // namespace
}  // namespace sorvane
