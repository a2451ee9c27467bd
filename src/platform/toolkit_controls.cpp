// Controls by id: creation, texts, states, items, selections, dates and the
// simulated input that drives them in tests.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCompleter>
#include <QDateEdit>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QStringListModel>
#include <QStyle>
#include <QTextEdit>
#include <QTreeView>
#include <QWindow>

#include <algorithm>

#include "platform/toolkit_state.h"

namespace quarnel::platform {

namespace detail {

// Only the plain drop-down reports its list opening and closing; for the
// editable one only typing and choosing count.
void ComboWidget::showPopup() {
    // Reported before the list opens; opening and closing both send the same focus gadget event.
    if (!isEditable()) {
        Push({EventKind::Gadget, window_, id_, kGadgetFocus, 0});
    }
    QComboBox::showPopup();
}

void ComboWidget::hidePopup() {
    // The base class closes the list first, so the event reports a closed list.
    QComboBox::hidePopup();
    if (!isEditable()) {
        Push({EventKind::Gadget, window_, id_, kGadgetFocus, 0});
    }
}

namespace {

// Upper end of every date picker's initial range, passed to DateOfValue; SetDateRange can narrow
// it later.
constexpr std::int32_t kLastDateValue = INT32_MAX;

void SetAccessibleText(QWidget* widget, const QString& text) {
    // The accessible name leaves out the mnemonic markers that StripMnemonics removes from the
    // caption.
    widget->setAccessibleName(StripMnemonics(text));
}

// The field's selection stays visible while another control has the focus.
void KeepSelectionVisible(QWidget* widget) {
    QPalette palette = widget->palette();
    // Both roles copy the Active colour into the Inactive group, so the highlight looks the same
    // with or without focus.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    widget->setPalette(palette);
}

QString MultiLineText(const std::string& text) {
    QString shown = FromUtf8(text);
    // Only CRLF pairs become LF; a lone CR stays as it is.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

QString PlainSelection(QString text) {
    // A text cursor's selection separates paragraphs with U+2029 and may contain U+2028; both
    // become plain line feeds.
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// Adds empty untitled pages until there are count pages; never removes any.
void EnsurePages(QTabWidget* tabs, int count) {
    while (tabs->count() < count) {
        tabs->addTab(new QWidget(), QString());
    }
}

QIcon IconOf(int image) {
    // A missing image gives an empty icon, which clears the button's picture.
    const QPixmap* pixmap = Image(image);
    return pixmap == nullptr ? QIcon() : QIcon(*pixmap);
}

void ShowImage(ControlRecord& control, int image) {
    // The id is stored even when no pixmap exists for it, and for kinds other than image buttons
    // and images nothing else changes.
    control.image = image;
    const QPixmap* pixmap = Image(image);
    if (control.kind == ControlKind::ImageButton) {
        auto* button = static_cast<QPushButton*>(control.widget.data());
        button->setIcon(IconOf(image));
        if (pixmap != nullptr) {
            // The icon is shown at the pixmap's own size rather than the style's default icon
            // size.
            button->setIconSize(pixmap->size());
        }
    } else if (control.kind == ControlKind::Image) {
        auto* label = static_cast<QLabel*>(control.widget.data());
        if (pixmap != nullptr) {
            label->setPixmap(*pixmap);
        } else {
            label->clear();
        }
    }
}

QAbstractButton* ButtonOf(const ControlRecord& control) {
    // Null when the widget is not a button.
    return qobject_cast<QAbstractButton*>(control.widget.data());
}

// The window layouts were drawn for a font narrower than the sans-serif
// font that stands in for it here: a caption that does not fit its control
// gets a slightly smaller font rather than being cut off.
// Width the caption needs: the text with what the style draws around it
// (a size hint would also count the minimum size a style gives a button).
int CaptionWidth(const ControlRecord& control) {
    // The widget is read as a button; FitCaption calls this only for check boxes, option buttons
    // and buttons.
    const QWidget* widget = control.widget;
    const QStyle* style = widget->style();
    QString text = static_cast<const QAbstractButton*>(widget)->text();
    // Drops each '&' that is not followed by another '&': "Save && &Quit" becomes "Save & Quit".
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    const int text_width = widget->fontMetrics().horizontalAdvance(text);
    const auto metric = [&](QStyle::PixelMetric which) {
        return style->pixelMetric(which, nullptr, widget);
    };
    // Check boxes and option buttons add their indicator and its spacing; every other kind counts
    // the button margin and frame on both sides.
    switch (control.kind) {
        case ControlKind::CheckBox:
            return metric(QStyle::PM_IndicatorWidth) + metric(QStyle::PM_CheckBoxLabelSpacing) +
                   text_width;
        case ControlKind::OptionButton:
            return metric(QStyle::PM_ExclusiveIndicatorWidth) +
                   metric(QStyle::PM_RadioButtonLabelSpacing) + text_width;
        default:
            return 2 * (metric(QStyle::PM_ButtonMargin) + metric(QStyle::PM_DefaultFrameWidth)) +
                   text_width;
    }
}

// Only check boxes, option buttons and buttons are fitted. The font is reset to the default first,
// so a shorter caption set later gets its full size back. It then shrinks by 0.25 pt until the
// caption fits the design width or another step would go below 6.5 pt. A 9 pt font can drop at
// most to 6.5 pt.
void FitCaption(const ControlRecord& control) {
    if (control.kind != ControlKind::CheckBox && control.kind != ControlKind::OptionButton &&
        control.kind != ControlKind::Button) {
        return;
    }
    QWidget* widget = control.widget;
    widget->setFont(QFont());
    QFont font = widget->font();
    constexpr double kSmallestPoints = 6.5;
    while (CaptionWidth(control) > control.design.width() &&
           font.pointSizeF() - 0.25 >= kSmallestPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        widget->setFont(font);
    }
}

QTextEdit* RichTextOf(const ControlRecord& control) {
    // Null unless the widget is a QTextEdit; the same holds for the two casts below with their own
    // types.
    return qobject_cast<QTextEdit*>(control.widget.data());
}

QPlainTextEdit* PlainTextOf(const ControlRecord& control) {
    return qobject_cast<QPlainTextEdit*>(control.widget.data());
}

QComboBox* ComboOf(const ControlRecord& control) {
    return qobject_cast<QComboBox*>(control.widget.data());
}

// The slot that turns a control's signal into its gadget event.
auto ReportChange(const ControlOptions& options, int type = kGadgetChanged) {
    // Window, id and type are copied into the lambda, so the slot does not depend on the options
    // outliving the call.
    return [window = options.window, id = options.id, type] {
        Push({EventKind::Gadget, window, id, type, 0});
    };
}

QWidget* MakeButton(const ControlOptions& options, QWidget* parent) {
    auto* button = new QPushButton(FromUtf8(options.text), parent);
    // Without auto-default a focused button does not become the dialog's default button for
    // Return.
    button->setAutoDefault(false);
    SetAccessibleText(button, button->text());
    // clicked also fires for click(), so SimulateClick reports like a user's click.
    QObject::connect(button, &QPushButton::clicked, ReportChange(options));
    return button;
}

QWidget* MakeOption(const ControlOptions& options, WindowRecord& window, QWidget* parent) {
    auto* option = new QRadioButton(FromUtf8(options.text), parent);
    SetAccessibleText(option, option->text());
    // A new exclusive group starts at group_start or at the window's first option; later options
    // join the window's current group, so groups follow creation order.
    if (options.group_start || window.option_group == nullptr) {
        window.option_group = new QButtonGroup(window.widget);
        window.option_group->setExclusive(true);
    }
    window.option_group->addButton(option);
    QObject::connect(option, &QRadioButton::clicked, ReportChange(options));
    return option;
}

QWidget* MakeLineEdit(const ControlOptions& options, QWidget* parent) {
    auto* edit = new QLineEdit(FromUtf8(options.text), parent);
    if (options.kind == ControlKind::PasswordField) {
        edit->setEchoMode(QLineEdit::Password);
    }
    // textEdited fires only for the user's edits, not for setText, so SetControlText raises no
    // change.
    QObject::connect(edit, &QLineEdit::textEdited, ReportChange(options));
    return edit;
}

// Only plain text is accepted, with no wrapping and scroll bars shown when needed.
QWidget* MakeRichText(const ControlOptions& options, QWidget* parent) {
    auto* edit = new QTextEdit(parent);
    edit->setAcceptRichText(false);
    edit->setLineWrapMode(QTextEdit::NoWrap);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit->setPlainText(MultiLineText(options.text));
    KeepSelectionVisible(edit);
    // textChanged, unlike a line edit's textEdited, also fires when the program sets the text.
    QObject::connect(edit, &QTextEdit::textChanged, ReportChange(options));
    return edit;
}

QWidget* MakePlainText(const ControlOptions& options, QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setPlainText(MultiLineText(options.text));
    // A text view is read-only, wraps at the widget width and reports no changes; a multi-line
    // edit reports every change.
    if (options.kind == ControlKind::TextView) {
        edit->setReadOnly(true);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    } else {
        QObject::connect(edit, &QPlainTextEdit::textChanged, ReportChange(options));
    }
    return edit;
}

QWidget* MakeCombo(const ControlOptions& options, QWidget* parent) {
    auto* combo = new ComboWidget(options.window, options.id, parent);
    const int window = options.window;
    const int id = options.id;
    if (options.kind == ControlKind::EditableComboBox) {
        // NoInsert keeps Return from adding the typed text as an entry, and removing the completer
        // stops entries from being filled in while typing.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        combo->setEditText(FromUtf8(options.text));
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited,
                         ReportChange(options, kGadgetTextEdited));
        QObject::connect(combo, &QComboBox::activated, ReportChange(options));
    } else {
        // A user's choice raises both signals; it is reported once.
        QObject::connect(combo, &QComboBox::currentIndexChanged, [combo, window, id] {
            if (State().quiet == 0) {
                combo->change_reported = true;
            }
            Push({EventKind::Gadget, window, id, kGadgetChanged, 0});
        });
        QObject::connect(combo, &QComboBox::activated, [combo, window, id] {
            if (!combo->change_reported) {
                Push({EventKind::Gadget, window, id, kGadgetChanged, 0});
            }
            combo->change_reported = false;
        });
    }
    // The given height includes the opened list, as a drop-down's height does.
    const int field = combo->sizeHint().height();
    const int item = QFontMetrics(combo->font()).height() + 2;
    if (options.rect.height > field + item) {
        combo->setMaxVisibleItems(std::max(1, (options.rect.height - field) / item));
    }
    return combo;
}

QWidget* MakeTabs(const ControlOptions& options, QWidget* parent) {
    auto* tabs = new TabsWidget(parent);
    // Each line of the text becomes one page title; an empty text makes a control with no pages.
    if (!options.text.empty()) {
        for (const QString& title : FromUtf8(options.text).split(u'\n')) {
            tabs->addTab(new QWidget(), title);
        }
    }
    QObject::connect(tabs, &QTabWidget::currentChanged, ReportChange(options));
    return tabs;
}

QWidget* MakeDatePicker(const ControlOptions& options, QWidget* parent) {
    auto* date = new QDateEdit(parent);
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The picker starts out covering the whole range from value 0 to kLastDateValue.
    date->setDateRange(DateOfValue(0), DateOfValue(kLastDateValue));
    QObject::connect(date, &QDateEdit::dateChanged, ReportChange(options));
    return date;
}

// The record is passed so the list and chart builders can key their state by the control's id. A
// null return, as for a splitter built only by CreateSplitter, makes CreateControl fail.
QWidget* MakeWidget(const ControlOptions& options, WindowRecord& window, ControlRecord& control,
                    QWidget* parent) {
    const QString text = FromUtf8(options.text);
    switch (options.kind) {
        case ControlKind::Frame: {
            auto* frame = new QGroupBox(text, parent);
            SetAccessibleText(frame, text);
            return frame;
        }
        case ControlKind::Label: {
            auto* label = new QLabel(text, parent);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setAccessibleName(text);
            return label;
        }
        case ControlKind::Button:
        case ControlKind::ImageButton:
            return MakeButton(options, parent);
        case ControlKind::CheckBox: {
            auto* check = new QCheckBox(text, parent);
            SetAccessibleText(check, text);
            QObject::connect(check, &QCheckBox::clicked, ReportChange(options));
            return check;
        }
        case ControlKind::OptionButton:
            return MakeOption(options, window, parent);
        case ControlKind::TextField:
        case ControlKind::PasswordField:
            return MakeLineEdit(options, parent);
        case ControlKind::MultiLineEdit:
        case ControlKind::TextView:
            return MakePlainText(options, parent);
        case ControlKind::RichTextField:
            return MakeRichText(options, parent);
        case ControlKind::ComboBox:
        case ControlKind::EditableComboBox:
            return MakeCombo(options, parent);
        case ControlKind::ReportList:
            return MakeReportList(control, parent);
        case ControlKind::Chart:
            return MakeChart(control, parent);
        case ControlKind::Tabs:
            return MakeTabs(options, parent);
        case ControlKind::DatePicker:
            return MakeDatePicker(options, parent);
        case ControlKind::Image: {
            auto* image = new QLabel(parent);
            image->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            image->setAlignment(Qt::AlignCenter);
            return image;
        }
        case ControlKind::Splitter:
            return nullptr;
    }
    return nullptr;
}

// The id and widget are read before the record is moved into the control map; the widget-to-id map
// and the window's list of controls are filled as well.
void Register(ControlRecord control) {
    Toolkit& g = State();
    const int id = control.id;
    g.control_of[control.widget.data()] = id;
    g.windows[control.window].controls.push_back(id);
    g.controls[id] = std::move(control);
}

}  // namespace

}  // namespace detail

using namespace detail;

// Fails, creating nothing, for an unknown window, a duplicate id, a parent that is not a Tabs
// control of the same window, or a kind with no widget. A control on a tab page is parented to
// that page, which is created if missing, and its design area is the page size. The Quiet object
// is held for the whole creation.
bool CreateControl(const ControlOptions& options) {
    WindowRecord* window = FindWindow(options.window);
    if (window == nullptr || FindControl(options.id) != nullptr) {
        return false;
    }
    Quiet quiet;
    ControlRecord control;
    control.id = options.id;
    control.window = options.window;
    control.kind = options.kind;
    control.parent_tabs = options.parent_tabs;
    // A negative page counts as the first page.
    control.page = std::max(0, options.page);
    control.design = QRect(options.rect.x, options.rect.y, options.rect.width, options.rect.height);
    control.anchors = options.anchors;

    QWidget* parent = window->content;
    control.area_design = window->design_area;
    if (options.parent_tabs >= 0) {
        const ControlRecord* tabs = FindControl(options.parent_tabs);
        if (tabs == nullptr || tabs->kind != ControlKind::Tabs || tabs->window != options.window) {
            return false;
        }
        auto* tab_widget = static_cast<TabsWidget*>(tabs->widget.data());
        EnsurePages(tab_widget, control.page + 1);
        parent = tab_widget->widget(control.page);
        control.area_design = tab_widget->PageSizeFor(tabs->design.size());
    }

    QWidget* widget = MakeWidget(options, *window, control, parent);
    if (widget == nullptr) {
        return false;
    }
    control.widget = widget;
    if (options.kind == ControlKind::ComboBox || options.kind == ControlKind::EditableComboBox) {
        // A combo's given height also covers its opened list (see MakeCombo), so the stored design
        // keeps only the field's own height.
        control.design.setHeight(widget->sizeHint().height());
    }
    if (options.image >= 0) {
        ShowImage(control, options.image);
    }
    Register(std::move(control));
    // The local record was moved by Register; fitting and layout work on the stored copy.
    ControlRecord& placed = State().controls[options.id];
    FitCaption(placed);
    LayoutControl(placed);
    widget->show();
    return true;
}

// Stacks two existing controls of one window top to bottom in a new splitter, in the first
// control's parent. Fails when either part is unknown, in another window, already in a splitter,
// or both parts are the same control. The splitter takes the first part's tab page and design
// area.
bool CreateSplitter(int id, int window, const Rect& rect, int first, int second, int handle,
                    int anchors) {
    WindowRecord* record = FindWindow(window);
    ControlRecord* top = FindControl(first);
    ControlRecord* bottom = FindControl(second);
    if (record == nullptr || top == nullptr || bottom == nullptr || FindControl(id) != nullptr ||
        top->window != window || bottom->window != window || top->in_splitter ||
        bottom->in_splitter || first == second) {
        return false;
    }
    Quiet quiet;
    auto* splitter = new QSplitter(Qt::Vertical, top->widget->parentWidget());
    splitter->setHandleWidth(std::max(1, handle));
    splitter->setChildrenCollapsible(false);
    for (ControlRecord* part : {top, bottom}) {
        // A splitter that is made small must not be held open by its parts' size hints.
        part->widget->setMinimumSize(1, 1);
        // addWidget reparents each part into the splitter.
        splitter->addWidget(part->widget);
        part->in_splitter = true;
    }

    ControlRecord control;
    control.id = id;
    control.window = window;
    control.kind = ControlKind::Splitter;
    control.widget = splitter;
    control.parent_tabs = top->parent_tabs;
    control.page = top->page;
    control.area_design = top->area_design;
    control.design = QRect(rect.x, rect.y, rect.width, rect.height);
    control.anchors = anchors;
    Register(std::move(control));
    ControlRecord& placed = State().controls[id];
    placed.widget->setGeometry(placed.design);
    // The height left after the handle is split in half, with the odd pixel going to the lower
    // part: a height of 100 with handle 5 leaves 95, split into 47 and 48.
    const int room = std::max(0, rect.height - splitter->handleWidth());
    splitter->setSizes({room / 2, room - room / 2});
    LayoutControl(placed);
    splitter->show();
    return true;
}

bool ControlExists(int id) {
    return FindControl(id) != nullptr;
}

// The widget's current geometry in its parent, which may differ from the design rectangle after
// layout; unknown ids give an empty Rect.
Rect ControlGeometry(int id) {
    const ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return Rect{};
    }
    const QRect rect = control->widget->geometry();
    return Rect{rect.x(), rect.y(), rect.width(), rect.height()};
}

// Sets what each kind shows as its text. Button kinds also update the accessible name and refit
// the caption. The Tabs control renames its current page only, and kinds without a text ignore the
// call.
void SetControlText(int id, const std::string& text) {
    ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return;
    }
    Quiet quiet;
    QWidget* widget = control->widget;
    const QString shown = FromUtf8(text);
    switch (control->kind) {
        case ControlKind::Frame:
            static_cast<QGroupBox*>(widget)->setTitle(shown);
            SetAccessibleText(widget, shown);
            break;
        case ControlKind::Label:
            static_cast<QLabel*>(widget)->setText(shown);
            widget->setAccessibleName(shown);
            break;
        case ControlKind::Button:
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
            ButtonOf(*control)->setText(shown);
            SetAccessibleText(widget, shown);
            FitCaption(*control);
            break;
        case ControlKind::TextField:
        case ControlKind::PasswordField:
            static_cast<QLineEdit*>(widget)->setText(shown);
            break;
        case ControlKind::MultiLineEdit:
        case ControlKind::TextView:
            PlainTextOf(*control)->setPlainText(MultiLineText(text));
            break;
        case ControlKind::RichTextField:
            RichTextOf(*control)->setPlainText(MultiLineText(text));
            break;
        case ControlKind::ComboBox: {
            auto* combo = ComboOf(*control);
            // findText gives -1 when no entry matches exactly, which leaves the combo with no
            // selection.
            combo->setCurrentIndex(combo->findText(shown, Qt::MatchExactly));
            break;
        }
        case ControlKind::EditableComboBox:
            ComboOf(*control)->setEditText(shown);
            break;
        case ControlKind::Tabs: {
            auto* tabs = static_cast<QTabWidget*>(widget);
            if (tabs->currentIndex() >= 0) {
                tabs->setTabText(tabs->currentIndex(), shown);
            }
            break;
        }
        case ControlKind::ImageButton:
        case ControlKind::ReportList:
        case ControlKind::Splitter:
        case ControlKind::DatePicker:
        case ControlKind::Image:
        case ControlKind::Chart:
            break;
    }
}

// Returns what each kind shows. A report list gives its selected text and tabs give the current
// page's title. A date picker gives its displayed text in the dd.MM.yyyy format. Unknown ids and
// kinds without text give an empty string.
std::string ControlText(int id) {
    const ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return {};
    }
    QWidget* widget = control->widget;
    switch (control->kind) {
        case ControlKind::Frame:
            return ToUtf8(static_cast<QGroupBox*>(widget)->title());
        case ControlKind::Label:
            return ToUtf8(static_cast<QLabel*>(widget)->text());
        case ControlKind::Button:
        case ControlKind::ImageButton:
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
            return ToUtf8(ButtonOf(*control)->text());
        case ControlKind::TextField:
        case ControlKind::PasswordField:
            return ToUtf8(static_cast<QLineEdit*>(widget)->text());
        case ControlKind::MultiLineEdit:
        case ControlKind::TextView:
            return ToUtf8(PlainTextOf(*control)->toPlainText());
        case ControlKind::RichTextField:
            return ToUtf8(RichTextOf(*control)->toPlainText());
        case ControlKind::ComboBox:
        case ControlKind::EditableComboBox:
            return ToUtf8(ComboOf(*control)->currentText());
        case ControlKind::ReportList:
            return ListSelectedText(*control);
        case ControlKind::Tabs: {
            auto* tabs = static_cast<QTabWidget*>(widget);
            return ToUtf8(tabs->tabText(tabs->currentIndex()));
        }
        case ControlKind::DatePicker:
            return ToUtf8(static_cast<QDateEdit*>(widget)->text());
        case ControlKind::Splitter:
        case ControlKind::Image:
        case ControlKind::Chart:
            return {};
    }
    return {};
}

// The state means checked for check boxes and options, the selected index for combos and lists,
// the current page for tabs and the date value for date pickers; other kinds ignore it.
void SetControlState(int id, int state) {
    ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return;
    }
    Quiet quiet;
    switch (control->kind) {
        case ControlKind::CheckBox:
            ButtonOf(*control)->setChecked(state != 0);
            break;
        case ControlKind::OptionButton: {
            QAbstractButton* option = ButtonOf(*control);
            QButtonGroup* group = option->group();
            // An exclusive group refuses to clear its checked button.
            if (group != nullptr && state == 0) {
                group->setExclusive(false);
                option->setChecked(false);
                group->setExclusive(true);
            } else {
                option->setChecked(state != 0);
            }
            break;
        }
        case ControlKind::ComboBox:
        case ControlKind::EditableComboBox: {
            QComboBox* combo = ComboOf(*control);
            // An index outside 0..count-1 clears the selection instead of being ignored.
            combo->setCurrentIndex(state >= 0 && state < combo->count() ? state : -1);
            break;
        }
        case ControlKind::ReportList:
            SelectListRow(*control, state);
            break;
        case ControlKind::Tabs:
            static_cast<QTabWidget*>(control->widget.data())->setCurrentIndex(state);
            break;
        case ControlKind::DatePicker:
            SetDateValue(id, state);
            break;
        default:
            break;
    }
}

// Mirrors SetControlState. Unknown ids and kinds without a state give 0, and a combo with no
// selection gives -1.
int ControlState(int id) {
    const ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return 0;
    }
    switch (control->kind) {
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
            return ButtonOf(*control)->isChecked() ? 1 : 0;
        case ControlKind::ComboBox:
        case ControlKind::EditableComboBox:
            return ComboOf(*control)->currentIndex();
        case ControlKind::ReportList:
            return ListSelectedRow(*control);
        case ControlKind::Tabs:
            return static_cast<QTabWidget*>(control->widget.data())->currentIndex();
        case ControlKind::DatePicker:
            return DateValue(id);
        default:
            return 0;
    }
}

void SetControlEnabled(int id, bool enabled) {
    if (ControlRecord* control = FindControl(id)) {
        Quiet quiet;
        control->widget->setEnabled(enabled);
    }
}

bool IsControlEnabled(int id) {
    const ControlRecord* control = FindControl(id);
    // isEnabledTo checks the chain of parents below the top-level window, so disabling the window
    // itself does not count.
    return control != nullptr && control->widget->isEnabledTo(control->widget->window());
}

bool IsControlVisible(int id) {
    const ControlRecord* control = FindControl(id);
    // True when the control would show once its window is shown, even while the window is hidden.
    return control != nullptr && control->widget->isVisibleTo(control->widget->window());
}

// The tip is set for every kind. Only image buttons also take it as their accessible description,
// and as their accessible name unless they are named.
void SetToolTip(int id, const std::string& text) {
    ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return;
    }
    const QString tip = FromUtf8(text);
    control->widget->setToolTip(tip);
    if (control->kind == ControlKind::ImageButton) {
        // A picture says nothing to a screen reader: the tip names the button
        // unless it has a name of its own.
        if (!control->named) {
            control->widget->setAccessibleName(tip);
        }
        control->widget->setAccessibleDescription(tip);
    }
}

std::string ToolTip(int id) {
    const ControlRecord* control = FindControl(id);
    return control == nullptr ? std::string() : ToUtf8(control->widget->toolTip());
}

void SetControlImage(int id, int image) {
    if (ControlRecord* control = FindControl(id)) {
        ShowImage(*control, image);
    }
}

bool CaptionFits(int id) {
    const ControlRecord* control = FindControl(id);
    // Measures against the current width, whereas FitCaption measures against the design width.
    return control != nullptr && CaptionWidth(*control) <= control->widget->width();
}

void SetControlFont(int id, int font) {
    ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return;
    }
    const auto& fonts = State().fonts;
    const auto found = fonts.find(font);
    // An unknown font id resets the control to the default font.
    control->widget->setFont(found == fonts.end() ? QFont() : found->second);
}

void SetFocus(int id) {
    if (ControlRecord* control = FindControl(id)) {
        Quiet quiet;
        control->widget->setFocus(Qt::OtherFocusReason);
    }
}

int FocusedControl(int window) {
    const WindowRecord* record = FindWindow(window);
    if (record == nullptr) {
        return -1;
    }
    // -1 for an unknown window; otherwise ControlOfWidget maps the window's focus widget, which
    // may be null, to a control id.
    return ControlOfWidget(record->widget->focusWidget(), window);
}

// Missing pages up to the given one are created, so a title can be set before any control is
// placed there.
void SetTabTitle(int tabs_id, int page, const std::string& title) {
    ControlRecord* control = FindControl(tabs_id);
    if (control == nullptr || control->kind != ControlKind::Tabs || page < 0) {
        return;
    }
    Quiet quiet;
    auto* tabs = static_cast<QTabWidget*>(control->widget.data());
    EnsurePages(tabs, page + 1);
    tabs->setTabText(page, FromUtf8(title));
}

std::string TabTitle(int tabs_id, int page) {
    const ControlRecord* control = FindControl(tabs_id);
    if (control == nullptr || control->kind != ControlKind::Tabs) {
        return {};
    }
    // An index with no page gives an empty title.
    return ToUtf8(static_cast<QTabWidget*>(control->widget.data())->tabText(page));
}

// ---------------------------------------------------------------- items

void ClearItems(int id) {
    ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return;
    }
    // Report lists are cleared by ClearList and combos are emptied; other kinds ignore the call.
    if (control->kind == ControlKind::ReportList) {
        ClearList(id);
    } else if (QComboBox* combo = ComboOf(*control)) {
        Quiet quiet;
        combo->clear();
    }
}

void AddItem(int id, const std::string& text) {
    ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return;
    }
    if (control->kind == ControlKind::ReportList) {
        // A report list gets a row whose only cell is the text.
        AppendListRow(id, {text});
        return;
    }
    QComboBox* combo = ComboOf(*control);
    if (combo == nullptr) {
        return;
    }
    Quiet quiet;
    // Adding an entry selects nothing and leaves the edit text alone.
    const int current = combo->currentIndex();
    const QString edit_text = combo->currentText();
    combo->addItem(FromUtf8(text));
    // Adding to an empty combo makes the new entry current; the no-selection state and the typed
    // edit text are restored.
    if (current < 0 && combo->currentIndex() >= 0) {
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) {
            combo->setEditText(edit_text);
        }
    }
}

int ItemCount(int id) {
    const ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return 0;
    }
    // Report lists count rows, combos count entries and every other kind gives 0.
    if (control->kind == ControlKind::ReportList) {
        return ListRowCount(id);
    }
    const QComboBox* combo = ComboOf(*control);
    return combo == nullptr ? 0 : combo->count();
}

std::string ItemText(int id, int index) {
    const ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return {};
    }
    if (control->kind == ControlKind::ReportList) {
        // For a report list the text is the row's first cell.
        return ListCell(id, index, 0);
    }
    const QComboBox* combo = ComboOf(*control);
    return combo == nullptr ? std::string() : ToUtf8(combo->itemText(index));
}

void SetItemText(int id, int index, const std::string& text) {
    ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return;
    }
    if (control->kind == ControlKind::ReportList) {
        SetListCell(id, index, 0, text);
        return;
    }
    QComboBox* combo = ComboOf(*control);
    // An index outside the entries changes nothing.
    if (combo == nullptr || index < 0 || index >= combo->count()) {
        return;
    }
    Quiet quiet;
    // Qt copies a changed current entry into the edit field and moves the
    // cursor; the user typing there must keep both.
    QLineEdit* edit = combo->lineEdit();
    const QString edit_text = edit != nullptr ? edit->text() : QString();
    const int cursor = edit != nullptr ? edit->cursorPosition() : 0;
    combo->setItemText(index, FromUtf8(text));
    if (edit != nullptr && (edit->text() != edit_text || edit->cursorPosition() != cursor)) {
        edit->setText(edit_text);
        edit->setCursorPosition(cursor);
    }
}

// ---------------------------------------------------------------- completions

namespace {

// The popup opens as wide as the field; a name longer than that would end
// in "..." and two names that start alike could not be told apart.
void FitCompletionPopup(QCompleter* completer, const QStringList& texts) {
    // The minimum width covers the widest name plus both frames, the scroll bar and 16 pixels to
    // spare. A widest name of 300 with a frame of 1 and a scroll bar of 15 gives 333.
    QAbstractItemView* popup = completer->popup();
    const QFontMetrics metrics(popup->font());
    int widest = 0;
    for (const QString& text : texts) {
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    popup->setMinimumWidth(widest + 2 * popup->frameWidth() +
                           popup->verticalScrollBar()->sizeHint().width() + 16);
}

}  // namespace

// Only plain text fields take completions. A second call replaces the list in the existing
// completer's string model rather than making a new completer.
void SetControlCompletions(int id, const std::vector<std::string>& completions) {
    const ControlRecord* control = FindControl(id);
    if (control == nullptr || control->kind != ControlKind::TextField) {
        return;
    }
    auto* edit = static_cast<QLineEdit*>(control->widget.data());
    QStringList texts;
    for (const std::string& text : completions) {
        texts.append(FromUtf8(text));
    }
    if (QCompleter* completer = edit->completer()) {
        static_cast<QStringListModel*>(completer->model())->setStringList(texts);
        FitCompletionPopup(completer, texts);
        return;
    }
    // A part from anywhere in a name finds it, in any letter case; what is
    // typed stays the field's text until a completion is chosen.
    auto* completer = new QCompleter(texts, edit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    FitCompletionPopup(completer, texts);
    edit->setCompleter(completer);
}

// Empty for other kinds or a field that never had completions set.
std::vector<std::string> ControlCompletions(int id) {
    const ControlRecord* control = FindControl(id);
    if (control == nullptr || control->kind != ControlKind::TextField) {
        return {};
    }
    const QCompleter* completer = static_cast<QLineEdit*>(control->widget.data())->completer();
    if (completer == nullptr) {
        return {};
    }
    std::vector<std::string> texts;
    for (const QString& text : static_cast<QStringListModel*>(completer->model())->stringList()) {
        texts.push_back(ToUtf8(text));
    }
    return texts;
}

// ---------------------------------------------------------------- selections

std::string SelectedText(int id) {
    // Rich text, plain text and line edits are tried in that order; other kinds give an empty
    // string.
    const ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return {};
    }
    if (QTextEdit* rich = RichTextOf(*control)) {
        return ToUtf8(PlainSelection(rich->textCursor().selectedText()));
    }
    if (QPlainTextEdit* plain = PlainTextOf(*control)) {
        return ToUtf8(PlainSelection(plain->textCursor().selectedText()));
    }
    if (auto* line = qobject_cast<QLineEdit*>(control->widget.data())) {
        return ToUtf8(line->selectedText());
    }
    return {};
}

// A negative start puts the cursor at the end with nothing selected in documents, and removes the
// selection in line edits. A negative end selects to the end, and both ends are clamped to the
// text.
void SetSelection(int id, int start, int end) {
    ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return;
    }
    Quiet quiet;
    QTextDocument* document = nullptr;
    if (QTextEdit* rich = RichTextOf(*control)) {
        document = rich->document();
    } else if (QPlainTextEdit* plain = PlainTextOf(*control)) {
        document = plain->document();
    }
    if (document != nullptr) {
        // characterCount counts the closing paragraph separator, so last is the position after the
        // final character. For "abc" the count is 4 and last is 3, so SetSelection(1, -1) selects
        // "bc".
        const int last = std::max(0, document->characterCount() - 1);
        QTextCursor cursor(document);
        if (start < 0) {
            cursor.setPosition(last);
        } else {
            cursor.setPosition(std::min(start, last));
            cursor.setPosition(end < 0 ? last : std::clamp(end, 0, last), QTextCursor::KeepAnchor);
        }
        if (QTextEdit* rich = RichTextOf(*control)) {
            rich->setTextCursor(cursor);
        } else {
            PlainTextOf(*control)->setTextCursor(cursor);
        }
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(control->widget.data())) {
        const int last = static_cast<int>(line->text().size());
        if (start < 0) {
            line->deselect();
            return;
        }
        const int from = std::min(start, last);
        const int to = end < 0 ? last : std::clamp(end, 0, last);
        line->setSelection(from, to - from);
    }
}

// ---------------------------------------------------------------- dates

void SetDateValue(int id, std::int32_t value) {
    ControlRecord* control = FindControl(id);
    if (control == nullptr || control->kind != ControlKind::DatePicker) {
        return;
    }
    Quiet quiet;
    // The time of day is kept apart from the picked date, as a value from 0 to 86399. Example: a
    // value of -1 gives ((-1 % 86400) + 86400) % 86400 = 86399.
    control->time_of_day = static_cast<std::int32_t>(((value % 86400) + 86400) % 86400);
    static_cast<QDateEdit*>(control->widget.data())->setDate(DateOfValue(value));
}

std::int32_t DateValue(int id) {
    const ControlRecord* control = FindControl(id);
    if (control == nullptr || control->kind != ControlKind::DatePicker) {
        return 0;
    }
    // The picked date is joined again with the stored time of day, so a round trip through the
    // picker keeps the time.
    return ValueOfDate(static_cast<QDateEdit*>(control->widget.data())->date(),
                       control->time_of_day);
}

void SetDateRange(int id, std::int32_t first, std::int32_t last) {
    ControlRecord* control = FindControl(id);
    // A reversed range is ignored.
    if (control == nullptr || control->kind != ControlKind::DatePicker || last < first) {
        return;
    }
    Quiet quiet;
    static_cast<QDateEdit*>(control->widget.data())
        ->setDateRange(DateOfValue(first), DateOfValue(last));
}

// ---------------------------------------------------------------- driving

NativeSpot ControlSpot(int id) {
    // The control's centre in the coordinates of its top-level window, with that window's native
    // id. The spot is empty for an unknown control or one that is hidden or in a window not
    // exposed.
    const ControlRecord* control = FindControl(id);
    if (control == nullptr || control->widget == nullptr || !control->widget->isVisible()) {
        return {};
    }
    QWidget* widget = control->widget;
    QWidget* top = widget->window();
    if (top->windowHandle() == nullptr || !top->windowHandle()->isExposed()) {
        return {};
    }
    const QPoint at = widget->mapTo(top, widget->rect().center());
    return {static_cast<std::uint64_t>(top->winId()), at.x(), at.y()};
}

void SimulateClick(int id) {
    ControlRecord* control = FindControl(id);
    if (control == nullptr) {
        return;
    }
    // Buttons are clicked through click(), which emits clicked and so raises the same event as the
    // user's click.
    if (QAbstractButton* button = ButtonOf(*control)) {
        button->click();
        return;
    }
    QWidget* widget = control->widget;
    const QPointF local = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(local);
    // Other controls get a left-button press and release at their centre, sent directly and
    // handled before the call returns.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

namespace {

// A real key goes to the widget that takes the focus for the control.
QWidget* KeyTarget(QWidget* widget) {
    // Follows focus proxies to the end of the chain, as a compound control may pass its focus on
    // more than once.
    while (widget->focusProxy() != nullptr) {
        widget = widget->focusProxy();
    }
    return widget;
}

QString KeyText(int key) {
    // Letters give their lower-case text, as typed without Shift. Digits and space give
    // themselves, Return, Tab and Escape give their control characters, and any other key carries
    // no text.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == ' ') {
        return QString(QChar(key)).toLower();
    }
    if (key == kKeyReturn) {
        return QStringLiteral("\r");
    }
    if (key == kKeyTab) {
        return QStringLiteral("\t");
    }
    if (key == kKeyEscape) {
        return QString(QChar(27));
    }
    return {};
}

}  // namespace

void SimulateKeyRelease(int id, int key) {
    ControlRecord* control = FindControl(id);
    const int qt_key = QtKeyOf(key);
    // A key with no Qt code (QtKeyOf gives 0) sends nothing.
    if (control == nullptr || qt_key == 0) {
        return;
    }
    // The record of seen input is reset before the release is sent.
    State().input_seen = InputSeen{};
    QKeyEvent release(QEvent::KeyRelease, qt_key, Qt::NoModifier, KeyText(key));
    QCoreApplication::sendEvent(KeyTarget(control->widget), &release);
}

void SimulateKeyPress(int id, int key, bool alt) {
    ControlRecord* control = FindControl(id);
    const int qt_key = QtKeyOf(key);
    if (control == nullptr || qt_key == 0) {
        return;
    }
    // A key pressed with Alt carries no text, so it acts as a shortcut rather than typing.
    QKeyEvent press(QEvent::KeyPress, qt_key, alt ? Qt::AltModifier : Qt::NoModifier,
                    alt ? QString() : KeyText(key));
    QCoreApplication::sendEvent(KeyTarget(control->widget), &press);
}

// Sends a whole stroke: press and release, wrapped in Alt press and release when Alt is held. The
// final Alt release carries the other modifiers without Alt, and each event resets the record of
// seen input before it is sent.
void SimulateKeyStroke(int window, int key, int modifiers) {
    WindowRecord* record = FindWindow(window);
    const int qt_key = QtKeyOf(key);
    if (record == nullptr || qt_key == 0) {
        return;
    }
    Qt::KeyboardModifiers held;
    held.setFlag(Qt::ShiftModifier, (modifiers & kModifierShift) != 0);
    held.setFlag(Qt::ControlModifier, (modifiers & kModifierCtrl) != 0);
    held.setFlag(Qt::AltModifier, (modifiers & kModifierAlt) != 0);
    // Shift+Tab is sent as Key_Backtab, the code Qt itself uses for that stroke.
    const bool back = qt_key == Qt::Key_Tab && held.testFlag(Qt::ShiftModifier);
    const int code = back ? Qt::Key_Backtab : qt_key;
    // Ctrl or Alt strokes carry no text, so they are not typed into a field.
    const QString text = held & (Qt::ControlModifier | Qt::AltModifier) ? QString() : KeyText(key);
    // Keys go to an open pop-up menu first, as the pop-up holds the keyboard,
    // else to the focus; each stroke finds its target anew, as the press may
    // have opened a menu or moved the focus.
    const auto send = [record](QEvent::Type type, int qt_code, Qt::KeyboardModifiers mods,
                               const QString& typed) {
        QWidget* target = QApplication::activePopupWidget();
        if (target == nullptr && record->widget != nullptr) {
            target = record->widget->focusWidget() != nullptr ? record->widget->focusWidget()
                                                              : record->widget.data();
        }
        if (target != nullptr) {
            State().input_seen = InputSeen{};
            QKeyEvent event(type, qt_code, mods, typed);
            QCoreApplication::sendEvent(target, &event);
        }
    };
    if (held.testFlag(Qt::AltModifier)) {
        send(QEvent::KeyPress, Qt::Key_Alt, held, {});
    }
    send(QEvent::KeyPress, code, held, text);
    send(QEvent::KeyRelease, code, held, text);
    if (held.testFlag(Qt::AltModifier)) {
        send(QEvent::KeyRelease, Qt::Key_Alt, held & ~Qt::AltModifier, {});
    }
}

}  // namespace quarnel::platform
