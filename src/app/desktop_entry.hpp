#pragma once

namespace sorvane {

// Names the installed desktop entry (example.sorvane.Sorvane.desktop, without its
// ending) as the application's, so that a Wayland compositor matches the open
// window with the entry and its icon. Call once the QApplication exists.
void name_desktop_entry();

}  // namespace sorvane
