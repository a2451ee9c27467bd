// Report lists: a tree view without branches over rows of UTF-8 texts.
#include <QColor>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

#include "platform/toolkit_state.h"

namespace quarnel::platform {

namespace detail {

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    const auto row = static_cast<std::size_t>(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    if (!index.isValid() || row >= shown_) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        const std::vector<std::string>& cells = rows_[row];
        return column < cells.size() ? FromUtf8(cells[column]) : QString();
    }
    if (role == Qt::BackgroundRole && colors_[row] >= 0) {
        const std::int32_t rgb = colors_[row];
        return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    return {};
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        static_cast<std::size_t>(section) >= titles_.size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return FromUtf8(titles_[static_cast<std::size_t>(section)]);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

void ListModel::SetColumns(std::vector<std::string> titles) {
    Flush();
    beginResetModel();
    titles_ = std::move(titles);
    endResetModel();
}

void ListModel::SetRows(std::vector<std::vector<std::string>> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    colors_.assign(rows_.size(), -1);
    shown_ = rows_.size();
    endResetModel();
}

void ListModel::Append(std::vector<std::string> row) {
    rows_.push_back(std::move(row));
    colors_.push_back(-1);
}

bool ListModel::FlushDue() const {
    constexpr std::size_t kCheapRows = 2000;
    constexpr auto kLongest = std::chrono::milliseconds(200);
    const std::size_t pending = rows_.size() - shown_;
    return shown_ < kCheapRows || pending * 8 >= shown_ ||
           std::chrono::steady_clock::now() - flushed_at_ >= kLongest;
}

void ListModel::Flush() {
    if (!HasPending()) {
        return;
    }
    beginInsertRows(QModelIndex(), static_cast<int>(shown_), static_cast<int>(rows_.size()) - 1);
    shown_ = rows_.size();
    endInsertRows();
    flushed_at_ = std::chrono::steady_clock::now();
}

void ListModel::Remove(int row) {
    Flush();
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    colors_.erase(colors_.begin() + row);
    shown_ = rows_.size();
    endRemoveRows();
}

void ListModel::SetCell(int row, int column, std::string text) {
    Flush();
    if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return;
    }
    std::vector<std::string>& cells = rows_[static_cast<std::size_t>(row)];
    if (cells.size() <= static_cast<std::size_t>(column)) {
        cells.resize(static_cast<std::size_t>(column) + 1);
    }
    cells[static_cast<std::size_t>(column)] = std::move(text);
    emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

void ListModel::SetColor(int row, std::int32_t rgb) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return;
    }
    colors_[static_cast<std::size_t>(row)] = rgb < 0 ? -1 : (rgb & 0xFFFFFF);
    if (static_cast<std::size_t>(row) < shown_ && !titles_.empty()) {
        emit dataChanged(index(row, 0), index(row, static_cast<int>(titles_.size()) - 1),
                         {Qt::BackgroundRole});
    }
}

namespace {

// A report list that reports its context menu and Ctrl+C to the program
// instead of acting on its own (Qt's copy would take one cell only).
class ReportView final : public QTreeView {
public:
    ReportView(int window, int id, QWidget* parent) : QTreeView(parent), window_(window), id_(id) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        // A right click on a row selects it, as the press of a real one did.
        Toolkit& g = detail::State();
        if (event->reason() == QContextMenuEvent::Mouse) {
            const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
            if (index.isValid()) {
                selectionModel()->setCurrentIndex(
                    index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
            g.keyboard_menu_window = -1;
        } else {
            const QRect row = visualRect(currentIndex());
            g.keyboard_menu_window = window_;
            g.keyboard_menu_at = row.isValid() ? viewport()->mapToGlobal(row.bottomLeft())
                                               : mapToGlobal(rect().center());
        }
        event->accept();
        Push({EventKind::Gadget, window_, id_, kGadgetContextMenu, 0, SelectedRow()});
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            event->accept();
            Push({EventKind::Gadget, window_, id_, kGadgetCopy, 0, SelectedRow()});
            return;
        }
        QTreeView::keyPressEvent(event);
    }

private:
    int SelectedRow() const {
        const QModelIndexList rows = selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    int window_;
    int id_;
};

QTreeView* ViewOf(const ControlRecord& control) {
    return static_cast<QTreeView*>(control.widget.data());
}

ControlRecord* FindList(int id) {
    ControlRecord* control = FindControl(id);
    if (control == nullptr || control->kind != ControlKind::ReportList) {
        return nullptr;
    }
    control->model->Flush();
    return control;
}

void MarkPending(ListModel* model) {
    auto& pending = State().pending_lists;
    if (std::find(pending.begin(), pending.end(), model) == pending.end()) {
        pending.push_back(model);
    }
}

void ApplyColumnWidth(QTreeView* view, int column, int width) {
    if (width <= 0) {
        view->setColumnHidden(column, true);
        return;
    }
    view->setColumnHidden(column, false);
    view->header()->resizeSection(column, width);
}

}  // namespace

QWidget* MakeReportList(ControlRecord& control, QWidget* parent) {
    auto* view = new ReportView(control.window, control.id, parent);
    auto* model = new ListModel(view);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAlternatingRowColors(false);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAllColumnsShowFocus(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsMovable(false);
    view->header()->setMinimumSectionSize(0);
    view->header()->setResizeContentsPrecision(1000);
    QPalette palette = view->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    view->setPalette(palette);

    const int window = control.window;
    const int id = control.id;
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, [window, id] {
        Push({EventKind::Gadget, window, id, kGadgetSelectionChange, 0});
    });
    QObject::connect(view, &QTreeView::doubleClicked, [window, id] {
        Push({EventKind::Gadget, window, id, kGadgetDoubleClick, 0});
    });
    control.model = model;
    return view;
}

void FlushLists(bool only_due) {
    Toolkit& g = State();
    if (g.pending_lists.empty()) {
        return;
    }
    Quiet quiet;
    auto& pending = g.pending_lists;
    for (auto it = pending.begin(); it != pending.end();) {
        if (!only_due || (*it)->FlushDue()) {
            (*it)->Flush();
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
}

int ListSelectedRow(const ControlRecord& control) {
    control.model->Flush();
    const QModelIndexList rows = ViewOf(control)->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void SelectListRow(ControlRecord& control, int row) {
    Quiet quiet;
    control.model->Flush();
    QTreeView* view = ViewOf(control);
    if (row < 0 || row >= control.model->rowCount(QModelIndex())) {
        view->selectionModel()->clear();
        return;
    }
    const QModelIndex index = control.model->index(row, 0);
    view->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index);
}

std::string ListSelectedText(const ControlRecord& control) {
    const int row = ListSelectedRow(control);
    if (row < 0) {
        return {};
    }
    const std::vector<std::string>& cells = control.model->Row(static_cast<std::size_t>(row));
    return cells.empty() ? std::string() : cells.front();
}

}  // namespace detail

using namespace detail;

void SetListColumns(int id, const std::vector<ListColumn>& columns) {
    ControlRecord* control = FindList(id);
    if (control == nullptr) {
        return;
    }
    Quiet quiet;
    std::vector<std::string> titles;
    for (const ListColumn& column : columns) {
        titles.push_back(column.title);
    }
    control->model->SetColumns(std::move(titles));
    QTreeView* view = ViewOf(*control);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        ApplyColumnWidth(view, static_cast<int>(i), columns[i].width);
    }
}

int ListColumnCount(int id) {
    const ControlRecord* control = FindList(id);
    return control == nullptr ? 0 : static_cast<int>(control->model->Titles().size());
}

std::string ListColumnTitle(int id, int column) {
    const ControlRecord* control = FindList(id);
    if (control == nullptr || column < 0 ||
        static_cast<std::size_t>(column) >= control->model->Titles().size()) {
        return {};
    }
    return control->model->Titles()[static_cast<std::size_t>(column)];
}

int ListColumnWidth(int id, int column) {
    const ControlRecord* control = FindList(id);
    if (control == nullptr || column < 0 || column >= ListColumnCount(id)) {
        return 0;
    }
    const QHeaderView* header = ViewOf(*control)->header();
    return header->isSectionHidden(column) ? 0 : header->sectionSize(column);
}

void SetListColumnWidth(int id, int column, int width) {
    ControlRecord* control = FindList(id);
    if (control == nullptr || column < 0 || column >= ListColumnCount(id)) {
        return;
    }
    ApplyColumnWidth(ViewOf(*control), column, width);
}

void AutoSizeListColumns(int id) {
    ControlRecord* control = FindList(id);
    if (control == nullptr) {
        return;
    }
    QTreeView* view = ViewOf(*control);
    const int count = ListColumnCount(id);
    int used = 0;
    for (int column = 0; column < count; ++column) {
        view->setColumnHidden(column, false);
        view->resizeColumnToContents(column);
        used += view->header()->sectionSize(column);
    }
    // The last column takes the rest of the list's width, as list views do.
    const int room = view->viewport()->width();
    if (count > 0 && used < room) {
        const int last = count - 1;
        view->header()->resizeSection(last, view->header()->sectionSize(last) + room - used);
    }
}

void ClearList(int id) {
    SetListRows(id, {});
}

void SetListRows(int id, std::vector<std::vector<std::string>> rows) {
    ControlRecord* control = FindList(id);
    if (control == nullptr) {
        return;
    }
    Quiet quiet;
    QTreeView* view = ViewOf(*control);
    std::vector<int> widths;
    for (int column = 0; column < ListColumnCount(id); ++column) {
        widths.push_back(ListColumnWidth(id, column));
    }
    control->model->SetRows(std::move(rows));
    for (std::size_t column = 0; column < widths.size(); ++column) {
        ApplyColumnWidth(view, static_cast<int>(column), widths[column]);
    }
}

namespace {

// An action armed by SimulateDuringListFill.
struct ListFillTrigger {
    int list = -1;
    std::size_t rows = 0;
    std::function<void()> action;
};
ListFillTrigger g_fill_trigger;

}  // namespace

void AppendListRow(int id, std::vector<std::string> row) {
    ControlRecord* control = FindControl(id);
    if (control == nullptr || control->kind != ControlKind::ReportList) {
        return;
    }
    control->model->Append(std::move(row));
    MarkPending(control->model);
    if (g_fill_trigger.action && g_fill_trigger.list == id &&
        control->model->RowCount() >= g_fill_trigger.rows) {
        const std::function<void()> action = std::move(g_fill_trigger.action);
        g_fill_trigger = {};
        action();
    }
}

void SetListRedraw(int id, bool on) {
    if (ControlRecord* control = FindControl(id);
        control != nullptr && control->kind == ControlKind::ReportList) {
        ViewOf(*control)->setUpdatesEnabled(on);
    }
}

void SimulateDuringListFill(int list_id, int rows, std::function<void()> action) {
    g_fill_trigger = {list_id, static_cast<std::size_t>(std::max(rows, 0)), std::move(action)};
}

void RemoveListRow(int id, int row) {
    if (ControlRecord* control = FindList(id)) {
        Quiet quiet;
        control->model->Remove(row);
    }
}

int ListRowCount(int id) {
    const ControlRecord* control = FindList(id);
    return control == nullptr ? 0 : static_cast<int>(control->model->RowCount());
}

std::string ListCell(int id, int row, int column) {
    const ControlRecord* control = FindList(id);
    if (control == nullptr || row < 0 || column < 0 ||
        static_cast<std::size_t>(row) >= control->model->RowCount()) {
        return {};
    }
    const std::vector<std::string>& cells = control->model->Row(static_cast<std::size_t>(row));
    return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)]
                                                           : std::string();
}

void SetListCell(int id, int row, int column, const std::string& text) {
    if (ControlRecord* control = FindList(id)) {
        Quiet quiet;
        control->model->SetCell(row, column, text);
    }
}

void SetListRowColor(int id, int row, std::int32_t rgb) {
    if (ControlRecord* control = FindControl(id);
        control != nullptr && control->kind == ControlKind::ReportList) {
        control->model->SetColor(row, rgb);
    }
}

std::int32_t ListRowColor(int id, int row) {
    const ControlRecord* control = FindList(id);
    if (control == nullptr || row < 0 ||
        static_cast<std::size_t>(row) >= control->model->RowCount()) {
        return -1;
    }
    return control->model->Color(static_cast<std::size_t>(row));
}

void SimulateContextMenu(int list_id, int row) {
    ControlRecord* control = FindList(list_id);
    if (control == nullptr) {
        return;
    }
    QTreeView* view = ViewOf(*control);
    State().input_seen = InputSeen{};
    if (row < 0) {
        // The menu key goes to the focus, as the window system sends it.
        const QPoint at = view->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, view->mapToGlobal(at));
        QCoreApplication::sendEvent(view, &event);
        return;
    }
    if (row >= ListRowCount(list_id)) {
        return;
    }
    int column = 0;
    while (column + 1 < ListColumnCount(list_id) && view->isColumnHidden(column)) {
        ++column;
    }
    const QModelIndex index = control->model->index(row, column);
    view->scrollTo(index);
    const QPoint local = view->visualRect(index).center();
    QWidget* viewport = view->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, viewport->mapToGlobal(local));
    QCoreApplication::sendEvent(viewport, &event);
}

std::string DisplayedUtf8(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? std::string(text) : ToUtf8(FromUtf8(text));
}

void SimulateDoubleClick(int list_id, int row) {
    ControlRecord* control = FindList(list_id);
    if (control == nullptr || row < 0 || row >= ListRowCount(list_id)) {
        return;
    }
    QTreeView* view = ViewOf(*control);
    int column = 0;
    while (column < ListColumnCount(list_id) && view->isColumnHidden(column)) {
        ++column;
    }
    const QModelIndex index = control->model->index(row, column);
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    if (!rect.isEmpty() && view->indexAt(rect.center()).row() == row) {
        QWidget* viewport = view->viewport();
        const QPointF local = rect.center();
        const QPointF global = viewport->mapToGlobal(local);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent mouse(type, local, global, Qt::LeftButton,
                              down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &mouse);
        }
        return;
    }
    // No cell of the row can be hit (all columns hidden): take the same path a click would.
    view->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit view->doubleClicked(index);
}

}  // namespace quarnel::platform
