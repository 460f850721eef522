/*
 * Records, for tests to read, the notifications and task-bar progress an application sends over a
 * bus. The constructor takes the service name, exports the slots and subscribes to the signal;
 * incoming messages then append to the two public vectors in arrival order.
 */
#include "notice_service.hpp"

#include <gtest/gtest.h>

#include <QDBusError>

namespace sorvane::testing_support {

namespace {

constexpr const char* CONNECTION_NAME = "test-notices";

}  // namespace

NoticeService::NoticeService(const std::string& address)
    : bus_(QDBusConnection::connectToBus(QString::fromStdString(address), CONNECTION_NAME)) {
  EXPECT_TRUE(bus_.isConnected()) << bus_.lastError().message().toStdString();
  EXPECT_TRUE(bus_.registerService("org.freedesktop.Notifications"));
  EXPECT_TRUE(
      bus_.registerObject("/org/freedesktop/Notifications", this, QDBusConnection::ExportAllSlots));
  // Empty service and path match a signal from whichever sender and object emits it.
  EXPECT_TRUE(bus_.connect({}, {}, "com.canonical.Unity.LauncherEntry", "Update", this,
                           SLOT(Update(QString, QVariantMap))));
}

NoticeService::~NoticeService() {
  bus_.unregisterObject("/org/freedesktop/Notifications");
  QDBusConnection::disconnectFromBus(CONNECTION_NAME);
}

uint NoticeService::Notify(const QString& app_name, uint /*replaces_id*/,
                           const QString& /*app_icon*/, const QString& summary, const QString& body,
                           const QStringList& /*actions*/, const QVariantMap& hints,
                           int /*expire_timeout*/) {
  notices.push_back({app_name, summary, body, hints});
  // The id is the count after the append, so the first notice gets 1, never 0.
  return static_cast<uint>(notices.size());
}

void NoticeService::Update(const QString& app_uri, const QVariantMap& properties) {
  // A key absent from the map reads as 0.0 or false.
  progress.push_back({app_uri, properties.value("progress").toDouble(),
                      properties.value("progress-visible").toBool()});
}

}  // namespace sorvane::testing_support
