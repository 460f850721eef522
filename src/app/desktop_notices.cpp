#include "app/desktop_notices.hpp"

#include <sys/stat.h>

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <cstdlib>

namespace sorvane {

namespace {

constexpr const char* CONNECTION_NAME = "sorvane-desktop-notices";
constexpr int NOTICE_TIMEOUT_MS = -1;  // as the service's own default

}  // namespace

std::optional<QString> session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
      address != nullptr && *address != '\0') {
    return QString::fromLocal8Bit(address);
  }
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (runtime_dir == nullptr || *runtime_dir == '\0') return std::nullopt;
  const std::string socket = std::string(runtime_dir) + "/bus";
  struct stat info {};
  if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
  return "unix:path=" + QString::fromLocal8Bit(socket.c_str());
}

DbusNotices::DbusNotices(QString desktop_entry) : desktop_entry_(std::move(desktop_entry)) {}

DbusNotices::~DbusNotices() {
  if (!bus_) return;
  hide_progress();
  bus_.reset();
  QDBusConnection::disconnectFromBus(CONNECTION_NAME);
}

// Connected once, on the first message: a window that never ends a task while
// another is active never touches the bus.
QDBusConnection* DbusNotices::bus() {
  if (!tried_) {
    tried_ = true;
    if (const std::optional<QString> address = session_bus_address()) {
      QDBusConnection connection = QDBusConnection::connectToBus(*address, CONNECTION_NAME);
      if (connection.isConnected()) {
        bus_ = connection;
      } else {
        QDBusConnection::disconnectFromBus(CONNECTION_NAME);
      }
    }
  }
  return bus_ ? &*bus_ : nullptr;
}

void DbusNotices::notify(const std::string& line) {
  QDBusConnection* connection = bus();
  if (connection == nullptr) return;
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                     "/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "Notify");
  QVariantMap hints;
  hints.insert("desktop-entry", desktop_entry_);
  call << QString("Sorvane") << 0u << QString("folder") << QString("Sorvane")
       << QString::fromStdString(line) << QStringList() << hints << NOTICE_TIMEOUT_MS;
  // No reply is waited for: a service that is missing or slow costs nothing.
  call.setAutoStartService(false);
  connection->send(call);
}

void DbusNotices::show_progress(double fraction) {
  send_progress(fraction, true);
  progress_shown_ = true;
}

void DbusNotices::hide_progress() {
  if (!progress_shown_) return;
  progress_shown_ = false;
  send_progress(0, false);
}

// The launcher-entry signal: the application's desktop file and the properties
// it changes. Task bars that do not listen for it never see it.
void DbusNotices::send_progress(double fraction, bool visible) {
  QDBusConnection* connection = bus();
  if (connection == nullptr) return;
  QDBusMessage signal =
      QDBusMessage::createSignal("/", "com.canonical.Unity.LauncherEntry", "Update");
  QVariantMap properties;
  properties.insert("progress", fraction);
  properties.insert("progress-visible", visible);
  signal << "application://" + desktop_entry_ + ".desktop" << properties;
  connection->send(signal);
}

}  // namespace sorvane
