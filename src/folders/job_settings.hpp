#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "core/settings.hpp"

namespace sorvane {

// The organising job's handle on the settings record that was current when the
// module was set up. Its paths never change; its two tags are rewritten by the
// front end while a job may read them, so they have their own lock.
class JobSettings {
 public:
  explicit JobSettings(SettingsPtr record);

  const Settings& record() const { return *record_; }

  void set_tags(std::string client_tag, std::string project_tag);
  std::pair<std::string, std::string> tags() const;  // {client, project}

 private:
  SettingsPtr record_;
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
