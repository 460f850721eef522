/*
 * Asks for a directory in a dialog over the parent window, converting paths between Qt strings and
 * the file system's byte encoding both ways.
 */
#include "app/folder_chooser.hpp"

#include <QFile>
#include <QFileDialog>
#include <QString>

namespace sorvane {

std::optional<std::filesystem::path> QtFolderChooser::choose_folder(
    const std::string& title, const std::filesystem::path& start) {
  const QString chosen = QFileDialog::getExistingDirectory(parent_, QString::fromStdString(title),
                                                           QFile::decodeName(start.c_str()),
                                                           QFileDialog::ShowDirsOnly);
  // Qt reports a cancelled dialog as an empty string.
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

}  // namespace sorvane
