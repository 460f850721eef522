#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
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
  // dir is the target folder; it also names the folder in errors. An unnamed
  // file is created with final_mode where given (it has no name to be reached
  // by meanwhile), which spares take_metadata_of() a call when that is the mode
  // it gives; a named one starts private (0600) whatever final_mode says. Only
  // for a copy that is given no ACL: settle_mode() may set the mode after the
  // extended attributes, and a mode set after an ACL changes the ACL.
  StagedFile(std::filesystem::path dir, StagingMode mode, bool rename_noreplace,
             std::optional<mode_t> final_mode = std::nullopt);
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
  // The umask or a folder's default ACL may have taken bits away from the mode
  // the file was created with. Given the file's status after take_metadata_of,
  // sets the mode where that happened and reads the status again; a mode the
  // file system refuses is added to not_kept.
  void settle_mode(struct stat& status, std::vector<AttributeNotKept>& not_kept);

  // Sets the permission bits; false when the file system keeps none of its own
  // (exFAT, FAT: the mount decides them) or refuses them, which fails nothing.
  bool set_mode(mode_t mode);

  void sync();

  // Links the file under name in the folder unless name exists (then false).
  bool publish_no_clobber(const std::filesystem::path& name);

  // Renames the file over name in the folder. Needs a named staging file.
  void publish_replacing(const std::filesystem::path& name);

 private:
  void create_unnamed(mode_t mode);
  void create_named();

  std::filesystem::path dir_;
  bool rename_noreplace_;
  UniqueFd dir_fd_;  // open only for a named file
  UniqueFd fd_;
  std::string temp_name_;  // empty for an unnamed file
  bool published_ = false;
  std::optional<mode_t> created_with_;  // an unnamed file's final mode, asked at creation
  std::optional<mode_t> mode_to_settle_;
};

}  // namespace sorvane::detail
