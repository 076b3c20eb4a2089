// Saving and opening a results list of a million lines (about 36 MB), against
// writing and reading the same bytes with plain QFile calls in the same run;
// opening it behind a Shift-JIS header, and opening a file near the 256 MiB
// limit. Rates are of wall-clock time: waiting for the disk counts.
#include "resultfiles/ResultFiles.h"

#include "fileio/AtomicFile.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

constexpr int kLines = 1000000;

// A million lines shaped like the default run's: some of its lines over and
// over, each followed by '\n' as the results list holds them.
const QString& ListText()
{
    static const QString text = [] {
        const QStringList run = {
            QStringLiteral("    200      1.12952379978759E-20"),
            QStringLiteral("    201      1.4228297395304E-20"),
            QStringLiteral("    300      5.88455928311869E-14"),
            QStringLiteral("    400      2.4387440312561E-12"),
        };
        QString all;
        all.reserve(kLines * (run.front().size() + 1));
        for (int i = 0; i < kLines; ++i)
            all += run[i % run.size()] + QLatin1Char('\n');
        return all;
    }();
    return text;
}

// The same list as the file holds it.
const QByteArray& FileBytes()
{
    static const QByteArray bytes = ListText().toUtf8().replace("\n", "\r\n");
    return bytes;
}

std::string_view FileView()
{
    return std::string_view(FileBytes().constData(), std::size_t(FileBytes().size()));
}

// The header line in code page 932, then the million lines: decoded as
// Shift-JIS.
const QByteArray& ShiftJisBytes()
{
    static const QByteArray bytes = "%\x89\xb7\x93\x78[K]     \x93\x64\x97\xac[A]\r\n" + FileBytes();
    return bytes;
}

// The million lines over and over, up to 255 MiB.
const QByteArray& LargeBytes()
{
    static const QByteArray bytes = [] {
        const qsizetype size = qsizetype(255) << 20;
        QByteArray all = FileBytes().repeated(int(size / FileBytes().size()) + 1);
        all.truncate(all.lastIndexOf('\n', size - 1) + 1);
        return all;
    }();
    return bytes;
}

QString FilePath(const char* name)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    return dir.filePath(QString::fromLatin1(name));
}

void BM_SaveResultsText(benchmark::State& state)
{
    const QString path = FilePath("save.txt");
    for (auto _ : state)
        resultfiles::SaveResultsText(path, ListText());
    state.SetBytesProcessed(state.iterations() * FileBytes().size());
}

// The save without its line-break conversion: the cost of the atomic replace.
void BM_WriteFileAtomically(benchmark::State& state)
{
    const QString path = FilePath("atomic.txt");
    for (auto _ : state)
        fileio::WriteFileAtomically(QFile::encodeName(path).toStdString(), FileView());
    state.SetBytesProcessed(state.iterations() * FileBytes().size());
}

void BM_PlainQFileWrite(benchmark::State& state)
{
    const QString path = FilePath("plain-write.txt");
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(FileBytes()) != FileBytes().size()) {
            state.SkipWithError("plain write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * FileBytes().size());
}

void BM_LoadResultsText(benchmark::State& state)
{
    const QString path = FilePath("load.txt");
    fileio::WriteFileAtomically(QFile::encodeName(path).toStdString(), FileView());
    for (auto _ : state)
        benchmark::DoNotOptimize(resultfiles::LoadResultsText(path));
    state.SetBytesProcessed(state.iterations() * FileBytes().size());
}

void BM_LoadResultsTextShiftJis(benchmark::State& state)
{
    const QString path = FilePath("load-shift-jis.txt");
    fileio::WriteFileAtomically(QFile::encodeName(path).toStdString(),
                                std::string_view(ShiftJisBytes().constData(), std::size_t(ShiftJisBytes().size())));
    for (auto _ : state)
        benchmark::DoNotOptimize(resultfiles::LoadResultsText(path));
    state.SetBytesProcessed(state.iterations() * ShiftJisBytes().size());
}

void BM_LoadResultsText255MiB(benchmark::State& state)
{
    const QString path = FilePath("load-large.txt");
    fileio::WriteFileAtomically(QFile::encodeName(path).toStdString(),
                                std::string_view(LargeBytes().constData(), std::size_t(LargeBytes().size())));
    for (auto _ : state)
        benchmark::DoNotOptimize(resultfiles::LoadResultsText(path));
    state.SetBytesProcessed(state.iterations() * LargeBytes().size());
    QFile::remove(path);
}

void BM_PlainQFileReadAll(benchmark::State& state)
{
    const QString path = FilePath("plain-read.txt");
    fileio::WriteFileAtomically(QFile::encodeName(path).toStdString(), FileView());
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("plain open failed");
            break;
        }
        benchmark::DoNotOptimize(file.readAll());
    }
    state.SetBytesProcessed(state.iterations() * FileBytes().size());
}

BENCHMARK(BM_SaveResultsText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFileAtomically)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainQFileWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadResultsText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadResultsTextShiftJis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadResultsText255MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainQFileReadAll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
