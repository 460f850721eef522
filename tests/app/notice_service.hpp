#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <string>
#include <vector>

namespace sorvane::testing_support {

// A notification service on a bus, as a desktop runs one; it also hears the
// task bar's launcher-entry signal. Its connection is set up with test
// expectations: a bus that cannot be used fails the test.
class NoticeService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Notice {
    QString app_name;
    QString summary;
    QString body;
    QVariantMap hints;
  };
  struct Progress {
    QString app_uri;
    double progress = 0;
    bool visible = false;
  };

  explicit NoticeService(const std::string& address);
  ~NoticeService() override;
  NoticeService(const NoticeService&) = delete;
  NoticeService& operator=(const NoticeService&) = delete;

  std::vector<Notice> notices;
  std::vector<Progress> progress;

 public slots:
  uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
              const QString& summary, const QString& body, const QStringList& actions,
              const QVariantMap& hints, int expire_timeout);
  void Update(const QString& app_uri, const QVariantMap& properties);

 private:
  QDBusConnection bus_;
};

}  // namespace sorvane::testing_support
