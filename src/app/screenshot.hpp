#pragma once

#include <QString>

class QWidget;

namespace sorvane {

// Saves a PNG of window to target shortly after it is first shown, then quits
// the event loop (status 2 when the file cannot be written).
void schedule_screenshot(QWidget& window, const QString& target);

}  // namespace sorvane
