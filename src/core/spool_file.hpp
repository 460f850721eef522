#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace sorvane {

// Records of a long job kept in an unnamed temporary file instead of memory (a
// batch of a million frames records millions of them), written one after another
// and read back in order, as often as needed. The file has no name: a killed
// process leaves nothing behind.
//
// Writing never throws: the first failure is kept, and reading back reports it.
// Numbers are written in this machine's byte order; the file never leaves the
// process.
class SpoolFile {
 public:
  // folder: where the file goes (empty: the system's temporary folder).
  explicit SpoolFile(std::filesystem::path folder);
  SpoolFile(SpoolFile&&) noexcept;
  SpoolFile& operator=(SpoolFile&&) noexcept;
  ~SpoolFile();

  void put(const void* data, std::size_t size);
  template <typename Number>
  void put_number(Number value) {
    put(&value, sizeof value);
  }
  void put_text(std::string_view text);

  // Reads the records back from the first; while one is open, nothing is put.
  class Reader {
   public:
    // False at the end of the file, before a record.
    bool more();
    void get(void* data, std::size_t size);
    template <typename Number>
    Number get_number() {
      Number value{};
      get(&value, sizeof value);
      return value;
    }
    void get_text(std::string& text);

   private:
    friend class SpoolFile;
    Reader(std::FILE* file, const std::filesystem::path& folder) : file_(file), folder_(folder) {}
    [[noreturn]] void fail() const;
    std::FILE* file_;
    const std::filesystem::path& folder_;
  };

  // Throws std::system_error naming the folder when a record was not kept.
  Reader read() const;

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  void open();

  std::filesystem::path folder_;
  std::unique_ptr<char[]> buffer_;  // file_'s; before it, so that it outlives the close
  std::unique_ptr<std::FILE, FileCloser> file_;
  int error_ = 0;                 // the errno of the first failed write
  mutable bool reading_ = false;  // put() goes back to the end first
};

}  // namespace sorvane
