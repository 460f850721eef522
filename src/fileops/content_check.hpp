#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sorvane {

// What a checked copy is compared by. File operations know no hash of their own:
// the caller supplies one. A checked copy feeds the check every byte of the source
// as it reads it for the copy (a hole counts as its zeros) and takes digest(); it
// then reads the unpublished copy back, feeds those bytes, and takes digest()
// again. Only equal digests publish the copy.
class ContentCheck {
 public:
  virtual ~ContentCheck() = default;

  // Forgets what was fed: a copy starts with it, as an earlier one may have
  // failed halfway.
  virtual void reset() noexcept = 0;

  virtual void update(const void* data, std::size_t size) noexcept = 0;

  // The raw digest of everything fed since the last digest(); the check then
  // starts over.
  virtual std::string digest() = 0;

  // Whether the copy is read back and compared with what the source gave. A
  // check that only watches the source's bytes on their way (a hash the source
  // is held to, with copy checks off) says no: the copy then still reads every
  // byte through the process, but is published without a read-back.
  virtual bool compares_copy() const noexcept { return true; }

  // Called with each buffer a checked copy is about to write, after its bytes were
  // fed to the check, and the buffer's offset in the file. The program's checks
  // leave the bytes alone; a test's check changes them to stand in for a fault
  // between the read and the disk (a bad cable, a driver, a file-system bug).
  virtual void about_to_write(std::span<char> bytes, std::uint64_t offset) noexcept {
    (void)bytes;
    (void)offset;
  }
};

}  // namespace sorvane
