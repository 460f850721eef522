/*
 * Passes the SORVANE_DESKTOP_ENTRY macro to Qt through a static setter.
 */
#include "app/desktop_entry.hpp"

#include <QGuiApplication>

namespace sorvane {

void name_desktop_entry() { QGuiApplication::setDesktopFileName(SORVANE_DESKTOP_ENTRY); }

}  // namespace sorvane
