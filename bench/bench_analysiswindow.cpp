// The analysis window: load, automatic start values and fit of the
// four-peak reference curve through the window against the fit command on
// the same file; the fit plot's redraw with 10⁵ points (the curve, four
// components and the residuals); and a repaint while a fit runs in the
// worker threads.
#include <cmath>
#include <memory>

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QProcess>

#include "fitting/Fit.h"
#include "model/FloatEnvironment.h"
#include "ui/analysis/AnalysisData.h"
#include "ui/analysis/AnalysisWindow.h"
#include "ui/analysis/FitPlot.h"
#include "ui/analysis/FitRunner.h"
#include "ui/common/Application.h"
#include "ui/common/ErrorBox.h"

namespace {

// The file-name macro must expand to a string literal, because it is joined to the rest of the
// path by literal concatenation inside QStringLiteral.
const QString kFourPeaks = QStringLiteral(TSCSIM_GLOW_CURVES_DIR "/glocanin-x002.csv");
const QString kNinePeaks = QStringLiteral(TSCSIM_GLOW_CURVES_DIR "/glocanin-x009.csv");

// One window is shared by every benchmark in the run. It is destroyed in main before the
// application object goes out of scope.
std::unique_ptr<ui::TAnalysisWindow> shownWindow;

// Created, sized and shown on the first call only. The first call processes events so that the
// layout and first paint happen before any timing. Later calls return the same window, so each
// benchmark must leave it without curves.
ui::TAnalysisWindow& Window()
{
    if (!shownWindow) {
        shownWindow = std::make_unique<ui::TAnalysisWindow>();
        shownWindow->resize(1280, 860);
        shownWindow->show();
        QApplication::processEvents();
    }
    return *shownWindow;
}

void RemoveCurves(ui::TAnalysisWindow& window)
{
    QAction* remove = window.findChild<QAction*>(QStringLiteral("ActionRemoveCurve"));
    // Each trigger has to remove at least one curve, or this loop never ends.
    while (!window.Curves().empty())
        remove->trigger();
}

void BM_WindowLoadAutoFit(benchmark::State& state)
{
    ui::TAnalysisWindow& window = Window();
    QString failure;
    // A failure records its text here instead of opening a dialog that would block the run. The
    // shower is cleared at the end because it captures the local `failure` by reference.
    ui::SetErrorBoxShower([&](QWidget*, const QString&, const QString& text) { failure = text; });
    for (auto _ : state) {
        if (!window.OpenFiles({kFourPeaks}) || !window.AutoStartValues() || !window.StartFit()) {
            state.SkipWithError("the window refused the fit");
            break;
        }
        // StartFit only starts the fit in the worker threads. Wait blocks until it is done, so the
        // fit's whole time counts.
        window.Runner()->Wait();
        QApplication::processEvents();  // the plot and the table are drawn
        // Removal is untimed so that every iteration opens the file into an empty window.
        state.PauseTiming();
        RemoveCurves(window);
        state.ResumeTiming();
    }
    ui::SetErrorBoxShower(nullptr);
    // The recorded failure text is reported after the loop, even when every iteration completed.
    if (!failure.isEmpty())
        state.SkipWithError(qPrintable(failure));
}
BENCHMARK(BM_WindowLoadAutoFit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FitCommand(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess command;
        // The output is discarded, so only the process start, reading and fit are timed.
        command.setStandardOutputFile(QProcess::nullDevice());
        command.start(QStringLiteral(TSCSIM_FIT_PROGRAM), {QStringLiteral("--json"), kFourPeaks});
        // The process gets 600000 ms (ten minutes). A timeout or a non-zero exit ends the
        // benchmark.
        if (!command.waitForFinished(600000) || command.exitCode() != 0) {
            state.SkipWithError("tscsim-fit failed");
            break;
        }
    }
}
BENCHMARK(BM_FitCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four first-order peaks on `points` temperatures, fitted as they are.
ui::TAnalysisCurve LongCurve(std::size_t points)
{
    ui::TAnalysisCurve curve;
    curve.name = "long";
    // Each row is Im, Tm, E. The same values fill both the setup and the outcome's JSON, so the
    // drawn fit matches the curve exactly.
    const double peaks[][3] = {{400, 417, 1.38}, {540, 456, 1.48}, {830, 484, 1.58}, {1000, 512, 2.0}};
    nlohmann::ordered_json components = nlohmann::ordered_json::array();
    for (const auto& p : peaks) {
        fitting::TComponentParameters parameters;
        parameters.Im.value = p[0];
        parameters.Tm.value = p[1];
        parameters.E.value = p[2];
        curve.setup.components.push_back(parameters);
        components.push_back({{"model", "first"}, {"Im", p[0]}, {"Tm", p[1]}, {"E", p[2]}});
    }
    for (std::size_t i = 0; i < points; ++i)
        curve.T.push_back(300 + 260.0 * double(i) / double(points - 1));
    const fitting::TModelCurves exact = fitting::EvaluateModel(curve.setup, curve.T, 300);
    curve.I = exact.total;
    for (std::size_t i = 0; i < points; ++i)
        curve.I[i] *= 1 + 1e-3 * std::sin(double(i));  // some scatter for the residuals
    // This T0 of 300 matches the one passed to EvaluateModel above.
    curve.outcome = ui::OutcomeFromJson({{"components", components}, {"T0", 300}}, curve);
    return curve;
}

void BM_RedrawFitPlot(benchmark::State& state)
{
    ui::TAnalysisWindow& window = Window();
    RemoveCurves(window);
    window.AddCurve(LongCurve(std::size_t(state.range(0))));
    QApplication::processEvents();
    ui::TFitPlot* plot = window.Plot();
    for (auto _ : state)
        plot->replot(QCustomPlot::rpImmediateRefresh);
    // The count is read back from the plot, confirming how many measured points were drawn.
    state.counters["points"] = double(plot->Measured()->dataCount());
    RemoveCurves(window);
}
BENCHMARK(BM_RedrawFitPlot)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A repaint of the plot (10⁵ points) while the nine-peak curve is fitted
// with many starts on every core.
void BM_RedrawDuringFit(benchmark::State& state)
{
    ui::TAnalysisWindow& window = Window();
    RemoveCurves(window);
    if (!window.OpenFiles({kNinePeaks}) || !window.AutoStartValues()) {
        state.SkipWithError("no start values");
        return;
    }
    // 10000 starts keep the fit busy through the timed repaints. fit_running records whether that
    // held until the end.
    window.SetStartCount(10000);
    if (!window.StartFit()) {
        state.SkipWithError("the fit did not start");
        return;
    }
    ui::TFitPlot* plot = window.Plot();
    for (auto _ : state) {
        plot->replot(QCustomPlot::rpImmediateRefresh);
        QApplication::processEvents();
    }
    state.counters["fit_running"] = window.Runner()->IsRunning() ? 1 : 0;
    window.CancelFit();
    window.Runner()->Wait();
    // The start count is set back to 60 so that later benchmarks on the shared window do not
    // inherit 10000.
    window.SetStartCount(60);
    RemoveCurves(window);
}
BENCHMARK(BM_RedrawDuringFit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is used unless the caller chose one, so the benchmarks run without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The benchmark flags are taken out of argv before the application reads the rest.
    benchmark::Initialize(&argc, argv);
    ui::TApplication application(argc, argv);
    model::SetFloatEnvironment();
    benchmark::RunSpecifiedBenchmarks();
    // The window is destroyed while the application object still exists.
    shownWindow.reset();
    benchmark::Shutdown();
    return 0;
}
