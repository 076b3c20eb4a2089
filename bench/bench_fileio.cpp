// Reading and writing files of a million lines (about 36 MB): the bounded
// read, the decoding and the measured-curve reader against a plain read() of
// the same file, and the atomic write against a plain write() in the same
// run. Rates are of wall-clock time.
#include "fileio/AtomicFile.h"
#include "fileio/FileRead.h"
#include "fileio/MeasuredCurve.h"
#include "fileio/TextDecoding.h"
#include "model/ResultLine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kLines = 1000000;

// A million result lines as the program saves them: a curve from 200 K in
// 1 K steps, CR LF breaks.
const std::string& ResultsText()
{
    static const std::string text = [] {
        std::string all;
        all.reserve(std::size_t(kLines) * 40);
        for (int i = 0; i < kLines; ++i) {
            const double T = 200 + i;
            all += model::FormatResultLine(T, 1.12952379978759E-20 * (1 + (i % 997) * 1e-3));
            all += "\r\n";
        }
        return all;
    }();
    return text;
}

// The same points as comma-separated values with a header line.
const std::string& CsvText()
{
    static const std::string text = [] {
        std::string all = "T_K,signal\n";
        all.reserve(std::size_t(kLines) * 32);
        for (int i = 0; i < kLines; ++i)
            all += std::to_string(200 + i) + ".25," + std::to_string(1 + i % 997) + ".5e-12\n";
        return all;
    }();
    return text;
}

// The results text behind a Shift-JIS header: decoded by code page 932.
const std::string& ShiftJisText()
{
    static const std::string text = "%\x89\xb7\x93\x78[K]     \x93\x64\x97\xac[A]\r\n" + ResultsText();
    return text;
}

// A folder for the run's files, removed with them at the end.
class TBenchFolder {
public:
    TBenchFolder()
    {
        std::string pattern = "/tmp/bench-fileio-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~TBenchFolder()
    {
        for (const char* name : {"results.txt", "curve.csv", "shift-jis.txt", "atomic.txt", "plain.txt"})
            ::unlink((path_ + "/" + name).c_str());
        ::rmdir(path_.c_str());
    }
    TBenchFolder(const TBenchFolder&) = delete;
    TBenchFolder& operator=(const TBenchFolder&) = delete;

    std::string Path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string FilePath(const std::string& name)
{
    static const TBenchFolder folder;
    return folder.Path(name);
}

// The file `name` with `text`, written once.
std::string FileWith(const std::string& name, const std::string& text)
{
    const std::string path = FilePath(name);
    if (::access(path.c_str(), F_OK) != 0)
        fileio::WriteFileAtomically(path, text);
    return path;
}

// open() and one read() of the whole file into a fresh buffer: the least
// any reader that holds the file in memory does.
void BM_PlainRead(benchmark::State& state)
{
    const std::string path = FileWith("results.txt", ResultsText());
    const std::size_t size = ResultsText().size();
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        const std::unique_ptr<char[]> bytes(new char[size]);
        const ssize_t got = ::read(fd, bytes.get(), size);
        ::close(fd);
        if (got != ssize_t(size)) {
            state.SkipWithError("plain read failed");
            break;
        }
        benchmark::DoNotOptimize(bytes.get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(ResultsText().size()));
}

void BM_ReadFileBounded(benchmark::State& state)
{
    const std::string path = FileWith("results.txt", ResultsText());
    for (auto _ : state)
        benchmark::DoNotOptimize(fileio::ReadFileBounded(path, std::size_t(1) << 30));
    state.SetBytesProcessed(state.iterations() * int64_t(ResultsText().size()));
}

// Reading and decoding: UTF-8 is checked, not copied.
void BM_ReadTextFileUtf8(benchmark::State& state)
{
    const std::string path = FileWith("results.txt", ResultsText());
    for (auto _ : state)
        benchmark::DoNotOptimize(fileio::ReadTextFile(path, std::size_t(1) << 30));
    state.SetBytesProcessed(state.iterations() * int64_t(ResultsText().size()));
}

void BM_ReadTextFileShiftJis(benchmark::State& state)
{
    const std::string path = FileWith("shift-jis.txt", ShiftJisText());
    for (auto _ : state)
        benchmark::DoNotOptimize(fileio::ReadTextFile(path, std::size_t(1) << 30));
    state.SetBytesProcessed(state.iterations() * int64_t(ShiftJisText().size()));
}

void BM_ReadMeasuredCurveResultsFile(benchmark::State& state)
{
    const std::string path = FileWith("results.txt", ResultsText());
    for (auto _ : state)
        benchmark::DoNotOptimize(fileio::ReadMeasuredCurve(path));
    state.SetBytesProcessed(state.iterations() * int64_t(ResultsText().size()));
}

void BM_ReadMeasuredCurveCsv(benchmark::State& state)
{
    const std::string path = FileWith("curve.csv", CsvText());
    for (auto _ : state)
        benchmark::DoNotOptimize(fileio::ReadMeasuredCurve(path));
    state.SetBytesProcessed(state.iterations() * int64_t(CsvText().size()));
}

// The parse alone, of text already in memory.
void BM_ParseMeasuredCurve(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fileio::ParseMeasuredCurve(ResultsText(), "results.txt"));
    state.SetBytesProcessed(state.iterations() * int64_t(ResultsText().size()));
}

void BM_WriteFileAtomically(benchmark::State& state)
{
    const std::string path = FilePath("atomic.txt");
    for (auto _ : state)
        fileio::WriteFileAtomically(path, ResultsText());
    state.SetBytesProcessed(state.iterations() * int64_t(ResultsText().size()));
}

// write() and fsync() of the same bytes in place: what the atomic write
// adds is the temporary file, the rename and the folder sync.
void BM_PlainWriteAndSync(benchmark::State& state)
{
    const std::string path = FilePath("plain.txt");
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const ssize_t written = ::write(fd, ResultsText().data(), ResultsText().size());
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        if (written != ssize_t(ResultsText().size()) || !synced) {
            state.SkipWithError("plain write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(ResultsText().size()));
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFileBounded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTextFileUtf8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTextFileShiftJis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadMeasuredCurveResultsFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadMeasuredCurveCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseMeasuredCurve)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFileAtomically)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteAndSync)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
