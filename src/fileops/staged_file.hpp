#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fileops/extended_attributes.hpp"
#include "fileops/file_ops_options.hpp"
#include "fileops/unique_fd.hpp"

namespace sorvane::detail {

// A new file being written inside a target folder, invisible under any final
// name until it is published: an unnamed O_TMPFILE where the file system has
// one, otherwise a hidden ".sorvane-tmp-XXXXXX" name. Destroying it before
// it is published removes it.
//
// An unnamed file is created and published through the folder's path: it has
// no name to clean up, so nothing ties it to the folder in between. A named
// one keeps the folder open from creation to publishing, so that the temporary
// name is renamed or removed in the very folder it was created in.
class StagedFile {
 public:
  // dir is the target folder; it also names the folder in errors.
  StagedFile(std::filesystem::path dir, StagingMode mode, bool rename_noreplace);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Open for reading too: a checked copy is read back before it is published.
  int fd() const { return fd_.get(); }
  const std::filesystem::path& dir() const { return dir_; }

  // Gives the file source's access and modification times (to the nanosecond)
  // and its permission bits; with keep_owner also its owner and group where
  // allowed, and then the set-id bits too. Call after the last write. Returns
  // what the target file system refused ("mode", "times") rather than failing.
  std::vector<AttributeNotKept> take_metadata_of(const struct stat& source, bool keep_owner);

  // Sets the permission bits; false when the file system keeps none of its own
  // (exFAT, FAT: the mount decides them) or refuses them, which fails nothing.
  bool set_mode(mode_t mode);

  void sync();

  // Links the file under name in the folder unless name exists (then false).
  bool publish_no_clobber(const std::filesystem::path& name);

  // Renames the file over name in the folder. Needs a named staging file.
  void publish_replacing(const std::filesystem::path& name);

 private:
  void create_unnamed();
  void create_named();

  std::filesystem::path dir_;
  bool rename_noreplace_;
  UniqueFd dir_fd_;  // open only for a named file
  UniqueFd fd_;
  std::string temp_name_;  // empty for an unnamed file
  bool published_ = false;
};

}  // namespace sorvane::detail
