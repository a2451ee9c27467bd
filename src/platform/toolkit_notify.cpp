// Desktop notifications through the desktop's notification service on the
// session bus, the tray icon's balloon where no service answers.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QObject>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <string>

#include "platform/toolkit.h"
#include "platform/toolkit_state.h"

namespace quarnel::platform {

namespace detail {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kConnectionName = "quarnel-notifications";
// The service is local; one that does not answer by then is taken as absent.
constexpr int kCallTimeoutMs = 3000;
constexpr int kServerDecidesExpiry = -1;

// Receives the service's signal; the click becomes an event of the queue.
class NotificationListener final : public QObject {
    Q_OBJECT

public:
    uint shown_id = 0;  // the notification on screen, 0 for none
    Event on_click;

public slots:
    void ActionInvoked(uint id, const QString& action) {
        if (id != 0 && id == shown_id && action == QLatin1String("default")) {
            Push(on_click);
        }
    }
};

struct NotifyState {
    QString address;  // of the bus the named connection goes to
    NotificationListener* listener = nullptr;
    std::string balloon;  // the last text the tray icon was asked to show
};

NotifyState& Notify() {
    static NotifyState state;
    return state;
}

NotificationListener* Listener() {
    NotifyState& n = Notify();
    if (n.listener == nullptr) {
        n.listener = new NotificationListener();
    }
    return n.listener;
}

// As the bus library finds it: the variable, else the user's bus socket.
QString SessionBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) {
        return address;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime + QStringLiteral("/bus");
    if (!runtime.isEmpty() && QFileInfo(socket).exists()) {
        return QStringLiteral("unix:path=") + socket;
    }
    return {};
}

// A connection of our own, made again when the address changed, so that the
// bus in force now is the one used, whoever connected to a session bus first.
QDBusConnection Bus() {
    NotifyState& n = Notify();
    const QString address = SessionBusAddress();
    if (address != n.address) {
        QDBusConnection::disconnectFromBus(QLatin1String(kConnectionName));
        n.address = address;
        Listener()->shown_id = 0;
        if (!address.isEmpty()) {
            QDBusConnection bus =
                QDBusConnection::connectToBus(address, QLatin1String(kConnectionName));
            if (bus.isConnected()) {
                bus.connect(QLatin1String(kService), QLatin1String(kPath),
                            QLatin1String(kInterface), QStringLiteral("ActionInvoked"), Listener(),
                            SLOT(ActionInvoked(uint, QString)));
            }
        }
    }
    return QDBusConnection(QLatin1String(kConnectionName));
}

void ShowBalloon(const QString& summary, const QString& body) {
    Notify().balloon = ToUtf8(summary) + "\n" + ToUtf8(body);
    QSystemTrayIcon* icon = State().tray.icon;
    if (icon == nullptr) {
        return;
    }
    QObject::disconnect(icon, &QSystemTrayIcon::messageClicked, nullptr, nullptr);
    const Event on_click = Listener()->on_click;
    QObject::connect(icon, &QSystemTrayIcon::messageClicked, [on_click] { Push(on_click); });
    icon->showMessage(summary, body, QSystemTrayIcon::Information);
}

// The body may be read as markup by the service.
QString EscapeMarkup(const QString& text) {
    return text.toHtmlEscaped();
}

}  // namespace
}  // namespace detail

using namespace detail;

void ShowDesktopNotification(const std::string& summary, const std::string& body,
                             const Event& on_click) {
    NotificationListener* listener = Listener();
    listener->on_click = on_click;
    const QString summary_text = FromUtf8(summary);
    const QString body_text = FromUtf8(body);
    QDBusConnection bus = Bus();
    if (!bus.isConnected()) {
        ShowBalloon(summary_text, body_text);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quarnel"));
    // A new run's notification takes the place of the one still shown.
    call << QStringLiteral("Quarnel") << listener->shown_id << QStringLiteral("quarnel")
         << summary_text << EscapeMarkup(body_text)
         << QStringList{QStringLiteral("default"), QStringLiteral("Anzeigen")} << hints
         << kServerDecidesExpiry;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), listener);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [listener, summary_text, body_text](QDBusPendingCallWatcher* finished) {
                         const QDBusPendingReply<uint> reply = *finished;
                         if (reply.isError()) {
                             listener->shown_id = 0;
                             ShowBalloon(summary_text, body_text);
                         } else {
                             listener->shown_id = reply.value();
                         }
                         finished->deleteLater();
                     });
}

std::string TrayBalloonText() {
    return Notify().balloon;
}

}  // namespace quarnel::platform

#include "toolkit_notify.moc"
