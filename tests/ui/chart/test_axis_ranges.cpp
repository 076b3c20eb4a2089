// The axis ranges: the pure functions that find them, and a chart that fits
// its axes with them.
#include "ui/chart/AxisRanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "ChartTestSupport.h"

using namespace ui;

namespace {

// NaN and infinity stand for keys and values that no axis can place, and the tests use them to
// check which points each function skips or moves.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ------------------------------------------------------ pure functions ---

TEST(AxisRanges, SortByKeyPutsNaNLastAndKeepsTiesInOrder)
{
    // The two keys equal to 1 carry values 10 and 11 so that tie order can be checked. The -inf
    // key must sort first and the NaN key last.
    QVector<double> keys = {3, kNaN, 1, 2, 1, -kInf};
    QVector<double> values = {30, 99, 10, 20, 11, -1};
    // SortByKey reorders both vectors together, so every value stays paired with its key.
    SortByKey(keys, values);
    ASSERT_EQ(keys.size(), 6);
    EXPECT_EQ(keys.mid(0, 5), (QVector<double>{-kInf, 1, 1, 2, 3}));
    EXPECT_TRUE(std::isnan(keys[5]));
    // The value 99 was paired with NaN, so it ends up last. The value 10 stays before 11 because
    // equal keys keep their input order.
    EXPECT_EQ(values, (QVector<double>{-1, 10, 11, 20, 30, 99}));
    // Checking with KeyLess rather than plain < matters because any comparison with NaN is false.
    // KeyLess must rank NaN above every number for this check to pass.
    EXPECT_TRUE(std::is_sorted(keys.cbegin(), keys.cend(), KeyLess));
}

// VisibleSpan is checked against a linear scan. The expected span runs from the first key inside
// the closed range to one past the last key inside it.
TEST(AxisRanges, VisibleSpanIsTheKeysWithinTheRangeByBruteForce)
{
    // Sorted keys with repeats, an infinity and NaN at the end, against every
    // index tried one by one.
    std::mt19937 random(7);
    // Roughly one draw in ten turns a key into +inf, which sorts after every finite key.
    std::uniform_int_distribution<int> digit(0, 9);
    for (int round = 0; round < 300; ++round) {
        QVector<double> keys;
        // Sizes cycle from 0 to 11, so empty key vectors are tried too. Every fifth round appends
        // NaN, and the sort below moves it to the end.
        const int size = round % 12;
        for (int i = 0; i < size; ++i)
            keys.append(digit(random) == 0 ? kInf : digit(random));
        if (round % 5 == 0)
            keys.append(kNaN);
        std::sort(keys.begin(), keys.end(), KeyLess);
        // Odd rounds shift the lower bound by a half so that it falls between integer keys. The
        // upper bound adds 0 to 4.5, so zero-width ranges also occur. For example, an odd round
        // with digits 3 and 4 gives a = 2.5 and b = 4.5, so keys 3 and 4 are inside.
        const double a = digit(random) - 0.5 * (round % 2);
        const double b = a + digit(random) / 2.0;
        const QCPRange range(a, b);
        const TIndexSpan span = VisibleSpan(keys, range);
        qsizetype begin = keys.size();
        qsizetype end = 0;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            // NaN fails both comparisons and +inf fails the finite upper bound, so neither can
            // count as inside.
            if (keys[i] >= range.lower && keys[i] <= range.upper) {
                begin = std::min(begin, i);
                end = i + 1;
            }
        }
        // When no key lies in the range, the span only has to be empty; where it sits is not
        // checked.
        if (end == 0) {
            EXPECT_EQ(span.begin, span.end) << "round " << round;
        } else {
            EXPECT_EQ(span.begin, begin) << "round " << round;
            EXPECT_EQ(span.end, end) << "round " << round;
        }
    }
}

// DrawnValues puts NaN in place of each value that cannot be drawn on the chosen scale, so the
// curve breaks there.
TEST(AxisRanges, DrawnValuesLeaveGapsForWhatTheScaleCannotDraw)
{
    const QVector<double> keys = {1, 2, 3, 4, kNaN, 6};
    // Index 3 has an infinite value and index 4 has a NaN key, so neither can be drawn on any
    // scale. The zero at index 1 and the negative value at index 2 fail only on the log scale.
    const QVector<double> values = {1e-12, 0, -2e-12, kInf, 5e-12, 3e-12};
    const QVector<double> linear = DrawnValues(keys, values, false);
    const QVector<double> logarithmic = DrawnValues(keys, values, true);
    const bool drawnLinear[] = {true, true, true, false, false, true};
    const bool drawnLog[] = {true, false, false, false, false, true};
    for (int i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(IsDrawable(keys[i], values[i], false), drawnLinear[i]) << i;
        EXPECT_EQ(IsDrawable(keys[i], values[i], true), drawnLog[i]) << i;
        // NaN appears in the output exactly where IsDrawable says no.
        EXPECT_EQ(std::isnan(linear[i]), !drawnLinear[i]) << i;
        EXPECT_EQ(std::isnan(logarithmic[i]), !drawnLog[i]) << i;
        if (drawnLinear[i]) {
            // Values that can be drawn pass through unchanged.
            EXPECT_EQ(linear[i], values[i]) << i;
        }
    }
}

// UsableLinearRange turns the smallest and largest data values into a range the axis accepts.
// Zero-width spans are widened, and spans the axis cannot hold become kEmptyLinearRange.
TEST(AxisRanges, UsableRangesWidenWhatTheAxisCannotShow)
{
    struct TCase {
        double lower, upper;
        QCPRange linear;
    };
    // The single value 300 widens by 150 on each side, giving 150 to 450. In the same way, -4
    // widens by 2 on each side, giving -6 to -2. Negative zero is treated like zero. An infinite
    // bound, or a value too large to widen, gives the empty range.
    const TCase cases[] = {
        {-1, 2, QCPRange(-1, 2)},
        {300, 300, QCPRange(150, 450)},  // a single value: half its size either side
        {-4, -4, QCPRange(-6, -2)},
        {0, 0, QCPRange(0, 1)},  // nothing but zeros: whole units
        {-0.0, 0, QCPRange(0, 1)},
        {1e-300, 1e-300, QCPRange(-1e-270, 1e-270)},  // the narrowest span the axis takes
        {1e300, 1e300, kEmptyLinearRange},            // beyond the axis
        {-kInf, 1, kEmptyLinearRange},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(UsableLinearRange(c.lower, c.upper), c.linear) << c.lower << " " << c.upper;

    // A positive span passes through unchanged. The single value 2e-12 is widened by a factor of
    // ten on each side.
    EXPECT_EQ(UsableLogRange(1e-15, 1e-13), QCPRange(1e-15, 1e-13));
    EXPECT_EQ(UsableLogRange(2e-12, 2e-12), QCPRange(2e-13, 2e-11));  // a decade either side
    // However small the values, a range the axis takes that holds them.
    for (const double tiny : {1e-310, 4.9406564584124654e-324, 1e-290}) {
        const QCPRange range = UsableLogRange(tiny, 2 * tiny);
        EXPECT_TRUE(QCPRange::validRange(range)) << tiny;
        EXPECT_GT(range.lower, 0) << tiny;
        EXPECT_LE(range.lower, tiny) << tiny;
        EXPECT_GE(range.upper, 2 * tiny) << tiny;
    }
    // A span of six hundred decades is still accepted by the axis.
    EXPECT_TRUE(QCPRange::validRange(UsableLogRange(1e-300, 1e300)));
}

// FittedKeyRange ignores infinite and NaN keys. An input with no finite key yields
// kEmptyLinearRange.
TEST(AxisRanges, FittedRangesAgainstTheExtremesOfTheDrawnPoints)
{
    // Only keys 100 to 104 are finite. The values 9, 7 and 8 sit on the -inf, inf and NaN keys, so
    // they never reach any fit.
    const QVector<double> keys = {-kInf, 100, 101, 102, 103, 104, kInf, kNaN};
    const QVector<double> values = {9, 3e-12, 0, 5e-12, -1e-12, kNaN, 7, 8};
    EXPECT_EQ(FittedKeyRange(keys), QCPRange(100, 104));
    EXPECT_EQ(FittedKeyRange({}), kEmptyLinearRange);
    EXPECT_EQ(FittedKeyRange({kNaN, kNaN}), kEmptyLinearRange);

    const QCPRange all(100, 104);
    // The values at keys 100 to 104 are 3e-12, 0, 5e-12, -1e-12 and NaN. The linear fit takes
    // -1e-12 to 5e-12. The log fit keeps only the positive values, 3e-12 and 5e-12.
    EXPECT_EQ(FittedValueRange(keys, values, all, false), QCPRange(-1e-12, 5e-12));
    EXPECT_EQ(FittedValueRange(keys, values, all, true), QCPRange(3e-12, 5e-12));
    // The range 100.5 to 102 holds keys 101 and 102, whose values are 0 and 5e-12.
    EXPECT_EQ(FittedValueRange(keys, values, QCPRange(100.5, 102), false), QCPRange(0, 5e-12));
    EXPECT_EQ(FittedValueRange(keys, values, QCPRange(103, 104), true), kEmptyLogRange) << "nothing drawn there";
    // Only -1e-12 is drawable on the linear scale here. It widens by half its size on each side,
    // giving -1.5e-12 to -0.5e-12.
    EXPECT_EQ(FittedValueRange(keys, values, QCPRange(103, 104), false), QCPRange(-1.5e-12, -0.5e-12));

    // In view: the values shown there, or all of them when none can be drawn.
    EXPECT_EQ(ValueRangeForView(keys, values, QCPRange(101.5, 103), false), QCPRange(-1e-12, 5e-12));
    // Over 101.5 to 103 the view holds keys 102 and 103, whose values are 5e-12 and -1e-12. On the
    // log scale, 103 to 104 holds nothing positive, so the whole curve's log fit of 3e-12 to 5e-12
    // is used instead.
    EXPECT_EQ(ValueRangeForView(keys, values, QCPRange(103, 104), true), QCPRange(3e-12, 5e-12));
}

// On a linear axis the range shifts by the difference between the two positions: 150 minus 140
// moves it up by 10.
TEST(AxisRanges, ScrolledRangeFollowsThePointer)
{
    // What lay at 150 is now where the pointer is, at 140.
    EXPECT_EQ(ScrolledRange(QCPRange(100, 200), 150, 140, false), QCPRange(110, 210));
    EXPECT_EQ(ScrolledRange(QCPRange(100, 200), 140, 150, false), QCPRange(90, 190));
    // By factors on a logarithmic axis.
    const QCPRange log = ScrolledRange(QCPRange(1e-12, 1e-10), 1e-11, 1e-12, true);
    // The factor between the two positions is 10, so both bounds are multiplied by 10. Products
    // like these round, so the test allows for near equality.
    EXPECT_DOUBLE_EQ(log.lower, 1e-11);
    EXPECT_DOUBLE_EQ(log.upper, 1e-9);
    // A zero or negative position has no logarithm, and the range is left as it was.
    EXPECT_EQ(ScrolledRange(QCPRange(1e-12, 1e-10), 0, 1e-12, true), QCPRange(1e-12, 1e-10));
    EXPECT_EQ(ScrolledRange(QCPRange(1e-12, 1e-10), 1e-11, -1, true), QCPRange(1e-12, 1e-10));
}

// ------------------------------------------------------------ on the chart ---

TEST_F(ChartTest, SetSeriesFitsTheAxesToTheNewCurve)
{
    // The default run gives 201 steps from 200 K to 400 K. The key axis fits them with no extra
    // margin.
    ShowDefaultRun();
    EXPECT_EQ(chart->PointCount(), 201);
    EXPECT_EQ(chart->Series1()->dataCount(), 201);
    EXPECT_EQ(chart->xAxis->range().lower, 200);
    EXPECT_EQ(chart->xAxis->range().upper, 400);
    EXPECT_EQ(chart->yAxis->range().lower, run.I.first());  // the smallest current, at 200 K
    EXPECT_EQ(chart->yAxis->range().upper, *std::max_element(run.I.cbegin(), run.I.cend()));
    EXPECT_NEAR(chart->yAxis->range().upper, 1.37284766811586e-11, 1e-24);  // the peak

    // A second curve replaces the first and gets its own ranges.
    model::TTscInputTexts texts;
    // Only the start and end temperatures are set; every other input keeps the value it starts
    // with in TTscInputTexts.
    texts.T0 = "300";
    texts.Tend = "350";
    model::TTscParameters p;
    model::ReadTscInputs(texts, p);
    TCurve second;
    // ComputeTscCurve hands each point to the callback, which appends it to the second curve.
    model::ComputeTscCurve(p, [&](const model::TTscPoint& point) {
        second.T.append(point.T);
        second.I.append(point.I);
    });
    chart->SetSeries(second.T, second.I);
    EXPECT_EQ(chart->PointCount(), 51);
    EXPECT_EQ(chart->Series1()->dataCount(), 51);
    EXPECT_EQ(chart->xAxis->range(), QCPRange(300, 350));
    // The expected value range takes the first and last currents as its bounds, so this check
    // holds only while the second curve rises from its first step to its last.
    EXPECT_EQ(chart->yAxis->range(), QCPRange(second.I.first(), second.I.last()));
}

// FitAll returns both axes to the ranges that fitting the series gave, whatever zoom was applied
// in between.
TEST_F(ChartTest, FitAllUndoesZoomingAndClearEmptiesTheChart)
{
    ShowDefaultRun();
    const QCPRange keys = chart->xAxis->range();
    const QCPRange values = chart->yAxis->range();
    chart->xAxis->setRange(310, 320);
    chart->yAxis->setRange(-5e-12, 1e-13);
    chart->FitAll();
    EXPECT_EQ(chart->xAxis->range(), keys);
    EXPECT_EQ(chart->yAxis->range(), values);

    chart->xAxis->setRange(310, 320);
    // The menu action does the same as calling FitAll.
    chart->FitAllAction()->trigger();
    EXPECT_EQ(chart->xAxis->range(), keys);

    // After ClearSeries, both axes fall back to the range 0 to 1.
    chart->ClearSeries();
    EXPECT_EQ(chart->PointCount(), 0);
    EXPECT_EQ(chart->Series1()->dataCount(), 0);
    EXPECT_EQ(chart->xAxis->range(), QCPRange(0, 1));
    EXPECT_EQ(chart->yAxis->range(), QCPRange(0, 1));
    chart->FitAll();  // nothing to fit: no change, no failure
    EXPECT_EQ(chart->xAxis->range(), QCPRange(0, 1));
}

// Each degenerate curve is shown on both scales. Both ranges must be non-empty and hold the data,
// though on the log scale only strictly positive currents have to be inside.
TEST_F(ChartTest, DegenerateCurvesStillGetUsableRanges)
{
    struct TCase {
        const char* what;
        QVector<double> T;
        QVector<double> I;
    };
    const TCase cases[] = {
        {"one point", {300}, {2e-12}},
        {"constant current", {300, 301, 302}, {5e-13, 5e-13, 5e-13}},
        {"all zero", {300, 301}, {0, 0}},
        {"tiny currents", {300, 301}, {1e-310, 2e-310}},
        {"smallest current", {300, 301}, {4.9406564584124654e-324, 4.9406564584124654e-324}},
    };
    for (const TCase& c : cases) {
        for (bool logarithmic : {false, true}) {
            // The scale is set before the series, so the fit uses that scale.
            chart->SetLogarithmic(logarithmic);
            chart->SetSeries(c.T, c.I);
            const QCPRange keys = chart->xAxis->range();
            const QCPRange values = chart->yAxis->range();
            EXPECT_LT(keys.lower, keys.upper) << c.what;
            EXPECT_LT(values.lower, values.upper) << c.what;
            EXPECT_TRUE(keys.contains(c.T.first()) && keys.contains(c.T.last())) << c.what;
            for (double I : c.I) {
                if (!logarithmic || I > 0) {
                    EXPECT_GE(I, values.lower) << c.what << " log " << logarithmic;
                    EXPECT_LE(I, values.upper) << c.what << " log " << logarithmic;
                }
            }
        }
    }
}

TEST_F(ChartTest, AnAllZeroCurveGetsACurrentAxisOfWholeUnits)
{
    // A walk whose every exponential underflows: no current at any step.
    chart->SetSeries({300, 301, 302}, {0, 0, 0});
    chart->replot();
    EXPECT_EQ(chart->yAxis->range(), QCPRange(0, 1));
    // Every tick label must match kExponentPattern, and the tick at 1 must read 1e+00.
    for (const QString& label : chart->yAxis->tickVectorLabels())
        EXPECT_TRUE(kExponentPattern.match(label).hasMatch()) << label.toStdString();
    EXPECT_TRUE(chart->yAxis->tickVectorLabels().contains(QStringLiteral("1e+00")))
        << QStringList(chart->yAxis->tickVectorLabels().toList()).join(u' ').toStdString();
    // The temperature axis still fits 300 to 302 exactly.
    EXPECT_EQ(chart->xAxis->range(), QCPRange(300, 302));
    // One step at 0 K with no current: both axes in whole units.
    chart->SetSeries({0}, {0});
    // A single key at zero is widened to whole units, as the value axis is.
    EXPECT_EQ(chart->xAxis->range(), QCPRange(0, 1));
    EXPECT_EQ(chart->yAxis->range(), QCPRange(0, 1));
}

TEST_F(ChartTest, UnsortedPointsAreKeptInAscendingTemperature)
{
    // SetSeries stores the points in ascending key order, and each current moves with its
    // temperature.
    chart->SetSeries({302, 300, 301}, {3e-12, 1e-12, 2e-12});
    ASSERT_EQ(chart->Series1()->dataCount(), 3);
    auto it = chart->Series1()->data()->constBegin();
    for (double T : {300.0, 301.0, 302.0}) {
        EXPECT_EQ(it->key, T);
        // The expected current for temperature T is (T - 299) times 1e-12, which is the value
        // given with it in the unsorted input.
        EXPECT_EQ(it->value, (T - 299) * 1e-12);
        ++it;
    }
    // Lengths that differ: the pairs that exist, nothing read past the end.
    chart->SetSeries({300, 301, 302}, {1e-12});
    // With lengths that differ, the shorter input decides how many points are stored.
    EXPECT_EQ(chart->PointCount(), 1);
}

}  // namespace
