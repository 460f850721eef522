#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "folders/file_ops_options.hpp"
#include "folders/unique_fd.hpp"

namespace sorvane::detail {

// A new file being written inside a target folder, invisible under any final
// name until it is published: an unnamed O_TMPFILE where the file system has
// one, otherwise a hidden ".sorvane-tmp-XXXXXX" name. Destroying it before
// it is published removes it.
class StagedFile {
 public:
  // dir_fd stays owned by the caller and must outlive this; dir names it in errors.
  StagedFile(int dir_fd, std::filesystem::path dir, StagingMode mode, bool rename_noreplace);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  int fd() const { return fd_.get(); }

  // Gives the file source's access and modification times (to the nanosecond)
  // and its permission bits; with keep_owner also its owner and group where
  // allowed, and then the set-id bits too. Call after the last write.
  void take_metadata_of(const struct stat& source, bool keep_owner);

  void sync();

  // Links the file under name in the folder unless name exists (then false).
  bool publish_no_clobber(const std::filesystem::path& name);

  // Renames the file over name in the folder. Needs a named staging file.
  void publish_replacing(const std::filesystem::path& name);

 private:
  void create_unnamed();
  void create_named();

  int dir_fd_;
  std::filesystem::path dir_;
  bool rename_noreplace_;
  UniqueFd fd_;
  std::string temp_name_;  // empty for an unnamed file
  bool published_ = false;
};

}  // namespace sorvane::detail
