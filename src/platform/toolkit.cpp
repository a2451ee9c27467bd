// The toolkit's lifetime, its event queue, texts, images, fonts, the
// clipboard and the display.
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QEventLoop>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QShortcutEvent>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/toolkit_state.h"
#include "platform/utf8.h"

namespace quarnel::platform {

namespace detail {

// Every function here shares this one Toolkit, made on first use.
Toolkit& State() {
    static Toolkit toolkit;
    return toolkit;
}

void Push(const Event& event) {
    Toolkit& g = State();
    // While quiet is above zero, toolkit events are dropped rather than queued.
    if (g.quiet > 0) {
        return;
    }
    g.queue.push_back(event);
    // Quitting the loop that WaitEvent is running lets it return this event at once instead of
    // sitting out its timer.
    if (g.waiting != nullptr) {
        g.waiting->quit();
    }
}

// ---------------------------------------------------------------- texts

namespace {

// 0x80..0x9F of Windows-1252; the five unassigned bytes keep their C1 code point.
constexpr std::array<char16_t, 32> kWindows1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// Valid UTF-8 is decoded in one call. From the first byte that starts no valid sequence, each
// valid sequence is decoded on its own. Each bad byte becomes one character: 0x80..0x9F are looked
// up in kWindows1252 (0x93 at index 0x13), and any other byte keeps its own value (0xE9 gives
// U+00E9).
QString FromUtf8(std::string_view text) {
    std::size_t valid = 0;
    while (valid < text.size()) {
        const std::size_t length = Utf8SequenceLength(text, valid);
        if (length == 0) {
            break;
        }
        valid += length;
    }
    if (valid == text.size()) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    // The valid prefix found above is decoded whole; only the tail is walked piece by piece.
    QString result = QString::fromUtf8(text.data(), static_cast<qsizetype>(valid));
    std::size_t at = valid;
    while (at < text.size()) {
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(text[at]);
            result.append(QChar(byte >= 0x80 && byte < 0xA0 ? kWindows1252[byte - 0x80]
                                                            : static_cast<char16_t>(byte)));
            ++at;
        } else {
            result.append(QString::fromUtf8(text.data() + at, static_cast<qsizetype>(length)));
            at += length;
        }
    }
    return result;
}

std::string ToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Drops each & that has a character after it and keeps that character. So "&&" gives "&", "Save
// &As" gives "Save As", and a trailing & stays.
QString StripMnemonics(const QString& caption) {
    QString result;
    result.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) {
            ++i;
        }
        result.append(caption[i]);
    }
    return result;
}

// Drops a lone marker & but keeps a doubled one doubled. For example, "A&&B &C" gives "A&&B C", so
// the text can still go where & marks a mnemonic.
QString WithoutMnemonicMarker(const QString& caption) {
    QString result;
    result.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) {
            if (caption[i + 1] != u'&') {
                continue;
            }
            result.append(caption[i]);
            ++i;
        }
        result.append(caption[i]);
    }
    return result;
}

// ---------------------------------------------------------------- keys

namespace {

struct KeyPair {
    int virtual_key;
    int qt_key;
};

// Virtual key 13 appears twice. VirtualKeyOf maps both Return and Enter to it, while QtKeyOf stops
// at the first match and gives Key_Return.
constexpr std::array<KeyPair, 23> kKeys = {{
    {8, Qt::Key_Backspace}, {9, Qt::Key_Tab},    {13, Qt::Key_Return}, {16, Qt::Key_Shift},
    {17, Qt::Key_Control},  {18, Qt::Key_Alt},   {19, Qt::Key_Pause},  {20, Qt::Key_CapsLock},
    {27, Qt::Key_Escape},   {32, Qt::Key_Space}, {33, Qt::Key_PageUp}, {34, Qt::Key_PageDown},
    {35, Qt::Key_End},      {36, Qt::Key_Home},  {37, Qt::Key_Left},   {38, Qt::Key_Up},
    {39, Qt::Key_Right},    {40, Qt::Key_Down},  {44, Qt::Key_Print},  {45, Qt::Key_Insert},
    {46, Qt::Key_Delete},   {93, Qt::Key_Menu},  {13, Qt::Key_Enter},
}};

}  // namespace

// F1..F24 map by their offset from kKeyF1. Letters and digits have the same codes in both schemes.
// Backtab counts as Tab (9). Any other key not in kKeys gives 0.
int VirtualKeyOf(int qt_key) {
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) {
        return kKeyF1 + (qt_key - Qt::Key_F1);
    }
    if ((qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) ||
        (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9)) {
        return qt_key;
    }
    if (qt_key == Qt::Key_Backtab) {
        return 9;
    }
    for (const KeyPair& pair : kKeys) {
        if (pair.qt_key == qt_key) {
            return pair.virtual_key;
        }
    }
    return 0;
}

int QtKeyOf(int virtual_key) {
    // Mirrors VirtualKeyOf: 24 function keys from kKeyF1 up, shared letter and digit codes, then
    // the table; 0 when nothing matches.
    if (virtual_key >= kKeyF1 && virtual_key < kKeyF1 + 24) {
        return Qt::Key_F1 + (virtual_key - kKeyF1);
    }
    if ((virtual_key >= 'A' && virtual_key <= 'Z') || (virtual_key >= '0' && virtual_key <= '9')) {
        return virtual_key;
    }
    for (const KeyPair& pair : kKeys) {
        if (pair.virtual_key == virtual_key) {
            return pair.qt_key;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- dates

QDate DateOfValue(std::int32_t value) {
    // value is seconds since 1970 in UTC; the time of day is dropped.
    return QDateTime::fromSecsSinceEpoch(value, Qt::UTC).date();
}

std::int32_t ValueOfDate(QDate date, std::int32_t time_of_day) {
    // Midnight of the date in UTC plus time_of_day seconds. A result outside the 32-bit range is
    // clamped to INT32_MIN or INT32_MAX rather than wrapped.
    const qint64 seconds = QDateTime(date, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() + time_of_day;
    return static_cast<std::int32_t>(
        std::clamp<qint64>(seconds, INT32_MIN, static_cast<qint64>(INT32_MAX)));
}

// ---------------------------------------------------------------- lookups

WindowRecord* FindWindow(int window) {
    auto& windows = State().windows;
    const auto found = windows.find(window);
    // A record whose widget has gone null counts as absent, so callers never reach a destroyed
    // window.
    if (found == windows.end() || found->second.widget.isNull()) {
        return nullptr;
    }
    return &found->second;
}

ControlRecord* FindControl(int id) {
    auto& controls = State().controls;
    const auto found = controls.find(id);
    if (found == controls.end() || found->second.widget.isNull()) {
        return nullptr;
    }
    return &found->second;
}

// Looks at the widget's top-level window. A WindowWidget is matched by pointer against the
// records, giving -1 if none holds it. A popup hands over to its parent's window. Any other top
// level, a dialog for instance, gives -1.
int WindowOfWidget(const QWidget* widget) {
    while (widget != nullptr) {
        const QWidget* top = widget->window();
        if (const auto* window = dynamic_cast<const WindowWidget*>(top)) {
            for (const auto& [number, record] : State().windows) {
                if (record.widget == window) {
                    return number;
                }
            }
            return -1;
        }
        // A drop-down's list is a window of its own and counts for its control's
        // window; a dialog's input is the dialog's own.
        if (top->windowType() != Qt::Popup) {
            return -1;
        }
        widget = top->parentWidget();
    }
    return -1;
}

int ControlOfWidget(const QWidget* widget, int window) {
    const auto& control_of = State().control_of;
    // Climbs parents but stops before the window itself. So a child inside a control's widget maps
    // to the nearest registered control of that window, and controls of other windows are passed
    // over.
    for (; widget != nullptr && !widget->isWindow(); widget = widget->parentWidget()) {
        const auto found = control_of.find(widget);
        if (found != control_of.end()) {
            const ControlRecord* control = FindControl(found->second);
            if (control != nullptr && control->window == window) {
                return found->second;
            }
        }
    }
    return -1;
}

const QPixmap* Image(int number) {
    const auto& images = State().images;
    const auto found = images.find(number);
    return found == images.end() ? nullptr : &found->second;
}

QString ImageName(int number) {
    const auto& names = State().image_names;
    const auto found = names.find(number);
    return found == names.end() ? QString() : found->second;
}

// ---------------------------------------------------------------- input watcher

namespace {

// An application event filter sees a key or mouse event once for every parent
// it propagates to; this tells the first delivery from the repeats.
bool IsRepeatOfLastInput(QWidget* widget, const QEvent* event, quint64 timestamp, int code,
                         QPointF position) {
    InputSeen& seen = State().input_seen;
    // A delivery is a repeat when it reaches an ancestor of the widget seen last, with the same
    // type, timestamp, code and position. A key release must also be the very same event object.
    const bool repeat =
        seen.widget != nullptr && seen.widget != widget && widget->isAncestorOf(seen.widget) &&
        seen.type == event->type() && seen.timestamp == timestamp && seen.code == code &&
        seen.position == position && (event->type() != QEvent::KeyRelease || seen.event == event);
    // The record is overwritten even for a repeat, so the next parent up compares with this
    // delivery.
    seen.widget = widget;
    seen.event = event;
    seen.type = event->type();
    seen.timestamp = timestamp;
    seen.code = code;
    seen.position = position;
    return repeat;
}

bool IsFocusReporting(ControlKind kind) {
    return kind == ControlKind::RichTextField || kind == ControlKind::MultiLineEdit ||
           kind == ControlKind::ComboBox;
}

int ShortcutIdFor(int window, const QKeySequence& keys) {
    const WindowRecord* record = FindWindow(window);
    if (record == nullptr) {
        return -1;
    }
    // The first shortcut of the window whose key sequence equals keys gives the id; -1 when none
    // does or the window is unknown.
    for (const ShortcutEntry& entry : record->shortcuts) {
        if (entry.shortcut->key() == keys) {
            return entry.id;
        }
    }
    return -1;
}

class InputWatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    // Every event of every object passes here first. Only a matched ambiguous shortcut is
    // consumed; all others go on to their target unchanged.
    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyRelease:
                OnKeyRelease(object, static_cast<QKeyEvent*>(event));
                return false;
            case QEvent::MouseButtonPress:
                OnMousePress(object, static_cast<QMouseEvent*>(event));
                return false;
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                OnFocus(object);
                return false;
            case QEvent::Shortcut:
                return OnShortcut(object, static_cast<QShortcutEvent*>(event));
            default:
                return false;
        }
    }

private:
    static void OnKeyRelease(QObject* object, QKeyEvent* event) {
        auto* widget = qobject_cast<QWidget*>(object);
        // Auto-repeat releases are skipped, so a held key reports one release.
        if (widget == nullptr || event->isAutoRepeat()) {
            return;
        }
        if (IsRepeatOfLastInput(widget, event, event->timestamp(), event->key(), QPointF())) {
            return;
        }
        const int key = VirtualKeyOf(event->key());
        const int window = WindowOfWidget(widget);
        // Keys with no virtual code, and widgets outside any known window, report nothing.
        if (key != 0 && window >= 0) {
            Push({EventKind::KeyRelease, window, 0, 0, key});
        }
    }

    static void OnMousePress(QObject* object, QMouseEvent* event) {
        auto* widget = qobject_cast<QWidget*>(object);
        // Only right presses are reported. The global position tells the parent deliveries of one
        // press apart from another press with the same timestamp.
        if (widget == nullptr || event->button() != Qt::RightButton) {
            return;
        }
        if (IsRepeatOfLastInput(widget, event, event->timestamp(), Qt::RightButton,
                                event->globalPosition())) {
            return;
        }
        const int window = WindowOfWidget(widget);
        if (window >= 0) {
            Push({EventKind::RightButton, window, 0, 0, 0});
        }
    }

    static void OnFocus(QObject* object) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget == nullptr) {
            return;
        }
        // Only the widget registered for a control reports, not its children. Gaining and losing
        // focus push the same kGadgetFocus event.
        const auto found = State().control_of.find(widget);
        if (found == State().control_of.end()) {
            return;
        }
        const ControlRecord* control = FindControl(found->second);
        if (control != nullptr && IsFocusReporting(control->kind)) {
            Push({EventKind::Gadget, control->window, control->id, kGadgetFocus, 0});
        }
    }

    // A key both a window shortcut and a mnemonic of the same window makes Qt
    // hand the press to each of them in turn; the ones not ours are taken here
    // so that every press still runs the shortcut once.
    static bool OnShortcut(QObject* object, QShortcutEvent* event) {
        // Non-ambiguous presses, and events sent to a QShortcut, are left to Qt. Only the
        // ambiguous copy aimed at another widget is examined.
        if (!event->isAmbiguous() || qobject_cast<QShortcut*>(object) != nullptr) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget == nullptr) {
            return false;
        }
        const int window = WindowOfWidget(widget);
        const int id = ShortcutIdFor(window, event->key());
        if (id < 0) {
            return false;
        }
        // Returning true consumes the event, so the widget does not act on the mnemonic as well.
        Push({EventKind::Menu, window, id, 0, 0});
        return true;
    }
};

}  // namespace

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------- lifetime

namespace {

// Qt ends the process with abort() when the display named in the
// environment cannot be reached; that is a missing display, not a crash.
void ExitOnFatalStart(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Other messages are printed as usual. A fatal one can only reach here while QApplication is
    // being built, since the old handler comes back right after, and it ends the process with
    // status 1 instead of abort().
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    std::fprintf(stderr, "Quarnel: keine grafische Anzeige erreichbar (%s).\n",
                 qPrintable(message));
    std::_Exit(1);
}

}  // namespace

bool InitToolkit(int argc, char** argv) {
    Toolkit& g = State();
    // A second call tears down windows, menus, images and fonts through ReleaseToolkit but keeps
    // the QApplication, and still reports success.
    if (g.app != nullptr) {
        ReleaseToolkit();
        return true;
    }
    // With no platform forced and neither an X11 nor a Wayland display named, start-up fails here
    // rather than inside Qt.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return false;
    }
    // QApplication keeps references to argc and argv for its whole life.
    for (int i = 0; i < argc; ++i) {
        g.args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    // An empty argv still gets a program name.
    if (g.args.empty()) {
        g.args.emplace_back("quarnel");
    }
    // g.argv points into the strings of g.args, so g.args must not change after this or the
    // pointers go stale.
    for (std::string& arg : g.args) {
        g.argv.push_back(arg.data());
    }
    g.argv.push_back(nullptr);
    g.argc = static_cast<int>(g.args.size());
    // The handler is in place only around the constructor, where the display is reached.
    const QtMessageHandler previous = qInstallMessageHandler(ExitOnFatalStart);
    g.app = new QApplication(g.argc, g.argv.data());
    qInstallMessageHandler(previous);
    // The program runs its own loop; closing the last window must not end Qt's loops.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Quarnel"));
    // German locale for the whole program, and Qt's own German texts when the translation file
    // loads; if it does not load, Qt's texts stay as they are.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    auto* translator = new QTranslator(g.app);
    if (translator->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    }

    // Fonts asked for by these names fall back to the listed families in order, so the default
    // font below resolves on systems without it.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("Sans Serif")});
    QFont::insertSubstitutions(QStringLiteral("Courier"),
                               {QStringLiteral("Liberation Mono"),
                                QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
    QApplication::setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    // A filter on the application sees every event of every object before its target does.
    g.watcher = new InputWatcher(g.app);
    g.app->installEventFilter(g.watcher);
    InstallKeyboardAccess();
    return true;
}

void ReleaseToolkit() {
    Toolkit& g = State();
    if (g.app == nullptr) {
        return;
    }
    {
        // Teardown runs inside a Quiet, and deferred deletes are delivered before it ends, so the
        // events of widgets dying here fall under it too.
        Quiet quiet;
        CloseAllWindows();
        FreeAllMenus();
        RemoveTrayState();
        g.images.clear();
        g.image_names.clear();
        g.fonts.clear();
        g.program_icon = -1;
        QApplication::setWindowIcon(QIcon());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Leftovers from the old windows are cleared after the Quiet ends, so neither queued events
    // nor the last-seen input outlive the teardown.
    g.pending_lists.clear();
    g.input_seen = InputSeen{};
    g.alt_held = false;
    g.queue.clear();
}

// ---------------------------------------------------------------- events

namespace {
Event PopEvent(Toolkit& g) {
    if (g.queue.empty()) {
        // An empty queue gives a default Event.
        return Event{};
    }
    const Event event = g.queue.front();
    g.queue.pop_front();
    return event;
}

// One round of the toolkit's own events without waiting; long loops call this
// often, so lists hear only of the appended batches that are due.
void ProcessPendingInput(Toolkit& g) {
    FlushLists(true);
    if (g.app != nullptr) {
        QCoreApplication::processEvents();
    }
}
}  // namespace

Event WaitEvent(int ms) {
    Toolkit& g = State();
    FlushLists();
    // A queued event is returned at once. Otherwise, with ms above zero, a nested loop runs until
    // the timer fires or Push or PostEvent quits it. With ms of zero or less, Qt gets one round
    // without waiting.
    if (g.queue.empty() && g.app != nullptr) {
        if (ms > 0) {
            QEventLoop loop;
            // The loop of an enclosing WaitEvent is saved and put back, so a wait started from
            // inside another one wakes only its own loop.
            QEventLoop* outer = g.waiting;
            g.waiting = &loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
            g.waiting = outer;
        } else {
            QCoreApplication::processEvents();
        }
        // Qt's own loop never runs, so nothing else delivers deleteLater().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FlushLists();
    }
    return PopEvent(g);
}

Event TakeEvent() {
    Toolkit& g = State();
    ProcessPendingInput(g);
    return PopEvent(g);
}

// Only what is already queued; Qt gets no round.
Event TakeQueuedEvent() {
    return PopEvent(State());
}

void DrainEvents() {
    Toolkit& g = State();
    ProcessPendingInput(g);
    // Events Qt delivers during this round are thrown away with the rest.
    g.queue.clear();
}

void LetToolkitRun() {
    ProcessPendingInput(State());
}

void SimulateWhenToolkitRuns(std::function<void()> action) {
    // The action runs on the next pass of Qt's events, for example in the next WaitEvent,
    // TakeEvent or LetToolkitRun.
    QTimer::singleShot(0, State().app, std::move(action));
}

int QueuedEventCount() {
    return static_cast<int>(State().queue.size());
}

int TakeQueuedEventsIf(const std::function<bool(const Event&)>& which, int first) {
    std::deque<Event>& queue = State().queue;
    // Removes every event from index first on that matches which, keeping the rest in order, and
    // returns how many were removed; first is clamped into the queue. For example, queue [A,B,A]
    // with first 1 and which matching A removes the last A and returns 1.
    const auto from = queue.begin() + std::clamp(first, 0, static_cast<int>(queue.size()));
    const auto kept =
        std::stable_partition(from, queue.end(), [&](const Event& e) { return !which(e); });
    const auto taken = static_cast<int>(queue.end() - kept);
    queue.erase(kept, queue.end());
    return taken;
}

void PostEvent(const Event& event) {
    Toolkit& g = State();
    // Unlike Push, this ignores quiet, so it queues even during teardown.
    g.queue.push_back(event);
    if (g.waiting != nullptr) {
        g.waiting->quit();
    }
}

// ---------------------------------------------------------------- display

Rect PrimaryDisplaySize() {
    // A check loads the settings without ever starting the toolkit.
    if (State().app == nullptr) {
        // Without a toolkit, and so in a settings check, the Rect is all zero.
        return Rect{};
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return Rect{};
    }
    const QRect geometry = screen->geometry();
    // Only the size: x and y stay 0 whatever the screen's position.
    return Rect{0, 0, geometry.width(), geometry.height()};
}

int MeasureText(const std::string& text) {
    if (State().app == nullptr) {
        return 0;
    }
    // Width in pixels in the application font; 0 before InitToolkit.
    return QFontMetrics(QApplication::font()).horizontalAdvance(FromUtf8(text));
}

// ---------------------------------------------------------------- images and fonts

bool LoadImageXpm(int number, const char* const* xpm, const std::string& name) {
    if (State().app == nullptr || xpm == nullptr) {
        return false;
    }
    // Pixel data that cannot be read gives a null pixmap and leaves any image already under this
    // number as it was.
    QPixmap pixmap(xpm);
    if (pixmap.isNull()) {
        return false;
    }
    // A number already in use is replaced, together with its name.
    State().images[number] = pixmap;
    State().image_names[number] = FromUtf8(name);
    return true;
}

bool ImageLoaded(int number) {
    return Image(number) != nullptr;
}

void FreeImage(int number) {
    State().images.erase(number);
    State().image_names.erase(number);
}

void SetProgramIcon(int number) {
    Toolkit& g = State();
    const QPixmap* pixmap = Image(number);
    if (g.app == nullptr || pixmap == nullptr) {
        return;
    }
    // The number is kept for windows made later; every window that exists now, and the
    // application, get the icon at once.
    g.program_icon = number;
    const QIcon icon(*pixmap);
    QApplication::setWindowIcon(icon);
    for (auto& [number_, record] : g.windows) {
        if (record.widget != nullptr) {
            record.widget->setWindowIcon(icon);
        }
    }
}

bool LoadFont(int number, const std::string& family, int points) {
    // points must be positive. A font already under this number is replaced.
    if (State().app == nullptr || points <= 0) {
        return false;
    }
    State().fonts[number] = QFont(FromUtf8(family), points);
    return true;
}

void FreeFont(int number) {
    State().fonts.erase(number);
}

// ---------------------------------------------------------------- clipboard

void SetClipboardText(const std::string& text) {
    // Without a toolkit the clipboard is left alone.
    if (State().app != nullptr) {
        QGuiApplication::clipboard()->setText(FromUtf8(text));
    }
}

std::string ClipboardText() {
    // Without a toolkit the text is empty.
    if (State().app == nullptr) {
        return {};
    }
    return ToUtf8(QGuiApplication::clipboard()->text());
}

}  // namespace quarnel::platform
