// A stand-in for the desktop's notification service, for the tests. It owns
// org.freedesktop.Notifications on the session bus, appends each Notify call
// to RECORD as "app<TAB>summary<TAB>body<TAB>actions" (line breaks of the
// body as "\n", actions joined by ","), and emits ActionInvoked(id,
// "default") for the id written into RECORD.click whenever that file appears.
// The record file exists once the name is owned.
// usage: notification_service RECORD
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <cstdio>

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

class Service final : public QDBusVirtualObject {
public:
    explicit Service(QString record) : record_(std::move(record)) {}

    // Answers introspection with an empty description.
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // The eight Notify arguments are app_name, replaces_id, app_icon, summary, body, actions,
        // hints and expire_timeout; calls with another count fall through and are left unhandled.
        if (member == QLatin1String("Notify") && args.size() == 8) {
            const uint replaces = args[1].toUInt();
            // A nonzero replaces_id is answered with that same id; otherwise ids count up from 1,
            // so the first two new notifications get 1 and 2.
            const uint id = replaces != 0 ? replaces : ++last_id_;
            QString body = args[4].toString();
            // Escaping the body's line breaks keeps each Notify call on a single record line.
            body.replace(QLatin1Char('\n'), QLatin1String("\\n"));
            const QString line = args[0].toString() + QLatin1Char('\t') + args[3].toString() +
                                 QLatin1Char('\t') + body + QLatin1Char('\t') +
                                 args[5].toStringList().join(QLatin1Char(',')) + QLatin1Char('\n');
            QFile file(record_);
            // The file is reopened in append mode per call; when it cannot be opened the call goes
            // unrecorded but is still answered.
            if (file.open(QIODevice::Append)) {
                file.write(line.toUtf8());
            }
            return bus.send(message.createReply(QVariant::fromValue(id)));
        }
        if (member == QLatin1String("GetCapabilities")) {
            return bus.send(message.createReply(
                QStringList{QStringLiteral("actions"), QStringLiteral("body")}));
        }
        if (member == QLatin1String("CloseNotification")) {
            return bus.send(message.createReply());
        }
        // Any other member is reported as not handled, leaving Qt D-Bus to deal with it.
        return false;
    }

private:
    QString record_;
    // Last id handed out for a new notification; 0 before any.
    uint last_id_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Exit code 2 for wrong usage, 1 when the bus name cannot be owned.
    if (argc != 2) {
        std::fprintf(stderr, "usage: notification_service RECORD\n");
        return 2;
    }
    const QString record = QString::fromLocal8Bit(argv[1]);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Service service(record);
    // The object is registered before the name, so a caller that finds the name already finds the
    // object at kPath.
    if (!bus.registerVirtualObject(QLatin1String(kPath), &service) ||
        !bus.registerService(QLatin1String(kService))) {
        std::fprintf(stderr, "cannot own %s on the session bus\n", kService);
        return 1;
    }
    // Opening for append creates the file without truncating a record that is already there.
    QFile(record).open(QIODevice::Append);

    const QString click = record + QStringLiteral(".click");
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFile file(click);
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        // The contents are trimmed, so a trailing newline is fine; text that is not a number
        // yields id 0.
        const uint id = QString::fromUtf8(file.readAll()).trimmed().toUInt();
        // Removed after reading, so each written click file produces exactly one signal.
        file.remove();
        QDBusMessage signal = QDBusMessage::createSignal(
            QLatin1String(kPath), QLatin1String(kInterface), QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        bus.send(signal);
    });
    // The click file is looked for every 20 ms.
    poll.start(20);
    return app.exec();
}
