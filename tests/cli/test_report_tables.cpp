// The commands' aligned tables: a cell wider than its column's usual width
// (values near 1e+302 have more characters than the widths were made for)
// widens the column instead of running into its neighbour.
#include <cstddef>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analyze/Report.h"
#include "fit/FitReport.h"

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The column where each word of `line` ends.
std::vector<std::size_t> WordEnds(const std::string& line)
{
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != ' ' && (i + 1 == line.size() || line[i + 1] == ' '))
            ends.push_back(i + 1);
    }
    return ends;
}

analysis::TPeak Peak(double Tm, double Im, double T1, double T2)
{
    analysis::TPeak p;
    p.Tm = Tm;
    p.Im = Im;
    p.T1 = T1;
    p.T2 = T2;
    return p;
}

// The analysis table: each cell right-aligned under its title, the columns
// one space apart at least, for ordinary values and for the widest ones.
TEST(ReportTables, ThePeakTableNeverRunsColumnsTogether)
{
    const double huge = -1.2345678901234567e302;
    struct Case {
        const char* name;
        analysis::TPeak peak;
        double energy;
    };
    const Case cases[] = {
        {"a usual peak", Peak(417.21245, 1.2345e-11, 400.5, 430.25), 0.812345},
        {"near 1e302", Peak(1.2345678e302, huge, -1.5e302, 1.5e302), huge},
        {"near the smallest", Peak(4.9406564584124654e-324, -2.2250738585072014e-308, -1e-300, 1e-300), -1e-300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cli::TFileAnalysis file;
        file.file = "a.txt";
        file.analysis.search.peaks = {c.peak, c.peak};
        analysis::TPeakShape shape;
        shape.generalOrder.tau = c.energy;
        shape.generalOrder.delta = c.energy;
        shape.generalOrder.omega = c.energy;
        shape.order = c.energy;
        file.analysis.shapes = {shape, shape};
        cli::TAnalyzeReport report;
        report.files = {file};
        const std::vector<std::string> lines = Lines(cli::ReportTable(report));
        ASSERT_GE(lines.size(), 5u);
        const std::string& titles = lines[2];
        // The titles' right edges, one per column but the first (no title).
        const std::vector<std::size_t> titleEnds = WordEnds(titles);
        std::vector<std::size_t> columnEnds;
        for (std::size_t i = 0; i < titleEnds.size(); ++i) {
            // "Tm [K]" is two words: a column ends where a word ending in "]"
            // or a one-word title ends.
            const bool unitFollows = i + 1 < titleEnds.size() && titles[titleEnds[i] + 1] == '[';
            if (!unitFollows)
                columnEnds.push_back(titleEnds[i]);
        }
        ASSERT_EQ(columnEnds.size(), 10u) << titles;
        for (std::size_t row = 3; row < 5; ++row) {
            SCOPED_TRACE(lines[row]);
            const std::vector<std::string> words = Words(lines[row]);
            ASSERT_EQ(words.size(), 11u) << "one word per cell";
            const std::vector<std::size_t> ends = WordEnds(lines[row]);
            EXPECT_EQ(std::vector<std::size_t>(ends.begin() + 1, ends.end()), columnEnds) << titles;
        }
    }
}

// The model scan of the fit: fixed widths, and a space after every cell.
TEST(ReportTables, TheScanTableNeverRunsColumnsTogether)
{
    fitting::TModelScan scan;
    for (const double value : {12.5, -1.2345678e302, 1.2345678e-302}) {
        fitting::TScanEntry entry;
        entry.components = scan.entries.size() + 1;
        fitting::TFitResult result;
        result.fom = value;
        result.chi2Reduced = value;
        result.aic = value;
        result.bic = value;
        result.converged = true;
        entry.result = result;
        scan.entries.push_back(entry);
    }
    const std::vector<std::string> lines = Lines(cli::ScanTable(scan));
    ASSERT_GE(lines.size(), 5u);
    for (std::size_t row = 2; row < 5; ++row) {
        SCOPED_TRACE(lines[row]);
        const std::vector<std::string> words = Words(lines[row]);
        const std::size_t given = row == 2 ? 1 : 0;  // "1 (given)"
        EXPECT_EQ(words.size(), 5u + given);
    }
}

}  // namespace
