/*
 * Hosts the analysis pages for the curve list: a peak-shape table, an interactive initial-rise
 * plot, a Bucci plot, a heating-rate plot across curves, and a comparison of the legacy walk with
 * the exact solution. ShowCurves keeps a pointer to the caller's vector and the current index, and
 * Update recomputes only the visible page, again on every tab switch, so the vector must stay
 * alive while this widget can update. AddMethodPages must run before anything shows; until then
 * Update does nothing. Each page catches exceptions from the analysis calls and shows their
 * message in its text label.
 */
#include "ui/analysis/MethodTabs.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include "analysis/Analysis.h"
#include "analysis/LegacyWalkError.h"
#include "ui/analysis/InitialRisePlot.h"
#include "ui/chart/AxisLabels.h"

namespace ui {

namespace {

QString Number(double value, int digits = 5)
{
    return QString::number(value, 'g', digits);
}

QString Optional(const std::optional<double>& value, int digits = 5)
{
    return value ? Number(*value, digits) : QStringLiteral("—");
}

QString WithError(double value, double error, int digits = 5)
{
    // The error always gets two significant digits, whatever the value's: 1.23456 with digits 4
    // and 0.01234 gives "1.235 ± 0.012".
    return QStringLiteral("%1 ± %2").arg(Number(value, digits), Number(error, 2));
}

QLabel* NewText(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QCustomPlot* NewPlot(QWidget* parent, const QString& xLabel, const QString& yLabel)
{
    auto* plot = new QCustomPlot(parent);
    plot->setBackground(QBrush(Qt::white));
    plot->xAxis->setLabel(xLabel);
    plot->yAxis->setLabel(yLabel);
    // Wheel zoom and drag panning, unlike the fit plot, since these plots have nothing to drag.
    plot->setInteractions(QCP::iRangeZoom | QCP::iRangeDrag);
    return plot;
}

QWidget* NewPage(QWidget* content, QLabel* text)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // The plot takes all spare height; the text keeps its natural height beneath it.
    layout->addWidget(content, 1);
    layout->addWidget(text);
    return page;
}

void ShowPoints(QCPGraph* graph, const std::vector<double>& x, const std::vector<double>& y)
{
    graph->setData(QVector<double>(x.begin(), x.end()), QVector<double>(y.begin(), y.end()));
}

// A method's line over the points it fitted.
void ShowLine(QCPGraph* graph, const std::optional<analysis::TPlottedLine>& line)
{
    if (line)
        graph->setData({line->xFrom, line->xTo}, {line->YAt(line->xFrom), line->YAt(line->xTo)});
    else
        graph->data()->clear();
}

void FitRanges(QCustomPlot* plot)
{
    plot->rescaleAxes();
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        const QCPRange r = axis->range();
        // 5% padding on each side: x from 100 to 300 becomes 90 to 310. The floor scales with the
        // centre's size, so a flat range still gets a nonzero pad.
        const double pad = 0.05 * std::max(r.size(), 1e-12 * std::max(1.0, std::fabs(r.center())));
        axis->setRange(r.lower - pad, r.upper + pad);
    }
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void ClearPlot(QCustomPlot* plot)
{
    for (int i = 0; i < plot->graphCount(); ++i)
        plot->graph(i)->data()->clear();
    plot->replot(QCustomPlot::rpQueuedReplot);
}

analysis::TPreparedCurve Prepared(const TAnalysisCurve& curve)
{
    // Each page prepares the curve anew from its T and I; nothing is cached between updates.
    return analysis::PrepareCurve(curve.T, curve.I);
}

analysis::TAnalysisSettings SettingsOf(const TAnalysisCurve& curve)
{
    analysis::TAnalysisSettings settings;
    settings.betaKPerMin = curve.betaKPerMin;
    settings.area = curve.area;
    return settings;
}

QString Reason(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

}  // namespace

TMethodTabs::TMethodTabs(QWidget* parent)
    : QTabWidget(parent)
{
    // A tab switch recomputes the newly visible page, since hidden pages are never updated.
    connect(this, &QTabWidget::currentChanged, this, [this] { Update(); });
}

void TMethodTabs::AddMethodPages()
{
    peakTable_ = new QTableWidget;
    peakTable_->setColumnCount(14);
    peakTable_->setHorizontalHeaderLabels(
        {QStringLiteral("Tm [K]"), QStringLiteral("Im"), QStringLiteral("種類"), QStringLiteral("τ [K]"),
         QStringLiteral("δ [K]"), QStringLiteral("ω [K]"), QStringLiteral("μg"), QStringLiteral("一次 Eτ"),
         QStringLiteral("一次 Eδ"), QStringLiteral("一次 Eω"), QStringLiteral("一般 Eτ"), QStringLiteral("一般 Eδ"),
         QStringLiteral("一般 Eω"), QStringLiteral("次数 b")});
    peakTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    peakTable_->verticalHeader()->setDefaultSectionSize(22);
    // Widgets made without a parent are adopted by the page layout and the tab widget.
    peakShapePage_ = NewPage(peakTable_, peakText_ = NewText(nullptr));
    addTab(peakShapePage_, QStringLiteral("ピーク形状"));

    risePlot_ = new TInitialRisePlot;
    initialRisePage_ = NewPage(risePlot_, riseText_ = NewText(nullptr));
    addTab(initialRisePage_, QStringLiteral("初期上昇"));
    connect(risePlot_, &TInitialRisePlot::RangeChanged, this, [this] { ShowRiseLine(); });

    bucciPlot_ = NewPlot(nullptr, QStringLiteral("1/kT [1/eV]"), QStringLiteral("ln τ"));
    // Graph 0 holds the points and graph 1 the fitted line; the update functions reach both by
    // these indices.
    bucciPlot_->addGraph()->setLineStyle(QCPGraph::lsNone);
    bucciPlot_->graph(0)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, QColor(60, 60, 60), 4));
    bucciPlot_->addGraph()->setPen(QPen(QColor(214, 39, 40), 1.5));
    bucciPage_ = NewPage(bucciPlot_, bucciText_ = NewText(nullptr));
    addTab(bucciPage_, QStringLiteral("Bucci"));

    ratePlot_ = NewPlot(nullptr, QStringLiteral("1/kTm [1/eV]"), QStringLiteral("ln(Tm²/β)"));
    ratePlot_->addGraph()->setLineStyle(QCPGraph::lsNone);
    ratePlot_->graph(0)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QColor(31, 119, 180), 7));
    ratePlot_->addGraph()->setPen(QPen(QColor(214, 39, 40), 1.5));
    heatingRatePage_ = NewPage(ratePlot_, rateText_ = NewText(nullptr));
    addTab(heatingRatePage_, QStringLiteral("昇温速度"));

    legacyPlot_ = NewPlot(nullptr, QStringLiteral("温度[K]"), QStringLiteral("電流[A]"));
    legacyPlot_->xAxis->setTicker(QSharedPointer<TGroupedTicker>::create());
    legacyPlot_->yAxis->setTicker(QSharedPointer<TExponentTicker>::create());
    legacyPlot_->yAxis2->setVisible(true);
    legacyPlot_->yAxis2->setLabel(QStringLiteral("相対誤差 (旧方式/厳密解 − 1)"));
    legacyPlot_->yAxis2->setTicker(QSharedPointer<TExponentTicker>::create());
    // Our tickers write the labels; no "·10ⁿ" typesetting of exponents.
    for (QCPAxis* axis : {legacyPlot_->yAxis, legacyPlot_->yAxis2})
        axis->setNumberFormat(QStringLiteral("g"));
    legacyPlot_->addGraph()->setPen(QPen(Qt::red, 1.5));
    legacyPlot_->graph(0)->setName(QStringLiteral("旧方式"));
    legacyPlot_->addGraph()->setPen(QPen(QColor(31, 119, 180), 1.2, Qt::DashLine));
    legacyPlot_->graph(1)->setName(QStringLiteral("厳密解"));
    // The relative error is graph 2 and sits on the right axis, since its scale has nothing in
    // common with the currents.
    legacyPlot_->addGraph(legacyPlot_->xAxis, legacyPlot_->yAxis2)->setPen(QPen(QColor(44, 160, 44), 1));
    legacyPlot_->graph(2)->setName(QStringLiteral("相対誤差"));
    legacyPlot_->legend->setVisible(true);
    legacyPage_ = NewPage(legacyPlot_, legacyText_ = NewText(nullptr));
    addTab(legacyPage_, QStringLiteral("旧方式と厳密解"));
}

void TMethodTabs::ShowCurves(const std::vector<TAnalysisCurve>* curves, int current)
{
    curves_ = curves;
    current_ = current;
    Update();
}

QCustomPlot* TMethodTabs::VisiblePlot() const
{
    QWidget* page = currentWidget();
    if (page == initialRisePage_)
        return risePlot_;
    if (page == bucciPage_)
        return bucciPlot_;
    if (page == heatingRatePage_)
        return ratePlot_;
    if (page == legacyPage_)
        return legacyPlot_;
    // The peak-shape page has a table, not a plot, so it gives nullptr.
    return nullptr;
}

void TMethodTabs::Update()
{
    // peakTable_ is null until AddMethodPages has run.
    if (!peakTable_)
        return;
    QWidget* page = currentWidget();
    // An index of -1, one past the end, or no list at all gives no curve.
    const TAnalysisCurve* curve =
        curves_ && current_ >= 0 && current_ < int(curves_->size()) ? &(*curves_)[std::size_t(current_)] : nullptr;
    // This test comes before the no-curve check because the heating-rate page uses every curve
    // with a β, not the current one.
    if (page == heatingRatePage_) {
        UpdateHeatingRate();
        return;
    }
    // Without a current curve, each per-curve page is emptied and says so.
    if (!curve) {
        for (QLabel* label : {peakText_, riseText_, bucciText_, legacyText_})
            label->setText(QStringLiteral("曲線がありません"));
        peakTable_->setRowCount(0);
        for (QCustomPlot* plot : {static_cast<QCustomPlot*>(risePlot_), bucciPlot_, legacyPlot_})
            ClearPlot(plot);
        return;
    }
    if (page == peakShapePage_)
        UpdatePeakShape(*curve);
    else if (page == initialRisePage_)
        UpdateInitialRise(*curve);
    else if (page == bucciPage_)
        UpdateBucci(*curve);
    else if (page == legacyPage_)
        UpdateLegacy(*curve);
}

void TMethodTabs::UpdatePeakShape(const TAnalysisCurve& curve)
{
    peakTable_->setRowCount(0);
    try {
        const analysis::TCurveAnalysis analysis = analysis::AnalyzeCurve(Prepared(curve), SettingsOf(curve));
        const std::vector<analysis::TPeak>& peaks = analysis.search.peaks;
        peakTable_->setRowCount(int(peaks.size()));
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            const analysis::TPeak& peak = peaks[i];
            // Shapes are read with the peak's index, one shape per peak found.
            const analysis::TPeakShape& shape = analysis.shapes[i];
            const QStringList cells = {Number(peak.Tm, 6),
                                       Number(peak.Im),
                                       peak.shoulder ? QStringLiteral("肩") : QStringLiteral("極大"),
                                       Optional(peak.Tau()),
                                       Optional(peak.Delta()),
                                       Optional(peak.Omega()),
                                       Optional(peak.MuG(), 3),
                                       Optional(shape.firstOrder.tau, 4),
                                       Optional(shape.firstOrder.delta, 4),
                                       Optional(shape.firstOrder.omega, 4),
                                       Optional(shape.generalOrder.tau, 4),
                                       Optional(shape.generalOrder.delta, 4),
                                       Optional(shape.generalOrder.omega, 4),
                                       Optional(shape.order, 3)};
            for (int column = 0; column < cells.size(); ++column) {
                auto* item = new QTableWidgetItem(cells[column]);
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // The shape's reason is preferred; the half-width reason shows only when the shape
                // has none.
                if (!shape.reason.empty() || !peak.halfWidthReason.empty())
                    item->setToolTip(
                        QString::fromStdString(shape.reason.empty() ? peak.halfWidthReason : shape.reason));
                peakTable_->setItem(int(i), column, item);
            }
        }
        // With no peaks, the search's reason explains why.
        peakText_->setText(peaks.empty() ? QString::fromStdString(analysis.search.reason)
                                         : QStringLiteral("%1 個のピーク。E は Chen の式 [eV]。").arg(peaks.size()));
    } catch (const std::exception& error) {
        peakText_->setText(Reason(error));
    }
}

void TMethodTabs::UpdateInitialRise(const TAnalysisCurve& curve)
{
    // Both are reset first, so a failure below leaves ShowRiseLine with nothing to fit.
    riseAutomatic_.clear();
    riseCurve_.reset();
    try {
        analysis::TPreparedCurve prepared = Prepared(curve);
        const analysis::TCurveAnalysis analysis = analysis::AnalyzeCurve(prepared, SettingsOf(curve));
        // The first peak that is not a shoulder is the one used, which is the first true maximum.
        const auto peak = std::find_if(analysis.search.peaks.begin(), analysis.search.peaks.end(),
                                       [](const analysis::TPeak& p) { return !p.shoulder; });
        if (peak == analysis.search.peaks.end()) {
            risePlot_->SetPoints({}, 0, 0);
            riseText_->setText(QStringLiteral("極大がありません"));
            return;
        }
        const analysis::TInitialRise& rise = analysis.initialRise;
        // The library's own range to start from, else the whole rising edge.
        double from = 0, to = 0;
        if (rise.Applied()) {
            // The ends swap, since 1/kT falls as T rises. T_from at 200 K gives about 58.0 1/eV
            // and T_to at 250 K about 46.4, so T_to becomes the left line.
            from = analysis::InverseKT(rise.T_to);
            to = analysis::InverseKT(rise.T_from);
            riseAutomatic_ = QStringLiteral("自動の範囲（Im の %1 % まで、%2–%3 K）: E = %4 eV")
                                 .arg(Number(analysis::kDefaultRiseFraction * 100), Number(rise.T_from, 5),
                                      Number(rise.T_to, 5), WithError(rise.E, rise.E_err, 4));
        } else {
            // Without the library's range, the lines span all of the edge's points. An empty edge
            // leaves both lines at 0.
            if (!rise.edge.x.empty()) {
                const auto [lo, hi] = std::minmax_element(rise.edge.x.begin(), rise.edge.x.end());
                from = *lo;
                to = *hi;
            }
            riseAutomatic_ = QStringLiteral("自動の範囲: %1").arg(QString::fromStdString(rise.reason));
        }
        // This has to precede SetPoints, which emits RangeChanged and so calls ShowRiseLine. That
        // call needs riseCurve_, risePeak_ and riseAutomatic_ already set.
        riseCurve_ = std::move(prepared);
        risePeak_ = *peak;
        risePlot_->SetPoints(rise.edge, from, to);
    } catch (const std::exception& error) {
        risePlot_->SetPoints({}, 0, 0);
        riseText_->setText(Reason(error));
    }
}

void TMethodTabs::ShowRiseLine()
{
    if (!riseCurve_)
        return;
    QString text;
    try {
        // The lines' 1/kT values are turned back into temperatures. To, the larger 1/kT, is the
        // lower temperature and so goes first.
        const analysis::TInitialRise rise =
            analysis::InitialRise(*riseCurve_, risePeak_,
                                  analysis::TRiseRange{analysis::TemperatureOfInverseKT(risePlot_->To()),
                                                       analysis::TemperatureOfInverseKT(risePlot_->From())});
        risePlot_->SetLine(rise.fitted.line);
        if (rise.Applied())
            text = QStringLiteral("青い線の間（%1–%2 K、%3 点）: E = %4 eV")
                       .arg(Number(rise.T_from, 5), Number(rise.T_to, 5))
                       .arg(rise.points)
                       .arg(WithError(rise.E, rise.E_err, 4));
        else
            text = QStringLiteral("青い線の間: %1").arg(QString::fromStdString(rise.reason));
    } catch (const std::exception& error) {
        text = Reason(error);
    }
    // The automatic range's result is kept under the user's range for comparison.
    if (!riseAutomatic_.isEmpty())
        text += u'\n' + riseAutomatic_;
    riseText_->setText(text);
}

void TMethodTabs::UpdateBucci(const TAnalysisCurve& curve)
{
    ClearPlot(bucciPlot_);
    try {
        const analysis::TCurveAnalysis analysis = analysis::AnalyzeCurve(Prepared(curve), SettingsOf(curve));
        const analysis::TBucci& bucci = analysis.bucci;
        if (!bucci.Applied()) {
            bucciText_->setText(QString::fromStdString(bucci.reason));
            return;
        }
        ShowPoints(bucciPlot_->graph(0), bucci.fitted.x, bucci.fitted.y);
        ShowLine(bucciPlot_->graph(1), bucci.fitted.line);
        // With a β the axis reads ln τ in seconds; without one, ln(τβ) in kelvin.
        bucciPlot_->yAxis->setLabel(curve.betaKPerMin ? QStringLiteral("ln τ [s]") : QStringLiteral("ln(τβ) [K]"));
        FitRanges(bucciPlot_);
        QString text = QStringLiteral("E = %1 eV（%2–%3 K、%4 点）")
                           .arg(WithError(bucci.E, bucci.E_err, 4), Number(bucci.T_from, 5), Number(bucci.T_to, 5))
                           .arg(bucci.points);
        // A missing ν error is shown as 0. Without β, ν cannot be computed at all.
        text += bucci.nu ? QStringLiteral("　ν = %1 1/s").arg(WithError(*bucci.nu, bucci.nu_err.value_or(0), 4))
                         : QStringLiteral("　ν には β が要ります");
        bucciText_->setText(text);
    } catch (const std::exception& error) {
        bucciText_->setText(Reason(error));
    }
}

void TMethodTabs::UpdateHeatingRate()
{
    ClearPlot(ratePlot_);
    if (!curves_) {
        rateText_->setText(QStringLiteral("曲線がありません"));
        return;
    }
    try {
        std::vector<analysis::TPreparedCurve> prepared;
        std::vector<double> betas;
        QStringList names;
        // Only curves with a β take part. The count shown below is the number of such curves.
        for (const TAnalysisCurve& curve : *curves_)
            if (curve.betaKPerMin) {
                prepared.push_back(Prepared(curve));
                betas.push_back(*curve.betaKPerMin);
                names << QString::fromStdString(curve.name);
            }
        const analysis::THeatingRate rate = analysis::HeatingRateMethod(prepared, betas);
        QString list;
        for (const analysis::THeatingRatePoint& p : rate.points)
            list += QStringLiteral("β = %1 K/min: Tm = %2 K\n").arg(Number(p.betaKPerMin), Number(p.Tm, 6));
        ShowPoints(ratePlot_->graph(0), rate.fitted.x, rate.fitted.y);
        // The points show even when the method fails; the line shows only when it applied.
        if (rate.Applied())
            ShowLine(ratePlot_->graph(1), rate.fitted.line);
        FitRanges(ratePlot_);
        QString text = QStringLiteral("β のある曲線: %1 本\n").arg(names.size()) + list;
        if (rate.Applied())
            text += QStringLiteral("E = %1 eV　ν = %2 1/s")
                        .arg(rate.E_err ? WithError(rate.E, *rate.E_err, 4) : Number(rate.E, 4),
                             rate.nu_err ? WithError(rate.nu, *rate.nu_err, 4) : Number(rate.nu, 4));
        else
            text += QString::fromStdString(rate.reason);
        // trimmed drops the list's trailing newline when nothing else is appended.
        rateText_->setText(text.trimmed());
    } catch (const std::exception& error) {
        rateText_->setText(Reason(error));
    }
}

void TMethodTabs::UpdateLegacy(const TAnalysisCurve& curve)
{
    ClearPlot(legacyPlot_);
    // The legacy data exists only for curves computed in the first window and passed on.
    if (!curve.legacy) {
        legacyText_->setText(
            QStringLiteral("最初のウィンドウで演算した曲線（Ctrl+Shift+A で渡したもの）にだけ使えます"));
        return;
    }
    try {
        std::vector<double> T, legacy, exact, relative;
        const analysis::TLegacyWalkError error = analysis::CompareLegacyWalk(
            *curve.legacy, analysis::kDefaultLegacyErrorFraction, [&](const analysis::TLegacyStep& step) {
                T.push_back(step.T);
                legacy.push_back(step.legacy);
                exact.push_back(step.exact);
                // Non-finite relative errors become NaN, which QCustomPlot draws as a gap rather
                // than a spike.
                relative.push_back(std::isfinite(step.relative) ? step.relative : std::nan(""));
            });
        ShowPoints(legacyPlot_->graph(0), T, legacy);
        ShowPoints(legacyPlot_->graph(1), T, exact);
        ShowPoints(legacyPlot_->graph(2), T, relative);
        // These ranges take no padding, unlike those set by FitRanges.
        legacyPlot_->rescaleAxes();
        legacyPlot_->replot(QCustomPlot::rpQueuedReplot);
        QString text = QStringLiteral("相対誤差の最大: %1（%2 K、厳密解が最大値の %3 を超える範囲）\n")
                           .arg(Number(error.maxRelative, 4), Number(error.maxRelativeT, 6), Number(error.fraction, 2));
        text += QStringLiteral("ピークでの相対誤差: %1\n").arg(Number(error.peakRelative, 4));
        // The Tm shift and Im difference appear only when both exist; otherwise the comparison's
        // reason is shown.
        if (error.TmShift && error.ImRelative)
            text += QStringLiteral("Tm のずれ（旧方式 − 厳密解）: %1 K　Im の相対差: %2")
                        .arg(Number(*error.TmShift, 4), Number(*error.ImRelative, 4));
        else
            text += QString::fromStdString(error.reason);
        legacyText_->setText(text.trimmed());
    } catch (const std::exception& failure) {
        legacyText_->setText(Reason(failure));
    }
}

}  // namespace ui
