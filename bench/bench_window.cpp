// The compute command through the window (lists and chart filled and drawn)
// against the curve command on the same inputs, and the chart's redraw of a
// million-point curve while the user zooms and drags.
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QProcess>

#include "MillionPointCurve.h"
#include "model/FloatEnvironment.h"
#include "ui/Unit1.h"
#include "ui/chart/TscChart.h"
#include "ui/common/Application.h"
#include "ui/common/ErrorBox.h"

namespace {

// Form1 as the user sees it, shown once for all benchmarks; it goes before
// the application object does.
std::unique_ptr<TForm1> shownWindow;

TForm1& Window()
{
    if (!shownWindow) {
        shownWindow = std::make_unique<TForm1>();
        shownWindow->show();
        QApplication::processEvents();
    }
    return *shownWindow;
}

QString EndTemperature(benchmark::State& state)
{
    return QString::number(200 + state.range(0));
}

void BM_WindowCompute(benchmark::State& state)
{
    TForm1& form = Window();
    form.Edit6->setText(EndTemperature(state));
    QString failure;
    SetErrorBoxShower([&](QWidget*, const QString&, const QString& text) { failure = text; });
    for (auto _ : state) {
        form.Button1Click();
        QApplication::processEvents();  // the lists and the tab are drawn
    }
    SetErrorBoxShower(nullptr);
    if (!failure.isEmpty())
        state.SkipWithError(qPrintable(failure));
    state.counters["steps"] = double(form.Chart1->PointCount());
}
BENCHMARK(BM_WindowCompute)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CurveCommand(benchmark::State& state)
{
    const QStringList arguments = {QStringLiteral("--tend"), EndTemperature(state)};
    for (auto _ : state) {
        QProcess command;
        command.setStandardOutputFile(QProcess::nullDevice());
        command.start(QStringLiteral(TSCSIM_CURVE_PROGRAM), arguments);
        if (!command.waitForFinished(600000) || command.exitCode() != 0) {
            state.SkipWithError("tscsim-curve failed");
            break;
        }
    }
}
BENCHMARK(BM_CurveCommand)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// range(0): 0 the whole curve, 1 zoomed to a tenth and dragged on every redraw.
void BM_ChartReplotMillionPoints(benchmark::State& state)
{
    TTscChart chart;
    chart.resize(585, 361);
    chart.show();
    const TBenchCurve curve = MillionPointCurve();
    chart.SetSeries(curve.T, curve.I);
    const bool zoomed = state.range(0) == 1;
    const QCPRange whole = chart.xAxis->range();
    if (zoomed)
        chart.xAxis->setRange(whole.lower + 0.7 * whole.size(), whole.lower + 0.8 * whole.size());
    const double dragStep = whole.size() / 1000;
    double direction = 1;
    for (auto _ : state) {
        if (zoomed) {
            if (chart.xAxis->range().upper + dragStep > whole.upper || chart.xAxis->range().lower - dragStep < whole.lower)
                direction = -direction;
            chart.xAxis->moveRange(direction * dragStep);
        }
        chart.replot(QCustomPlot::rpImmediateRefresh);
    }
}
BENCHMARK(BM_ChartReplotMillionPoints)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    TApplication application(argc, argv);
    SetFloatEnvironment();
    benchmark::RunSpecifiedBenchmarks();
    shownWindow.reset();
    benchmark::Shutdown();
    return 0;
}
