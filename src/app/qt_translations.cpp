/*
 * Looks for the catalogue in the folder Qt itself reports, and answers a failure with a return
 * value so that start-up can go on.
 */
#include "app/qt_translations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <iostream>

namespace sorvane {

namespace {

constexpr const char* QT_TRANSLATION = "qtbase_pt_BR";

}  // namespace

bool install_qt_translations(QCoreApplication& app) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // The application owns the translator, because installTranslator() does not take ownership and
  // the translator must outlive this call.
  auto* translator = new QTranslator(&app);
  if (!translator->load(QT_TRANSLATION, folder) ||
      !QCoreApplication::installTranslator(translator)) {
    std::cerr << "sorvane: Qt's translations " << QT_TRANSLATION << " not found in "
              << folder.toStdString() << "; standard buttons stay in English\n";
    delete translator;
    return false;
  }
  return true;
}

}  // namespace sorvane
