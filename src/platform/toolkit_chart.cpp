// Charts on Qt Charts: a chart view per control, lines and marks over a
// date-time axis, and a tool tip for the point nearest the pointer.
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <QWindow>

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/toolkit_state.h"

namespace quarnel::platform {

namespace detail {

namespace {

// Per-chart state, one entry per chart control, kept in g_charts under the control's id; SetChart
// fills it and the view's tool tip and ChartToolTip read it.
struct ChartData {
    // Times of the tips as drawn (milliseconds since the epoch), ascending.
    std::vector<qint64> tip_at;
    // tips[i] is the text shown for the instant tip_at[i]; SetChart fills both vectors together,
    // so they always have the same length.
    std::vector<QString> tips;
    // One count per series, in the order of the content's series, counting the points given before
    // Thinned drops any.
    std::vector<int> point_counts;
    // The text most recently put in the tool tip; SetChart clears it by resetting the whole
    // ChartData.
    QString last_tip;
};

struct ChartState {
    // Keyed by control id: MakeChart adds an empty entry, SetChart replaces it, ForgetChart erases
    // it.
    std::map<int, ChartData> charts;
};
ChartState g_charts;

// Local wall-clock seconds become real instants for the date-time axis;
// the zone's offset is looked up once per hour of the range.
class PlotTime {
public:
    // Floor division, so instants before the epoch fall in the hour below them: wall = -1 gives
    // -1/3600 = 0, remainder -1 < 0, so hour -1. The hour's start is read as local date and time
    // fields, and its offset from UTC is subtracted, giving milliseconds. With an offset of +3600,
    // wall 7200 becomes (7200 - 3600) * 1000 = 3600000. An hour that has no valid local time gets
    // offset 0.
    qint64 Of(std::int64_t wall) {
        const std::int64_t hour = wall / 3600 - (wall % 3600 < 0 ? 1 : 0);
        auto found = offsets_.find(hour);
        if (found == offsets_.end()) {
            const QDateTime fields = QDateTime::fromSecsSinceEpoch(hour * 3600, Qt::UTC);
            const QDateTime local(fields.date(), fields.time(), Qt::LocalTime);
            found = offsets_.emplace(hour, local.isValid() ? local.offsetFromUtc() : 0).first;
        }
        return (wall - found->second) * 1000;
    }

private:
    // Offset in seconds per hour index; each PlotTime lives for one SetChart or ChartSpot call, so
    // the cache never outlives a call.
    std::unordered_map<std::int64_t, int> offsets_;
};

// More points than a plot has pixels across add nothing to the picture but
// time to draw it: each of so many slices of the time axis keeps its lowest
// and its highest point, in their order, so that every peak stays drawn.
constexpr int kSlices = 2000;

// Points must be ascending in x: a slice's points are taken as one run from start, and the slice
// width comes from the first and last x. With 10000 points over 0..9999000 ms, width = 4999.5 and
// each run of about five points yields at most two.
QList<QPointF> Thinned(QList<QPointF> points) {
    // Up to 4000 points (two per slice) come back unchanged.
    if (points.size() <= 2 * kSlices) {
        return points;
    }
    const qreal first = points.front().x();
    // At least 1, so a span shorter than kSlices milliseconds still divides safely.
    const qreal width = std::max<qreal>((points.back().x() - first) / kSlices, 1);
    QList<QPointF> kept;
    kept.reserve(2 * kSlices + 2);
    qsizetype start = 0;
    while (start < points.size()) {
        const auto slice = static_cast<qint64>((points[start].x() - first) / width);
        qsizetype end = start;
        qsizetype low = start;
        qsizetype high = start;
        // Ties keep the first point of equal value, because only a strictly lower or higher y
        // moves low or high.
        while (end < points.size() &&
               static_cast<qint64>((points[end].x() - first) / width) == slice) {
            low = points[end].y() < points[low].y() ? end : low;
            high = points[end].y() > points[high].y() ? end : high;
            ++end;
        }
        // The earlier of the two goes first so x stays ascending; a slice whose points are all
        // equal keeps one point.
        kept.append(points[std::min(low, high)]);
        if (low != high) {
            kept.append(points[std::max(low, high)]);
        }
        start = end;
    }
    return kept;
}

// Takes 0xRRGGBB and ignores the top byte: 0x3366CC gives red 0x33, green 0x66, blue 0xCC.
QColor ColorOf(std::int32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

class ChartView final : public QChartView {
public:
    ChartView(int id, QWidget* parent) : QChartView(new QChart(), parent), id_(id) {
        // Mouse tracking makes move events arrive without a button held, so the tip follows the
        // bare pointer.
        setMouseTracking(true);
        setRenderHint(QPainter::Antialiasing, true);
        chart()->legend()->setAlignment(Qt::AlignBottom);
        chart()->setMargins(QMargins(2, 2, 2, 2));
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        // Positions are rounded to whole pixels; the base class still gets the event afterwards.
        ShowTipAt(event->position().toPoint(), event->globalPosition().toPoint());
        QChartView::mouseMoveEvent(event);
    }

private:
    // Finds the tip nearest in time to the pointer. lower_bound gives the first tip at or after x,
    // and the code steps back when there is none or the one before is strictly closer. Tips at 100
    // and 200 with x = 140 give 100, because 40 < 60. With x = 150, 50 < 50 fails and 200 is
    // chosen, so ties go to the later tip. A chart with no series returns without hiding a shown
    // tip.
    void ShowTipAt(QPoint at, QPoint global) {
        auto found = g_charts.charts.find(id_);
        if (found == g_charts.charts.end() || chart()->series().isEmpty()) {
            return;
        }
        ChartData& data = found->second;
        const QPointF scene = mapToScene(at);
        if (data.tip_at.empty() || !chart()->plotArea().contains(chart()->mapFromScene(scene))) {
            QToolTip::hideText();
            return;
        }
        // The value x is in the same milliseconds as tip_at, since both the series and the tips
        // went through PlotTime.
        const QPointF value = chart()->mapToValue(chart()->mapFromScene(scene));
        const auto x = static_cast<qint64>(value.x());
        auto next = std::lower_bound(data.tip_at.begin(), data.tip_at.end(), x);
        if (next == data.tip_at.end() ||
            (next != data.tip_at.begin() && x - *(next - 1) < *next - x)) {
            --next;
        }
        data.last_tip = data.tips[static_cast<std::size_t>(next - data.tip_at.begin())];
        QToolTip::showText(global, data.last_tip, this);
    }

    // Key into g_charts; the view holds no chart data of its own.
    int id_;
};

}  // namespace

QWidget* MakeChart(ControlRecord& control, QWidget* parent) {
    // Any data left under this id is replaced by an empty entry before the view exists.
    g_charts.charts[control.id] = ChartData{};
    return new ChartView(control.id, parent);
}

void ForgetChart(int id) {
    g_charts.charts.erase(id);
}

}  // namespace detail

using namespace detail;

namespace {

// Returns null for an unknown id or a control of another kind, so callers need no further kind
// check.
QChartView* ChartViewOf(int id) {
    ControlRecord* control = FindControl(id);
    if (control == nullptr || control->kind != ControlKind::Chart) {
        return nullptr;
    }
    return static_cast<QChartView*>(control->widget.data());
}

}  // namespace

// Rebuilds the chart from scratch. Series are removed, and the axes are removed and deleted,
// before new ones are made. The ChartData is reset, so the last tip, the counts and the tips start
// empty. Every instant goes through one PlotTime, so axis range, points and tips share one
// conversion.
void SetChart(int id, ChartContent content) {
    QChartView* view = ChartViewOf(id);
    if (view == nullptr) {
        return;
    }
    QChart* chart = view->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    PlotTime plot;
    ChartData& data = g_charts.charts[id];
    data = ChartData{};
    auto* time_axis = new QDateTimeAxis;
    const qint64 first = plot.Of(content.first);
    // The range spans at least 60 seconds: equal first and last give a one-minute axis.
    const qint64 last = plot.Of(std::max(content.last, content.first + 60));
    time_axis->setRange(QDateTime::fromMSecsSinceEpoch(first),
                        QDateTime::fromMSecsSinceEpoch(last));
    // Spans of up to two days label hours and minutes; longer ones label day and month.
    time_axis->setFormat(content.last - content.first <= 2 * 86400 ? "HH:mm" : "dd.MM.");
    time_axis->setTickCount(7);
    auto* value_axis = new QValueAxis;
    value_axis->setLabelFormat("%d");
    chart->addAxis(time_axis, Qt::AlignBottom);
    chart->addAxis(value_axis, Qt::AlignLeft);
    // Starts at 0, so an all-negative chart still gets the smallest value range below.
    double top = 0;
    for (const ChartSeries& series : content.series) {
        QXYSeries* drawn = nullptr;
        if (series.marks_only) {
            auto* marks = new QScatterSeries;
            marks->setMarkerSize(9);
            marks->setBorderColor(ColorOf(series.rgb));
            drawn = marks;
        } else {
            drawn = new QLineSeries;
        }
        drawn->setName(FromUtf8(series.name));
        drawn->setColor(ColorOf(series.rgb));
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(series.points.size()));
        for (const ChartPoint& point : series.points) {
            points.append(QPointF(static_cast<qreal>(plot.Of(point.time)), point.value));
            top = std::max(top, point.value);
        }
        drawn->replace(Thinned(std::move(points)));
        chart->addSeries(drawn);
        drawn->attachAxis(time_axis);
        drawn->attachAxis(value_axis);
        // The count before thinning, which is what ChartPointCount reports.
        data.point_counts.push_back(static_cast<int>(series.points.size()));
    }
    // Whole numbers on the value axis: a top that divides into its ticks.
    const int ticks = 5;
    // The range is padded by 10% and rounded up to whole steps. A top of 37 gives 40.7 / 4 =
    // 10.175, ceil 11, so a range of 0..44 with ticks at 0, 11, 22, 33 and 44. A top of 0 gives
    // step 1 and a range of 0..4.
    const auto step = static_cast<qint64>(std::max(1.0, std::ceil(top * 1.1 / (ticks - 1))));
    value_axis->setRange(0, static_cast<double>(step * (ticks - 1)));
    value_axis->setTickCount(ticks);
    data.tip_at.reserve(content.tips.size());
    data.tips.reserve(content.tips.size());
    // Tips keep the content's order, and ShowTipAt's binary search relies on that order being
    // ascending in time.
    for (auto& [time, text] : content.tips) {
        data.tip_at.push_back(plot.Of(time));
        data.tips.push_back(FromUtf8(text));
    }
}

// Returns -1 for an unknown chart or a series index outside 0..count-1.
int ChartPointCount(int id, int series) {
    const auto found = g_charts.charts.find(id);
    if (found == g_charts.charts.end() || series < 0 ||
        series >= static_cast<int>(found->second.point_counts.size())) {
        return -1;
    }
    return found->second.point_counts[static_cast<std::size_t>(series)];
}

// Empty for an unknown chart or when no tip has been shown since the last SetChart.
std::string ChartToolTip(int id) {
    const auto found = g_charts.charts.find(id);
    return found == g_charts.charts.end() ? std::string() : ToUtf8(found->second.last_tip);
}

// Maps a (time, value) pair to a point in the top-level window. The chain runs from chart position
// to scene, then to the view and then to the window. The spot is empty when the chart or its
// window is not showing.
NativeSpot ChartSpot(int id, std::int64_t time, double value) {
    QChartView* view = ChartViewOf(id);
    if (view == nullptr || !view->isVisible()) {
        return {};
    }
    QWidget* top = view->window();
    if (top->windowHandle() == nullptr || !top->windowHandle()->isExposed()) {
        return {};
    }
    PlotTime plot;
    const QPointF in_chart =
        view->chart()->mapToPosition(QPointF(static_cast<qreal>(plot.Of(time)), value));
    const QPoint in_view = view->mapFromScene(view->chart()->mapToScene(in_chart));
    const QPoint at = view->mapTo(top, in_view);
    return {static_cast<std::uint64_t>(top->winId()), at.x(), at.y()};
}

}  // namespace quarnel::platform
