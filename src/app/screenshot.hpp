#pragma once

#include <QString>
#include <filesystem>

class QWidget;

namespace sorvane {

class MainWindow;

// Saves a PNG of window to target shortly after it is first shown, then quits
// the event loop (status 2 when the file cannot be written).
void schedule_screenshot(QWidget& window, const QString& target);

// Checks folder from the window once it has settled, and saves a PNG of the
// screen around the window and the check's result box over it, then quits. The
// screen is grabbed, not the window, so a display server is needed (Xvfb).
void schedule_check_screenshot(MainWindow& window, const QString& target,
                               const std::filesystem::path& folder);

// Opens the mirrors control's menu once the window has settled, and saves a PNG
// of the screen around the window and the open menu, then quits. As above, a
// display server is needed.
void schedule_mirrors_screenshot(MainWindow& window, const QString& target);

}  // namespace sorvane
