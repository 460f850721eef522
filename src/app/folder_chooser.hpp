#pragma once

#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace sorvane {

// The desktop's folder chooser: the folder the user chose, or nothing when the
// chooser was closed without one.
class FolderChooser {
 public:
  virtual ~FolderChooser() = default;
  virtual std::optional<std::filesystem::path> choose_folder(
      const std::string& title, const std::filesystem::path& start) = 0;
};

// QFileDialog over a parent window: the desktop's own chooser where the desktop
// offers one, Qt's otherwise. Any folder may be chosen, not only those under start.
class QtFolderChooser : public FolderChooser {
 public:
  explicit QtFolderChooser(QWidget* parent) : parent_(parent) {}
  std::optional<std::filesystem::path> choose_folder(const std::string& title,
                                                     const std::filesystem::path& start) override;

 private:
  QWidget* parent_;
};

}  // namespace sorvane
