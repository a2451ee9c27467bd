// Report lists: a tree view without branches over rows of UTF-8 texts.
#include <QColor>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeView>
#include <QWindow>

#include <algorithm>

#include "platform/toolkit_state.h"

namespace quarnel::platform {

namespace detail {

int ListModel::rowCount(const QModelIndex& parent) const {
    // Only shown_ rows exist for the view. Rows added by Append stay invisible until Flush.
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

// The index row is a place in the view, and RowAt turns it into the row's index in insertion
// order. Cells past the row's end read as empty text.
QVariant ListModel::data(const QModelIndex& index, int role) const {
    const auto place = static_cast<std::size_t>(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    if (!index.isValid() || place >= shown_) {
        return {};
    }
    const std::size_t row = RowAt(place);
    if (role == Qt::DisplayRole) {
        const std::vector<std::string>& cells = rows_[row];
        return column < cells.size() ? FromUtf8(cells[column]) : QString();
    }
    if (role == Qt::BackgroundRole) {
        // A row's own color wins. Otherwise even places (0, 2, 4 …) get the stripe, so the stripes
        // keep alternating after a sort. A packed value such as 0x336699 splits into red 0x33,
        // green 0x66 and blue 0x99.
        const std::int32_t rgb = colors_[row] >= 0 ? colors_[row] : place % 2 == 0 ? stripe_ : -1;
        if (rgb >= 0) {
            return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        }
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
    // Ascending as the initial order makes a first click on a new title sort ascending.
    if (role == Qt::InitialSortOrderRole) {
        return static_cast<int>(Qt::AscendingOrder);
    }
    return {};
}

// Pending rows are flushed first so they take part in the reset. A sort survives only if the new
// titles equal those it was made under. Empty titles keep sort_titles_, so setting the same titles
// again brings the sort back.
void ListModel::SetColumns(std::vector<std::string> titles) {
    Flush();
    beginResetModel();
    titles_ = std::move(titles);
    if (!titles_.empty() && titles_ != sort_titles_) {
        sort_column_ = -1;
        sort_titles_.clear();
    }
    order_.clear();
    places_.clear();
    keys_.clear();
    if (SortColumn() >= 0) {
        MakeKeys(0);
        SetOrder(SortedOrder());
    }
    endResetModel();
}

// Replaces every row, clears all row colors to -1 and shows all rows at once. A kept sort column
// re-sorts the new rows from scratch.
void ListModel::SetRows(std::vector<std::vector<std::string>> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    colors_.assign(rows_.size(), -1);
    shown_ = rows_.size();
    order_.clear();
    places_.clear();
    keys_.clear();
    if (SortColumn() >= 0) {
        MakeKeys(0);
        SetOrder(SortedOrder());
    }
    endResetModel();
}

// No model signal is sent here. The row stays pending until Flush, which callers trigger through
// FlushLists or any FindList.
void ListModel::Append(std::vector<std::string> row) {
    rows_.push_back(std::move(row));
    colors_.push_back(-1);
}

// A flush is due when fewer than 2000 rows are shown, when the pending rows are at least an eighth
// of the shown ones, or when 200 ms have passed since the last flush. For example, with 16000
// shown, 2000 pending rows make it due, since 2000 * 8 >= 16000.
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
    // known marks where the sorted part ends: places below it are already in order.
    const std::size_t known = shown_;
    beginInsertRows(QModelIndex(), static_cast<int>(shown_), static_cast<int>(rows_.size()) - 1);
    // order_ is extended only while it holds a mapping. The new rows first take the places right
    // after the old ones, so places_ covers them before Reorder.
    for (std::size_t row = shown_; !order_.empty() && row < rows_.size(); ++row) {
        order_.push_back(row);
        places_.push_back(row);
    }
    shown_ = rows_.size();
    endInsertRows();
    if (SortColumn() >= 0) {
        // The new rows are sorted among themselves and merged in: a long
        // fill costs one pass over the list per batch, not a whole sort.
        MakeKeys(known);
        // For example, with order [2, 0, 1] and new rows 3 and 4, the list [2, 0, 1, 3, 4] has its
        // tail sorted by Before and is then merged with the head. Before reads keys_, so
        // MakeKeys(known) must run first.
        std::vector<std::size_t> order(shown_);
        for (std::size_t place = 0; place < shown_; ++place) {
            order[place] = RowAt(place);
        }
        const auto middle = order.begin() + static_cast<std::ptrdiff_t>(known);
        const auto before = [this](std::size_t a, std::size_t b) { return Before(a, b); };
        std::sort(middle, order.end(), before);
        std::inplace_merge(order.begin(), middle, order.end(), before);
        Reorder(std::move(order));
    }
    // flushed_at_ moves only when rows were actually flushed, which is what the 200 ms rule in
    // FlushDue measures from.
    flushed_at_ = std::chrono::steady_clock::now();
}

// row is in insertion order. Flushing first makes pending rows removable and keeps PlaceOf valid.
// The place is taken before the row is erased.
void ListModel::Remove(int row) {
    Flush();
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return;
    }
    const auto removed = static_cast<std::size_t>(row);
    const auto place = static_cast<int>(PlaceOf(removed));
    beginRemoveRows(QModelIndex(), place, place);
    rows_.erase(rows_.begin() + row);
    colors_.erase(colors_.begin() + row);
    if (removed < keys_.size()) {
        keys_.erase(keys_.begin() + row);
    }
    if (!order_.empty()) {
        std::vector<std::size_t> order = std::move(order_);
        order.erase(order.begin() + place);
        // Row numbers above the removed one drop by one. For example, order [2, 0, 1] with row 0
        // removed from place 1 becomes [2, 1] and then [1, 0].
        for (std::size_t& later : order) {
            later -= later > removed ? 1 : 0;
        }
        SetOrder(std::move(order));
    }
    shown_ = rows_.size();
    endRemoveRows();
}

void ListModel::SetCell(int row, int column, std::string text) {
    Flush();
    if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return;
    }
    std::vector<std::string>& cells = rows_[static_cast<std::size_t>(row)];
    // A column past the row's end grows the row with empty cells.
    if (cells.size() <= static_cast<std::size_t>(column)) {
        cells.resize(static_cast<std::size_t>(column) + 1);
    }
    cells[static_cast<std::size_t>(column)] = std::move(text);
    const auto place = static_cast<int>(PlaceOf(static_cast<std::size_t>(row)));
    emit dataChanged(index(place, column), index(place, column), {Qt::DisplayRole});
}

// Pending rows (row >= shown_) store the color but send no signal, since the view does not know
// them yet. Values are kept to 24 bits, and a negative one means no color.
void ListModel::SetColor(int row, std::int32_t rgb) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return;
    }
    colors_[static_cast<std::size_t>(row)] = rgb < 0 ? -1 : (rgb & 0xFFFFFF);
    if (static_cast<std::size_t>(row) < shown_ && !titles_.empty()) {
        const auto place = static_cast<int>(PlaceOf(static_cast<std::size_t>(row)));
        emit dataChanged(index(place, 0), index(place, static_cast<int>(titles_.size()) - 1),
                         {Qt::BackgroundRole});
    }
}

void ListModel::SetStripe(std::int32_t rgb) {
    stripe_ = rgb < 0 ? -1 : (rgb & 0xFFFFFF);
    if (shown_ > 0 && !titles_.empty()) {
        emit dataChanged(index(0, 0),
                         index(static_cast<int>(shown_) - 1, static_cast<int>(titles_.size()) - 1),
                         {Qt::BackgroundRole});
    }
}

// Uses the same rule as the background in data(), but by row. The caller checks that row is in
// range.
std::int32_t ListModel::Color(std::size_t row) const {
    if (colors_[row] >= 0) {
        return colors_[row];
    }
    return PlaceOf(row) % 2 == 0 ? stripe_ : -1;
}

int ListModel::SortColumn() const {
    // A stored column beyond the current titles reads as unsorted, for example after SetColumns
    // with fewer titles.
    return sort_column_ >= 0 && static_cast<std::size_t>(sort_column_) < titles_.size()
               ? sort_column_
               : -1;
}

void ListModel::Sort(int column, bool ascending) {
    Flush();
    // An out-of-range column turns sorting off and restores insertion order through Reorder({}),
    // which keeps persistent indexes.
    if (column < 0 || static_cast<std::size_t>(column) >= titles_.size()) {
        sort_column_ = -1;
        sort_titles_.clear();
        keys_.clear();
        Reorder({});
        return;
    }
    sort_column_ = column;
    ascending_ = ascending;
    sort_titles_ = titles_;
    MakeKeys(0);
    Reorder(SortedOrder());
}

// The cell reader set by SetListCellReader classifies the cell. Without one, every cell gets the
// default CellSortValue. Only text cells get a collation key, and the collator is built once on
// first need and reused.
ListModel::SortKey ListModel::KeyOf(std::size_t row) {
    const std::vector<std::string>& cells = rows_[row];
    const auto column = static_cast<std::size_t>(sort_column_);
    const std::string_view cell = column < cells.size() ? cells[column] : std::string_view();
    const CellReader& reader = State().cell_reader;
    const CellSortValue value = reader ? reader(cell) : CellSortValue{};
    SortKey key{value.kind, value.number, std::nullopt};
    if (value.kind == CellKind::Text) {
        if (!collator_) {
            // The user's collation, which may differ from the locale of
            // the program's texts.
            collator_.emplace(QLocale::system().collation());
        }
        key.text = collator_->sortKey(FromUtf8(cell));
    }
    return key;
}

// Keys before first are kept and the rest are rebuilt up to rows_.size(). For example, with five
// keys and first 3, rows 3 onward are recomputed.
void ListModel::MakeKeys(std::size_t first) {
    keys_.resize(std::min(keys_.size(), first));
    keys_.reserve(rows_.size());
    for (std::size_t row = keys_.size(); row < rows_.size(); ++row) {
        keys_.push_back(KeyOf(row));
    }
}

// Descending order swaps the operands instead of negating the result. Cells of different kinds
// group by the kind's order, text compares by collation key and other kinds by number.
bool ListModel::Before(std::size_t a, std::size_t b) const {
    const SortKey& left = keys_[ascending_ ? a : b];
    const SortKey& right = keys_[ascending_ ? b : a];
    int order = 0;
    if (left.kind != right.kind) {
        order = left.kind < right.kind ? -1 : 1;
    } else if (left.kind == CellKind::Text) {
        order = left.text->compare(*right.text);
    } else if (left.number != right.number) {
        order = left.number < right.number ? -1 : 1;
    }
    // Equal cells keep the order they were added in, either way round.
    return order != 0 ? order < 0 : a < b;
}

std::vector<std::size_t> ListModel::SortedOrder() {
    std::vector<std::size_t> order(shown_);
    for (std::size_t row = 0; row < shown_; ++row) {
        order[row] = row;
    }
    std::sort(order.begin(), order.end(),
              [this](std::size_t a, std::size_t b) { return Before(a, b); });
    return order;
}

// places_ is the inverse of order: order[place] == row gives places_[row] == place. For example,
// order [2, 0, 1] gives places [1, 2, 0]. order must be a permutation of 0..n-1.
void ListModel::SetOrder(std::vector<std::size_t> order) {
    places_.assign(order.size(), 0);
    for (std::size_t place = 0; place < order.size(); ++place) {
        places_[order[place]] = place;
    }
    order_ = std::move(order);
}

// Persistent indexes, among them the selection and current index, are moved along. Their rows are
// read under the old order before SetOrder, then looked up again in the new one, so a selected row
// stays selected.
void ListModel::Reorder(std::vector<std::size_t> order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> rows;
    rows.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& old : before) {
        rows.push_back(RowAt(static_cast<std::size_t>(old.row())));
    }
    SetOrder(std::move(order));
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const std::size_t place = PlaceOf(rows[static_cast<std::size_t>(i)]);
        after.push_back(index(static_cast<int>(place), before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

namespace {

// A report list that reports its context menu and Ctrl+C to the program
// instead of acting on its own (Qt's copy would take one cell only).
class ReportView final : public QTreeView {
public:
    ReportView(int window, int id, QWidget* parent) : QTreeView(parent), window_(window), id_(id) {}

protected:
    // keyboard_menu_window is -1 for mouse menus. For keyboard menus it holds the window, and
    // keyboard_menu_at holds where the menu should open: the current row's bottom-left, or the
    // list's center when no row is current.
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
        // The event carries the selected row in insertion order, or -1.
        Push({EventKind::Gadget, window_, id_, kGadgetContextMenu, 0, SelectedRow()});
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Copy is swallowed and reported to the program, and every other key keeps the tree view's
        // handling.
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
        if (rows.isEmpty()) {
            return -1;
        }
        // The cast holds because MakeReportList always gives this view a ListModel.
        const auto* list = static_cast<const ListModel*>(model());
        return static_cast<int>(list->RowAt(static_cast<std::size_t>(rows.first().row())));
    }
    int window_;
    int id_;
};

QTreeView* ViewOf(const ControlRecord& control) {
    // The static cast is valid only for ReportList controls, which FindList and the kind checks
    // ensure.
    return static_cast<QTreeView*>(control.widget.data());
}

ControlRecord* FindList(int id) {
    ControlRecord* control = FindControl(id);
    if (control == nullptr || control->kind != ControlKind::ReportList) {
        return nullptr;
    }
    // Every lookup through here flushes pending rows, so callers see all appended rows.
    control->model->Flush();
    return control;
}

// Each model is listed at most once, however many rows are appended.
void MarkPending(ListModel* model) {
    auto& pending = State().pending_lists;
    if (std::find(pending.begin(), pending.end(), model) == pending.end()) {
        pending.push_back(model);
    }
}

// The title's sort mark shows the model's sort, without sorting again.
void ShowSortMark(QTreeView* view, const ListModel& model) {
    QHeaderView* header = view->header();
    if (!header->isSortIndicatorShown()) {
        return;
    }
    // Blocking the header's signals keeps the sortIndicatorChanged handler from SetListSortable
    // from sorting again. A column of -1 clears the indicator.
    const QSignalBlocker blocker(header);
    header->setSortIndicator(model.SortColumn(),
                             model.SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    header->viewport()->update();
}

void ApplyColumnWidth(QTreeView* view, int column, int width) {
    // A width of 0 or less hides the column, and ListColumnWidth reports a hidden column as 0, so
    // widths round-trip.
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
    // The model is parented to the view, so it is freed with it.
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
    // A minimum section size of 0 lets a column be as narrow as asked, and a precision of 1000
    // lets content sizing look at up to 1000 rows.
    view->header()->setMinimumSectionSize(0);
    view->header()->setResizeContentsPrecision(1000);
    QPalette palette = view->palette();
    // Copying the active highlight colors to the inactive group keeps the selection visible when
    // the window loses focus.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    view->setPalette(palette);

    const int window = control.window;
    const int id = control.id;
    // These events carry no row, so the receiver asks for the selection.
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
        // With only_due set, lists that are not yet due stay in the pending list for a later call.
        // Erasing returns the next iterator, so no model is skipped.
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
    return rows.isEmpty() ? -1
                          : static_cast<int>(
                                control.model->RowAt(static_cast<std::size_t>(rows.first().row())));
}

void SelectListRow(ControlRecord& control, int row) {
    Quiet quiet;
    control.model->Flush();
    QTreeView* view = ViewOf(control);
    // row is compared with the shown count, which the flush above made complete. An out-of-range
    // row clears the selection.
    if (row < 0 || row >= control.model->rowCount(QModelIndex())) {
        view->selectionModel()->clear();
        return;
    }
    const auto place = static_cast<int>(control.model->PlaceOf(static_cast<std::size_t>(row)));
    const QModelIndex index = control.model->index(place, 0);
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
    // The selected row's first cell, or empty when the row has no cells.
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
    // Widths are applied after the columns are replaced. A width of 0 or less hides its column.
    control->model->SetColumns(std::move(titles));
    QTreeView* view = ViewOf(*control);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        ApplyColumnWidth(view, static_cast<int>(i), columns[i].width);
    }
    if (!columns.empty()) {
        ShowSortMark(view, *control->model);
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
    // ListColumnCount flushes and checks the id again, so any bad id gives 0.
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

// Every column is unhidden and sized to its content, then the last one is widened by the room
// left. For example, columns totaling 250 in a viewport of 300 give the last column 50 more.
// Nothing widens when they already fill it.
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
    // The widths are read before the model reset and applied again afterwards, so hidden columns
    // stay hidden.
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
    // FindControl is used instead of FindList so that each append does not flush. The model is
    // only marked pending for FlushLists.
    ControlRecord* control = FindControl(id);
    if (control == nullptr || control->kind != ControlKind::ReportList) {
        return;
    }
    control->model->Append(std::move(row));
    MarkPending(control->model);
    if (g_fill_trigger.action && g_fill_trigger.list == id &&
        control->model->RowCount() >= g_fill_trigger.rows) {
        // The trigger is cleared before the action runs, so it fires once and the action may arm a
        // new one or append rows.
        const std::function<void()> action = std::move(g_fill_trigger.action);
        g_fill_trigger = {};
        action();
    }
}

void SetListStripeColor(int id, std::int32_t rgb) {
    if (ControlRecord* control = FindList(id)) {
        control->model->SetStripe(rgb);
    }
}

void SetListSortable(int id, bool sortable) {
    ControlRecord* control = FindList(id);
    if (control == nullptr) {
        return;
    }
    QHeaderView* header = ViewOf(*control)->header();
    // A call that changes nothing returns early, so the handler below is never connected twice.
    if (header->isSortIndicatorShown() == sortable) {
        return;
    }
    header->setSectionsClickable(sortable);
    header->setSortIndicatorShown(sortable);
    ListModel* model = control->model;
    if (!sortable) {
        // Turning sorting off disconnects every receiver of the header's sort signal and restores
        // insertion order.
        QObject::disconnect(header, &QHeaderView::sortIndicatorChanged, nullptr, nullptr);
        model->Sort(-1, true);
        return;
    }
    ShowSortMark(ViewOf(*control), *model);
    // The header turns the mark at a click on a title: a new column
    // ascending (the model's initial order), the same one reversed.
    QObject::connect(header, &QHeaderView::sortIndicatorChanged, model,
                     [model](int column, Qt::SortOrder order) {
                         Quiet quiet;
                         model->Sort(column, order == Qt::AscendingOrder);
                     });
}

void SortList(int id, int column, bool ascending) {
    ControlRecord* control = FindList(id);
    if (control == nullptr) {
        return;
    }
    Quiet quiet;
    control->model->Sort(column, ascending);
    ShowSortMark(ViewOf(*control), *control->model);
}

int ListSortColumn(int id) {
    const ControlRecord* control = FindList(id);
    return control == nullptr ? -1 : control->model->SortColumn();
}

bool ListSortAscending(int id) {
    const ControlRecord* control = FindList(id);
    // An unknown id reads as ascending.
    return control == nullptr || control->model->SortAscending();
}

// place is a position in the view. The result is the row's index in insertion order, or -1 when
// out of range.
int ListRowAt(int id, int place) {
    const ControlRecord* control = FindList(id);
    if (control == nullptr || place < 0 ||
        static_cast<std::size_t>(place) >= control->model->RowCount()) {
        return -1;
    }
    return static_cast<int>(control->model->RowAt(static_cast<std::size_t>(place)));
}

// The reverse of ListRowAt: insertion-order row in, view place out.
int ListRowPlace(int id, int row) {
    const ControlRecord* control = FindList(id);
    if (control == nullptr || row < 0 ||
        static_cast<std::size_t>(row) >= control->model->RowCount()) {
        return -1;
    }
    return static_cast<int>(control->model->PlaceOf(static_cast<std::size_t>(row)));
}

void SetListCellReader(CellReader reader) {
    State().cell_reader = std::move(reader);
}

namespace {

// The middle of a column title in the header's own coordinates; false
// when the column is hidden or out of sight.
bool ColumnTitleCenter(int list_id, int column, QHeaderView*& header, QPoint& center) {
    ControlRecord* control = FindList(list_id);
    if (control == nullptr || column < 0 || column >= ListColumnCount(list_id)) {
        return false;
    }
    header = ViewOf(*control)->header();
    if (header->isSectionHidden(column)) {
        return false;
    }
    // The center is taken over the part of the section inside the viewport. For example, left -40,
    // width 100 and viewport width 300 give from 0 and to 60, so x = 30.
    const int left = header->sectionViewportPosition(column);
    const int width = header->sectionSize(column);
    if (left + width <= 0 || left >= header->viewport()->width()) {
        return false;
    }
    const int from = std::max(left, 0);
    const int to = std::min(left + width, header->viewport()->width());
    center = QPoint((from + to) / 2, header->viewport()->height() / 2);
    return true;
}

}  // namespace

NativeSpot ListColumnTitleSpot(int list_id, int column) {
    QHeaderView* header = nullptr;
    QPoint center;
    // A title that the window cuts off or covers cannot be clicked.
    if (!ColumnTitleCenter(list_id, column, header, center) || !header->isVisible() ||
        !header->viewport()->visibleRegion().contains(center)) {
        return {};
    }
    // The spot is given in the top-level window's coordinates with its native id. It is empty when
    // that window is not exposed.
    QWidget* top = header->window();
    if (top->windowHandle() == nullptr || !top->windowHandle()->isExposed()) {
        return {};
    }
    const QPoint at = header->viewport()->mapTo(top, center);
    return {static_cast<std::uint64_t>(top->winId()), at.x(), at.y()};
}

void SimulateColumnTitleClick(int list_id, int column) {
    QHeaderView* header = nullptr;
    QPoint center;
    if (!ColumnTitleCenter(list_id, column, header, center)) {
        return;
    }
    QWidget* viewport = header->viewport();
    const QPointF local(center);
    const QPointF global = viewport->mapToGlobal(local);
    // A press and a release on the header viewport let the header handle it as a user's click,
    // turning the sort mark and firing its signal.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &release);
}

void SetListRedraw(int id, bool on) {
    if (ControlRecord* control = FindControl(id);
        control != nullptr && control->kind == ControlKind::ReportList) {
        ViewOf(*control)->setUpdatesEnabled(on);
    }
}

void SimulateDuringListFill(int list_id, int rows, std::function<void()> action) {
    // A negative count becomes 0, so the action fires on the next append to that list.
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
    // The recorded input is reset before the simulated event.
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
    // The first visible column is chosen, but the search stops at the last column even if that one
    // is hidden too.
    while (column + 1 < ListColumnCount(list_id) && view->isColumnHidden(column)) {
        ++column;
    }
    const int place = ListRowPlace(list_id, row);
    const QModelIndex index = control->model->index(place, column);
    view->scrollTo(index);
    const QPoint local = view->visualRect(index).center();
    QWidget* viewport = view->viewport();
    // The mouse event goes to the viewport at the cell's center, after scrolling the row into
    // view, so the handler selects that row.
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, viewport->mapToGlobal(local));
    QCoreApplication::sendEvent(viewport, &event);
}

std::string DisplayedUtf8(std::string_view text) {
    // Pure ASCII is returned as is. Anything else goes through QString, so the result matches the
    // shown text, with invalid UTF-8 replaced.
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
    const int place = ListRowPlace(list_id, row);
    const QModelIndex index = control->model->index(place, column);
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    // Events are sent only when the cell's center really hits the row's place.
    if (!rect.isEmpty() && view->indexAt(rect.center()).row() == place) {
        QWidget* viewport = view->viewport();
        const QPointF local = rect.center();
        const QPointF global = viewport->mapToGlobal(local);
        // The same sequence a real double click produces: press, release, double click, release.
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
