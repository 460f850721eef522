#include "app/desktop_shell.hpp"

#include <QDesktopServices>
#include <QFile>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace sorvane {

// A folder that is not there is not handed to the file manager, which would
// otherwise complain in a window of its own.
bool QtDesktopShell::open_folder(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
}

bool QtDesktopShell::open_url(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!parsed.isValid()) return false;
  return QDesktopServices::openUrl(parsed);
}

}  // namespace sorvane
