#pragma once

#include <string>

namespace sorvane {

// What the desktop opens for us: a folder in the file manager, a link in the browser.
class DesktopShell {
 public:
  virtual ~DesktopShell() = default;
  virtual bool open_folder(const std::string& path) = 0;
  virtual bool open_url(const std::string& url) = 0;
};

// QDesktopServices behind the interface.
class QtDesktopShell : public DesktopShell {
 public:
  bool open_folder(const std::string& path) override;
  bool open_url(const std::string& url) override;
};

}  // namespace sorvane
