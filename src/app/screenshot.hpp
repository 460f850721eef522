#pragma once

class QWidget;

namespace sorvane {

// When SORVANE_SCREENSHOT names a file, saves a PNG of the window there shortly
// after it is first shown and quits. Used to check the window's look without a
// desktop session (scripts/screenshot.sh).
void schedule_screenshot_if_asked(QWidget& window);

}  // namespace sorvane
