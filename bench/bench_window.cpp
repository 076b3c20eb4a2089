// The compute command through the window (lists and chart filled and drawn)
// against the curve command on the same inputs; opening results files of a
// million lines and of the largest size accepted, with the peak memory it
// takes; and the chart's redraw of a million-point curve while the user zooms
// and drags.
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include "MillionPointCurve.h"
#include "model/FloatEnvironment.h"
#include "model/ResultLine.h"
#include "resultfiles/ResultFiles.h"
#include "ui/Unit1.h"
#include "ui/chart/TscChart.h"
#include "ui/common/Application.h"
#include "ui/common/ErrorBox.h"

namespace {

// Form1 as the user sees it, shown once for all benchmarks; it goes before
// the application object does.
std::unique_ptr<ui::TForm1> shownWindow;

ui::TForm1& Window()
{
    if (!shownWindow) {
        shownWindow = std::make_unique<ui::TForm1>();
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
    ui::TForm1& form = Window();
    form.Edit6->setText(EndTemperature(state));
    QString failure;
    ui::SetErrorBoxShower([&](QWidget*, const QString&, const QString& text) { failure = text; });
    for (auto _ : state) {
        form.Button1Click();
        QApplication::processEvents();  // the lists and the tab are drawn
    }
    ui::SetErrorBoxShower(nullptr);
    if (!failure.isEmpty())
        state.SkipWithError(qPrintable(failure));
    state.counters["steps"] = double(form.Chart1->PointCount());
}
BENCHMARK(BM_WindowCompute)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_CurveCommand)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// --- Opening results files ---------------------------------------------------

struct TResultsFile {
    QString path;  // empty when it could not be written
    qint64 lines = 0;
};

// A results file as the window saves it: `lines` result lines, or as many as
// fit into `maxBytes`.
TResultsFile WriteResultsFile(const QTemporaryDir& dir, qint64 lines, qint64 maxBytes)
{
    TResultsFile results{dir.filePath(QStringLiteral("results-%1.txt").arg(lines)), 0};
    QFile file(results.path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray chunk;
    qint64 written = 0;
    for (qint64 i = 0; i < lines; ++i, ++results.lines) {
        const double T = 200.0 + double(i);
        const std::string line = model::FormatResultLine(T, 1.37284766811586e-11 * double(i % 977) / 977) + "\r\n";
        if (written + chunk.size() + qint64(line.size()) > maxBytes)
            break;
        chunk.append(line.data(), qsizetype(line.size()));
        if (chunk.size() > (1 << 20)) {
            written += file.write(chunk);
            chunk.clear();
        }
    }
    written += file.write(chunk);
    if (!file.flush() || written != file.size())
        return {};
    return results;
}

// The process's resident memory (VmRSS) or its peak (VmHWM), in bytes.
qint64 MemoryBytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::stoll(line.substr(key.size() + 1)) * 1024;
    }
    return -1;
}

// Starts a new peak at the memory resident now (Linux 4.0 and later).
bool ResetPeakMemory()
{
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.close();
    return bool(clearRefs) && MemoryBytes("VmHWM") <= MemoryBytes("VmRSS") + (1 << 20);
}

// 開く on a file, through the window's own command, until the list is drawn.
void OpenThroughTheWindow(benchmark::State& state, const TResultsFile& file)
{
    const QString& path = file.path;
    ui::TForm1& form = Window();
    form.PageControl1->setCurrentIndex(0);
    form.RunFileDialog = [&](QFileDialog& dialog) {
        dialog.selectFile(path);
        return true;
    };
    QString failure;
    ui::SetErrorBoxShower([&](QWidget*, const QString&, const QString& text) { failure = text; });
    const qint64 size = QFile(path).size();
    double peakPerFileByte = 0;
    for (auto _ : state) {
        state.PauseTiming();
        form.Button2Click();  // the list empty again, its memory given back
        QApplication::processEvents();
        const bool peakKnown = ResetPeakMemory();
        const qint64 before = MemoryBytes("VmRSS");
        state.ResumeTiming();
        form.Button4Click();
        QApplication::processEvents();  // the list is drawn
        state.PauseTiming();
        if (peakKnown)
            peakPerFileByte = std::max(peakPerFileByte, double(MemoryBytes("VmHWM") - before) / double(size));
        state.ResumeTiming();
    }
    ui::SetErrorBoxShower(nullptr);
    form.RunFileDialog = nullptr;
    if (!failure.isEmpty())
        state.SkipWithError(qPrintable(failure));
    // Every line of the file, and the empty one after its last line break.
    if (form.Memo1->document()->lineCount() != file.lines + 1)
        state.SkipWithError("the list does not hold the file's lines");
    state.counters["MB"] = double(size) / 1e6;
    state.counters["lines"] = double(file.lines);
    if (peakPerFileByte > 0)
        state.counters["peak_per_file_byte"] = peakPerFileByte;
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

QTemporaryDir& BenchFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// range(0): the file's lines.
void BM_WindowOpen(benchmark::State& state)
{
    const TResultsFile file = WriteResultsFile(BenchFolder(), state.range(0), resultfiles::kMaxResultsFileBytes);
    if (file.path.isEmpty()) {
        state.SkipWithError("cannot write the results file");
        return;
    }
    OpenThroughTheWindow(state, file);
    QFile::remove(file.path);
}
BENCHMARK(BM_WindowOpen)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The largest file the list accepts (256 MiB of result lines).
void BM_WindowOpenLargestFile(benchmark::State& state)
{
    const TResultsFile file = WriteResultsFile(BenchFolder(), qint64(1) << 40, resultfiles::kMaxResultsFileBytes);
    if (file.path.isEmpty()) {
        state.SkipWithError("cannot write the results file");
        return;
    }
    OpenThroughTheWindow(state, file);
    QFile::remove(file.path);
}
BENCHMARK(BM_WindowOpenLargestFile)->Unit(benchmark::kMillisecond)->Iterations(2);

// The file part alone, for comparison.
void BM_LoadResultsText(benchmark::State& state)
{
    const TResultsFile file = WriteResultsFile(BenchFolder(), state.range(0), resultfiles::kMaxResultsFileBytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(resultfiles::LoadResultsText(file.path).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(file.path).size());
    QFile::remove(file.path);
}
BENCHMARK(BM_LoadResultsText)->Arg(1000000)->Unit(benchmark::kMillisecond);

// range(0): 0 the whole curve, 1 zoomed to a tenth and dragged on every redraw.
void BM_ChartReplotMillionPoints(benchmark::State& state)
{
    ui::TTscChart chart;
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
            if (chart.xAxis->range().upper + dragStep > whole.upper ||
                chart.xAxis->range().lower - dragStep < whole.lower)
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
    ui::TApplication application(argc, argv);
    model::SetFloatEnvironment();
    benchmark::RunSpecifiedBenchmarks();
    shownWindow.reset();
    benchmark::Shutdown();
    return 0;
}
