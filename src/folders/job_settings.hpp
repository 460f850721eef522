#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "core/settings.hpp"

namespace sorvane {

// The folders the job works in, taken from the settings record that was current
// when the module was set up; later reloads do not change them.
struct JobPaths {
  std::filesystem::path runtime_root;
  std::filesystem::path processed_dir;
  std::filesystem::path ingest_dir;
  std::filesystem::path system_dir;
};

// The organising job's handle on its settings: the paths of the record it was set
// up with, and the two live tags. The front end rewrites the tags while a job may
// read them, so they have their own lock; the record's own tags are never read.
class JobSettings {
 public:
  explicit JobSettings(const SettingsPtr& record);

  const JobPaths& paths() const { return paths_; }

  void set_tags(std::string client_tag, std::string project_tag);
  std::pair<std::string, std::string> tags() const;  // {client, project}

 private:
  JobPaths paths_;
  mutable std::mutex tags_mutex_;
  std::string client_tag_;
  std::string project_tag_;
};

// Takes the handle at start-up (tests call it again for each fresh runtime tree).
void setup_folders_module(SettingsPtr record);

// Throws std::logic_error when setup_folders_module has not run.
JobSettings& job_settings();
bool folders_module_is_set_up();

}  // namespace sorvane
