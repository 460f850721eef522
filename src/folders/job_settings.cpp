/*
 * Holds the organising job's settings in a handle that copies what it needs from a settings
 * record. setup_folders_module builds a handle and makes it current; job_settings hands it out and
 * throws until that has happened. One mutex guards the module's current handle, another the tags
 * inside each handle.
 */
#include "folders/job_settings.hpp"

#include <memory>
#include <stdexcept>
#include <vector>

namespace sorvane {

JobSettings::JobSettings(const SettingsPtr& record) {
  // Refused before the first dereference below.
  if (!record) throw std::invalid_argument("folders module: no settings record given");
  paths_ = {record->runtime_root, record->processed_dir, record->ingest_dir, record->system_dir};
  client_tag_ = record->client_tag;
  project_tag_ = record->project_tag;
}

void JobSettings::set_tags(std::string client_tag, std::string project_tag) {
  std::lock_guard lock(tags_mutex_);
  client_tag_ = std::move(client_tag);
  project_tag_ = std::move(project_tag);
}

std::pair<std::string, std::string> JobSettings::tags() const {
  // Both tags are copied under one lock, so a caller never gets a new client tag with an old
  // project tag.
  std::lock_guard lock(tags_mutex_);
  return {client_tag_, project_tag_};
}

namespace {

// Handles are never destroyed: a reference handed out by job_settings() stays
// valid even if tests set the module up again for a fresh runtime tree.
struct ModuleState {
  std::mutex mutex;
  std::vector<std::unique_ptr<JobSettings>> handles;
  JobSettings* current = nullptr;
};

ModuleState& module_state() {
  static ModuleState state;
  return state;
}

}  // namespace

void setup_folders_module(SettingsPtr record) {
  // Built before the lock is taken: a null record throws here and the earlier handle stays
  // current.
  auto handle = std::make_unique<JobSettings>(record);
  ModuleState& state = module_state();
  std::lock_guard lock(state.mutex);
  state.current = handle.get();
  state.handles.push_back(std::move(handle));
}

JobSettings& job_settings() {
  ModuleState& state = module_state();
  std::lock_guard lock(state.mutex);
  if (state.current == nullptr) throw std::logic_error("folders module is not set up");
  return *state.current;
}

bool folders_module_is_set_up() {
  ModuleState& state = module_state();
  std::lock_guard lock(state.mutex);
  return state.current != nullptr;
}

}  // namespace sorvane
