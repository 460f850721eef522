#pragma once

#include <QDBusConnection>
#include <QString>
#include <optional>
#include <string>

namespace sorvane {

// What the desktop is told about a task while the window is not looked at: a
// notification when it ends, and its progress on the task bar entry. Best
// effort: without a service (or a bus) nothing happens, and nothing waits.
class DesktopNotices {
 public:
  virtual ~DesktopNotices() = default;
  // One line about how a task ended.
  virtual void notify(const std::string& line) = 0;
  // The share done, 0 to 1, on the task bar entry; hide_progress takes it away.
  virtual void show_progress(double fraction) = 0;
  virtual void hide_progress() = 0;
};

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the socket
// $XDG_RUNTIME_DIR/bus when there is one; nothing otherwise (no bus is started
// for us).
std::optional<QString> session_bus_address();

// The freedesktop notification service and the launcher-entry signal over the
// session bus. Messages are sent without waiting for any reply; the bus is
// connected on first use, and a bus that cannot be reached is not tried again.
class DbusNotices : public DesktopNotices {
 public:
  // desktop_entry: the desktop file's name without ".desktop", which the task bar
  // knows the window by.
  explicit DbusNotices(QString desktop_entry);
  ~DbusNotices() override;
  DbusNotices(const DbusNotices&) = delete;
  DbusNotices& operator=(const DbusNotices&) = delete;

  void notify(const std::string& line) override;
  void show_progress(double fraction) override;
  void hide_progress() override;

 private:
  QDBusConnection* bus();
  void send_progress(double fraction, bool visible);

  QString desktop_entry_;
  bool tried_ = false;
  std::optional<QDBusConnection> bus_;
  bool progress_shown_ = false;
};

}  // namespace sorvane
