// Modal dialogs behind the replaceable handler, and the tray icon.
#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <string_view>

#include "platform/toolkit_state.h"

namespace quarnel::platform {

namespace detail {

namespace {

// Window title shared by the message box, the date dialog and the save dialog.
const QString kDialogTitle = QStringLiteral("Quarnel");

// The active program window, so the dialog sits above what the user looks at.
QWidget* DialogParent() {
    // The active window is used only when WindowOfWidget finds it among the program's windows.
    // Otherwise the dialog falls back to the main window if it is visible, and to no parent at
    // all.
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && WindowOfWidget(active) >= 0) {
        return active;
    }
    const WindowRecord* main = FindWindow(kMainWindow);
    return main != nullptr && main->widget->isVisible() ? main->widget.data() : nullptr;
}

// The NoIcon return after the switch covers any value outside the four named icons.
QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The box starts with NoButton and gets its buttons afterwards, so that each button's text can be
// replaced.
Answer ShowRealMessageBox(MessageIcon icon, MessageButtons buttons, const std::string& text,
                          const std::string& detail) {
    QMessageBox box(BoxIcon(icon), kDialogTitle, FromUtf8(text), QMessageBox::NoButton,
                    DialogParent());
    // Plain text stops Qt from reading markup in a value as rich text.
    box.setTextFormat(Qt::PlainText);
    if (!detail.empty()) {
        box.setDetailedText(FromUtf8(detail));
    }
    if (buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Ja"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Nein"));
        // With No as escape button, Escape or closing the window answers No.
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    }
    const int result = box.exec();
    // Any result other than Yes counts as No. An OK box answers Ok however it was closed.
    if (buttons == MessageButtons::YesNo) {
        return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    return Answer::Ok;
}

// The calendar, layout and button box are children of the stack dialog, so they are freed with it.
// Cancel, Escape or closing leave value untouched and return false.
bool AskRealDate(std::int32_t& value, std::int32_t first, std::int32_t last) {
    QDialog dialog(DialogParent());
    dialog.setWindowTitle(kDialogTitle);
    auto* layout = new QVBoxLayout(&dialog);
    auto* calendar = new QCalendarWidget(&dialog);
    calendar->setGridVisible(true);
    // AskDate returns before this when last < first, so the range is never reversed here.
    calendar->setDateRange(DateOfValue(first), DateOfValue(last));
    calendar->setSelectedDate(DateOfValue(value));
    layout->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Activating a day (double click or Enter) accepts at once, like OK.
    QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // The remainder of value modulo 86400 is kept in 0..86399 even for a negative value, and
    // ValueOfDate joins it to the picked date. For example, -3600 gives -3600 + 86400 = 82800.
    const std::int32_t time_of_day = ((value % 86400) + 86400) % 86400;
    value = ValueOfDate(calendar->selectedDate(), time_of_day);
    return true;
}

// The incoming path seeds the dialog's start location. On acceptance it is overwritten with the
// first selected file.
bool AskRealSaveFileName(std::string& path, const std::string& title) {
    QFileDialog dialog(DialogParent(), FromUtf8(title), FromUtf8(path),
                       QStringLiteral("CSV-Dateien (*.csv);;Alle Dateien (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile allows a name that does not exist yet, and the default suffix adds ".csv" when the
    // user types no suffix.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The emptiness check keeps first() from running on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    path = ToUtf8(dialog.selectedFiles().first());
    return true;
}

}  // namespace

void RemoveTrayState() {
    RemoveTrayIcon();
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------- dialogs

void SetDialogHandler(DialogHandler handler) {
    // While a handler is set, it answers all three dialogs in place of Qt. An empty std::function
    // brings the real dialogs back.
    State().dialog_handler = std::move(handler);
}

// Texts up to kDisplayTextLimit bytes are returned unchanged. Longer ones are cut so that the kept
// bytes plus the three-byte UTF-8 ellipsis fit the limit.
std::string ShortenForDisplay(const std::string& text) {
    constexpr std::string_view kEllipsis = "…";
    if (text.size() <= kDisplayTextLimit) {
        return text;
    }
    std::size_t cut = kDisplayTextLimit - kEllipsis.size();
    // Back to the lead byte of the character the cut falls into.
    for (int step = 0;
         step < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++step) {
        --cut;
    }
    return text.substr(0, cut).append(kEllipsis);
}

Answer ShowMessageBox(MessageIcon icon, MessageButtons buttons, const std::string& text,
                      const std::string& detail) {
    Toolkit& g = State();
    // A text of megabytes (a value from a file) would keep the box laying
    // itself out for minutes.
    const std::string shown = ShortenForDisplay(text);
    // The handler gets the shortened texts too, so it sees what a real box would show.
    const std::string shown_detail = ShortenForDisplay(detail);
    if (g.dialog_handler) {
        DialogRequest request;
        request.icon = icon;
        request.buttons = buttons;
        request.text = shown;
        request.detail = shown_detail;
        return g.dialog_handler(request).answer;
    }
    // With no application object, no box can be shown, and the answer is No for Yes/No questions
    // and Ok otherwise.
    if (g.app == nullptr) {
        return buttons == MessageButtons::YesNo ? Answer::No : Answer::Ok;
    }
    return ShowRealMessageBox(icon, buttons, shown, shown_detail);
}

bool AskDate(std::int32_t& value, std::int32_t first, std::int32_t last) {
    Toolkit& g = State();
    if (g.dialog_handler) {
        DialogRequest request;
        request.date = true;
        request.date_value = value;
        request.date_first = first;
        request.date_last = last;
        const DialogAnswer answer = g.dialog_handler(request);
        // A handler accepts with Ok or Yes. The date it returns is copied without checking it
        // against first and last.
        if (answer.answer != Answer::Ok && answer.answer != Answer::Yes) {
            return false;
        }
        value = answer.date_value;
        return true;
    }
    if (g.app == nullptr || last < first) {
        return false;
    }
    return AskRealDate(value, first, last);
}

bool AskSaveFileName(std::string& path, const std::string& title) {
    Toolkit& g = State();
    if (g.dialog_handler) {
        DialogRequest request;
        request.save_file = true;
        // The handler gets the title in text. An accepting answer with an empty file name still
        // counts as a cancel.
        request.text = title;
        request.file_name = path;
        const DialogAnswer answer = g.dialog_handler(request);
        if ((answer.answer != Answer::Ok && answer.answer != Answer::Yes) ||
            answer.file_name.empty()) {
            return false;
        }
        path = answer.file_name;
        return true;
    }
    if (g.app == nullptr) {
        return false;
    }
    return AskRealSaveFileName(path, title);
}

// ---------------------------------------------------------------- tray icon

bool TrayAvailable() {
    return State().app != nullptr && QSystemTrayIcon::isSystemTrayAvailable();
}

// Without an application nothing is recorded. With one, shown and image are stored before the tray
// check, so IsTrayIconShown and TrayIconImage report them even where no icon can appear.
void ShowTrayIcon(int image) {
    Toolkit& g = State();
    if (g.app == nullptr) {
        return;
    }
    TrayState& tray = g.tray;
    tray.shown = true;
    tray.image = image;
    // Without a notification area only the state is kept, so the logic stays testable.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    // The icon and its activation handler are created only once, and later calls only change its
    // picture and tool tip.
    if (tray.icon == nullptr) {
        tray.icon = new QSystemTrayIcon();
        QObject::connect(tray.icon, &QSystemTrayIcon::activated,
                         [](QSystemTrayIcon::ActivationReason reason) {
                             // Context, Trigger and DoubleClick map to event types. Any other
                             // reason leaves type at -1 and pushes nothing.
                             int type = -1;
                             switch (reason) {
                                 case QSystemTrayIcon::Context:
                                     type = kTrayRightRelease;
                                     break;
                                 case QSystemTrayIcon::Trigger:
                                     type = 0;
                                     break;
                                 case QSystemTrayIcon::DoubleClick:
                                     type = 3;
                                     break;
                                 default:
                                     break;
                             }
                             if (type >= 0) {
                                 Push({EventKind::Tray, kMainWindow, 1, type, 0});
                             }
                         });
    }
    // An unknown image number gives an empty icon rather than failing.
    const QPixmap* pixmap = Image(image);
    tray.icon->setIcon(pixmap != nullptr ? QIcon(*pixmap) : QIcon());
    // A tool tip stored by SetTrayToolTip before the icon existed is applied here.
    tray.icon->setToolTip(FromUtf8(tray.tool_tip));
    tray.icon->show();
}

void SetTrayToolTip(const std::string& text) {
    TrayState& tray = State().tray;
    // The text is stored even without an icon, so TrayToolTip returns it and ShowTrayIcon applies
    // it later.
    tray.tool_tip = text;
    if (tray.icon != nullptr) {
        tray.icon->setToolTip(FromUtf8(text));
    }
}

std::string TrayToolTip() {
    return State().tray.tool_tip;
}

// The icon has no parent, so it is hidden and deleted here. Resetting TrayState also clears shown,
// image and the tool tip.
void RemoveTrayIcon() {
    TrayState& tray = State().tray;
    if (tray.icon != nullptr) {
        tray.icon->hide();
        delete tray.icon;
    }
    tray = TrayState{};
}

bool IsTrayIconShown() {
    return State().tray.shown;
}

int TrayIconImage() {
    // Reports -1 while no icon is marked as shown.
    return State().tray.shown ? State().tray.image : -1;
}

}  // namespace quarnel::platform
