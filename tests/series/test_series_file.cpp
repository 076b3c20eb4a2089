// The series file: its columns, paths, units and the rows it refuses, each
// refusal naming the row.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "series/SeriesFile.h"
#include "support/Files.h"

namespace {

using series::ReadSeriesFile;
using series::TSeries;

// A small curve from `T0` upwards in 1 K steps.
std::string CurveText(double T0, int points = 10)
{
    // Ten points from T0 upward: for example, CurveText(250) covers 250–259 K with currents from
    // 1e-12 to 1e-11.
    std::string text = "T,I\n";
    for (int i = 0; i < points; ++i)
        text += std::to_string(T0 + i) + "," + std::to_string(1e-12 * (i + 1)) + "\n";
    return text;
}

class SeriesFile : public ::testing::Test {
protected:
    // Puts a.csv (from 250 K) and b.csv (from 260 K) in a subfolder and c.csv (from 240 K) beside
    // the series file. Relative paths in series files then resolve against the series file's
    // folder.
    void SetUp() override
    {
        ::mkdir(dir.Path("curves").c_str(), 0755);
        WriteFileBytes(dir.Path("curves/a.csv"), CurveText(250));
        WriteFileBytes(dir.Path("curves/b.csv"), CurveText(260));
        WriteFileBytes(dir.Path("c.csv"), CurveText(240));
    }

    // Every call overwrites the same series.csv and returns its path.
    std::string Write(const std::string& text)
    {
        WriteFileBytes(dir.Path("series.csv"), text);
        return dir.Path("series.csv");
    }

    TTempDir dir;
};

TEST_F(SeriesFile, ReadsEveryColumnWithPathsFromItsFolder)
{
    const std::string path = Write("# a Tstop and dwell series\n"
                                   "file,beta,tstop,dwell_T,dwell_t,dose\n"
                                   "curves/a.csv,5,300,,,1\n"
                                   "\n"
                                   "curves/b.csv,  2.5 ,,280,600,0.5\n"
                                   "% the last row's path is absolute\n" +
                                   dir.Path("c.csv") + ",1e1,,,,2\n");
    const TSeries s = ReadSeriesFile(path);
    ASSERT_EQ(s.curves.size(), 3u);
    EXPECT_TRUE(s.doseGiven);
    // A tstop on any one row makes the series partial heating.
    EXPECT_TRUE(s.IsPartialHeating());
    EXPECT_EQ(s.curves[0].path, dir.Path("curves/a.csv"));
    // file keeps the path as written, while path is resolved against the series file's folder.
    EXPECT_EQ(s.curves[0].file, "curves/a.csv");
    EXPECT_EQ(s.curves[0].line, 3u);
    EXPECT_EQ(s.curves[0].history.BetaKPerMin, 5);
    EXPECT_EQ(*s.curves[0].history.TstopK, 300);
    EXPECT_FALSE(s.curves[0].history.Dwell);
    EXPECT_EQ(s.curves[0].T0(), 250);
    EXPECT_EQ(s.curves[1].line, 5u);
    EXPECT_EQ(s.curves[1].history.BetaKPerMin, 2.5);
    EXPECT_FALSE(s.curves[1].history.TstopK);
    EXPECT_EQ(s.curves[1].history.Dwell->TK, 280);
    EXPECT_EQ(s.curves[1].history.Dwell->TimeS, 600);
    EXPECT_EQ(s.curves[1].history.Dose, 0.5);
    EXPECT_EQ(s.curves[2].path, dir.Path("c.csv"));
    EXPECT_EQ(s.curves[2].history.BetaKPerMin, 10);
    EXPECT_EQ(s.curves[2].curve.T.size(), 10u);
}

TEST_F(SeriesFile, ColumnsInAnyOrderAndPolarisation)
{
    // Semicolons separate the fields here, so "330,5" is a decimal. Columns are matched by name,
    // and Tp (temperature) and tp (time) are distinct.
    const TSeries s =
        ReadSeriesFile(Write("Ep;tp;Tp;file;beta;Td\n2;300;330,5;curves/a.csv;5;\n1;60;320;c.csv;5;310\n"));
    ASSERT_EQ(s.curves.size(), 2u);
    EXPECT_FALSE(s.doseGiven);
    EXPECT_FALSE(s.IsPartialHeating());
    const kinetics::TPolarisation& p = *s.curves[0].history.Polarisation;
    EXPECT_EQ(p.TpK, 330.5);  // a decimal comma where semicolons separate
    EXPECT_EQ(p.TimeS, 300);
    EXPECT_EQ(p.Ep, 2);
    EXPECT_EQ(p.TdK, 330.5);  // Td empty: the field is removed at Tp
    // The second row gives Td explicitly, so it is kept rather than taken from Tp.
    EXPECT_EQ(s.curves[1].history.Polarisation->TdK, 310);
}

TEST_F(SeriesFile, CelsiusHoldsForTheCurvesAndTheHistoryAlike)
{
    fileio::TCurveReadOptions options;
    options.temperatureUnit = fileio::TTemperatureUnit::Celsius;
    WriteFileBytes(dir.Path("celsius.csv"), CurveText(-20));
    // With Celsius, tstop 30 and dwell_T 10 become 303.15 K and 283.15 K. The curve starting at
    // −20 °C starts at 253.15 K. dwell_t stays in seconds.
    const TSeries s = ReadSeriesFile(Write("file,beta,tstop,dwell_T,dwell_t\ncelsius.csv,5,30,10,60\n"), options);
    EXPECT_DOUBLE_EQ(s.curves[0].T0(), 253.15);
    EXPECT_DOUBLE_EQ(*s.curves[0].history.TstopK, 303.15);
    EXPECT_DOUBLE_EQ(s.curves[0].history.Dwell->TK, 283.15);
}

TEST_F(SeriesFile, RefusesBadRowsNamingThem)
{
    struct TCase {
        const char* what;
        std::string text;
        std::string message;  // a part of it
    };
    const TCase cases[] = {
        {"missing curve", "file,beta\ncurves/a.csv,5\nnone.csv,5\n", "3 行目: ファイル " + dir.Path("none.csv")},
        {"beta zero", "file,beta\ncurves/a.csv,0\n", "2 行目: 昇温速度 beta は 0 より大きく"},
        {"beta negative", "# c\nfile,beta\ncurves/a.csv,-5\n", "3 行目: 昇温速度 beta"},
        {"beta empty", "file,beta\ncurves/a.csv,\n", "2 行目: beta が空"},
        {"tstop below start", "file,beta,tstop\ncurves/a.csv,5,240\n", "2 行目: 部分加熱の終わりの温度 Tstop"},
        {"not a number", "file,beta,tstop\ncurves/a.csv,5,3oo\n", "2 行目: tstop の '3oo' は有限の数ではありません"},
        {"infinite", "file,beta\ncurves/a.csv,inf\n", "2 行目: beta の 'inf'"},
        {"unknown column", "file,beta,Tstop\ncurves/a.csv,5,300\n", "1 行目: 列名 'Tstop' は使えません"},
        {"repeated column", "file,beta,beta\ncurves/a.csv,5,5\n", "列 'beta' が二つ"},
        {"no beta column", "file,tstop\ncurves/a.csv,300\n", "file と beta の列が必要"},
        {"no header", "# nothing\n\n", "見出しの行"},
        {"no rows", "file,beta\n# none\n", "曲線の行がありません"},
        {"too many fields", "file,beta\ncurves/a.csv,5,6\n", "2 行目: 見出しより多く"},
        {"dwell half given", "file,beta,dwell_T,dwell_t\ncurves/a.csv,5,280,\n", "dwell_T と dwell_t の両方"},
        {"dose on some rows", "file,beta,dose\ncurves/a.csv,5,1\ncurves/b.csv,5,\n", "3 行目: dose が一部の行"},
        {"polarisation incomplete", "file,beta,Tp,tp\ncurves/a.csv,5,300,60\n", "Tp, tp, Ep"},
        {"Td without polarisation", "file,beta,Td\ncurves/a.csv,5,300\n", "Td は分極"},
        {"Td above Tp", "file,beta,Tp,tp,Ep,Td\ncurves/a.csv,5,300,60,1,310\n", "2 行目: 電界を切る温度 Td"},
        {"dose zero", "file,beta,dose\ncurves/a.csv,5,0\n", "2 行目: 線量の比 dose"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write(c.text);
        const std::string message = MessageOf([&] { ReadSeriesFile(path); });
        EXPECT_NE(message.find("シリーズファイル " + path), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // A series file that is missing is refused with its own path in the message.
    EXPECT_NE(MessageOf([&] { ReadSeriesFile(dir.Path("absent.csv")); }).find(dir.Path("absent.csv")),
              std::string::npos);
}

}  // namespace
