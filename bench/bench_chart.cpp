// Chart1 with a million-point curve, driven the way the user drives it: the
// right-button drag and the wheel through the mouse handlers (each step
// followed by its redraw), the log view's redraw, the readout following the
// mouse, handing over a new curve, and rendering a picture.
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include "MillionPointCurve.h"
#include "model/FloatEnvironment.h"
#include "ui/chart/ChartReadout.h"
#include "ui/chart/TscChart.h"
#include "ui/common/Application.h"
#include "ui/common/Fonts.h"

namespace {

// The chart at its window size, shown, with the curve in place.
std::unique_ptr<ui::TTscChart> ShownChart(const TBenchCurve& curve)
{
    auto chart = std::make_unique<ui::TTscChart>();
    chart->resize(585, 361);
    chart->show();
    QApplication::processEvents();
    chart->SetSeries(curve.T, curve.I);
    chart->replot();
    return chart;
}

void Send(ui::TTscChart& chart, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint at)
{
    QMouseEvent event(type, at, chart.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&chart, &event);
}

// One right-button drag of 40 pixels there and back, moving by 4 pixels per
// step; every step scrolls and redraws (range(0): 1 on the log axis).
void BM_RightDragMillionPoints(benchmark::State& state)
{
    auto chart = ShownChart(MillionPointCurve(state.range(0) == 1));
    chart->SetLogarithmic(state.range(0) == 1);
    chart->xAxis->setRange(300, 340);  // zoomed in, as one drags
    chart->replot();
    const QPoint start = chart->axisRect()->rect().center();
    Send(*chart, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, start);
    int step = 0;
    for (auto _ : state) {
        const int offset = 4 * (step < 10 ? step : 20 - step);
        step = (step + 1) % 20;
        Send(*chart, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, start + QPoint(offset + 4, offset / 2));
        chart->replot();
    }
    Send(*chart, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, start);
}
BENCHMARK(BM_RightDragMillionPoints)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Wheel steps in and out about the middle, each with its redraw.
void BM_WheelZoomMillionPoints(benchmark::State& state)
{
    auto chart = ShownChart(MillionPointCurve(false));
    const QPoint at = chart->axisRect()->rect().center();
    int step = 0;
    for (auto _ : state) {
        const int delta = step < 5 ? 120 : -120;
        step = (step + 1) % 10;
        QWheelEvent wheel(at, chart->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart.get(), &wheel);
        chart->replot();
    }
}
BENCHMARK(BM_WheelZoomMillionPoints)->Unit(benchmark::kMillisecond);

// The mouse crossing the plot without a button: nearest point, readout and
// the readout layer's redraw per move. range(0): 0 along the curve, 1 high
// above its flat part (the widest search).
void BM_ReadoutFollowsMouse(benchmark::State& state)
{
    auto chart = ShownChart(MillionPointCurve(false));
    const QRect area = chart->axisRect()->rect();
    const int y = state.range(0) == 1 ? area.top() + 2 : area.bottom() - 2;
    int x = area.left();
    for (auto _ : state) {
        x = x + 7 > area.right() ? area.left() : x + 7;
        Send(*chart, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPoint(x, y));
    }
    if (chart->Readout()->Index() < 0)
        state.SkipWithError("no readout");
}
BENCHMARK(BM_ReadoutFollowsMouse)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A new curve: the data handed over, the axes fitted, the whole chart drawn.
void BM_SetSeriesMillionPoints(benchmark::State& state)
{
    const TBenchCurve curve = MillionPointCurve(false);
    auto chart = ShownChart(curve);
    for (auto _ : state) {
        chart->SetSeries(curve.T, curve.I);
        chart->replot();
    }
}
BENCHMARK(BM_SetSeriesMillionPoints)->Unit(benchmark::kMillisecond);

// The picture's bytes (range(0): the TPictureFormat), before the file write.
void BM_RenderPictureMillionPoints(benchmark::State& state)
{
    auto chart = ShownChart(MillionPointCurve(false));
    const auto format = static_cast<ui::TPictureFormat>(state.range(0));
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = ui::RenderPicture(*chart, format).size();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_RenderPictureMillionPoints)
    ->Arg(int(ui::TPictureFormat::Png))
    ->Arg(int(ui::TPictureFormat::Svg))
    ->Arg(int(ui::TPictureFormat::Pdf))
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    ui::TApplication application(argc, argv);
    ui::InstallFontSubstitutions();
    model::SetFloatEnvironment();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
