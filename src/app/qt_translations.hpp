#pragma once

class QCoreApplication;

namespace sorvane {

// Loads Qt's own Brazilian Portuguese translations into the application, so its
// standard buttons and dialogs (Sim/Não, Cancelar) speak the window's language.
// Returns false, with one line on stderr, when they are not installed; the
// standard buttons then stay in English.
bool install_qt_translations(QCoreApplication& app);

}  // namespace sorvane
