// The method tabs on curves whose truth is known (closed-form first-order
// curves, tests/analysis/ExactCurves.h): each method's E (and ν) come out as
// the trap's; the initial-rise range dragged with the mouse; the first
// window's curve against the exact one.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include "analysis/Analysis.h"
#include "analysis/ExactCurves.h"
#include "support/QtTestSupport.h"
#include "ui/Unit1.h"
#include "ui/analysis/AnalysisData.h"
#include "ui/analysis/AnalysisWindow.h"
#include "ui/analysis/InitialRisePlot.h"
#include "ui/analysis/MethodTabs.h"
#include "ui/common/ErrorBox.h"

using namespace ui;

namespace {

constexpr double kE = 1.2;                  // eV
constexpr double kNu = 1e12;                // 1/s
constexpr double kEv = double(exact::kEv);  // k in eV/K

ui::TAnalysisCurve ExactCurve(double betaKelvinPerMinute)
{
    exact::TTrap trap;
    trap.E = kE;
    trap.nu = kNu;
    trap.beta = exact::Real(betaKelvinPerMinute) / 60;
    trap.T0 = 300;
    const exact::TSamples samples = exact::Sample(trap, 300, 520, 0.5);
    ui::TAnalysisCurve curve;
    curve.name = "exact-" + std::to_string(int(betaKelvinPerMinute));
    curve.T = samples.T;
    curve.I = samples.I;
    curve.betaKPerMin = betaKelvinPerMinute;
    return curve;
}

// The slope of a two-point line graph.
double Slope(const QCPGraph* graph)
{
    const auto a = graph->data()->at(0);
    const auto b = graph->data()->at(1);
    return (b->value - a->value) / (b->key - a->key);
}

class MethodTabsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetErrorBoxShower([this](QWidget*, const QString&, const QString& text) { boxes.push_back(text); });
        window = std::make_unique<TAnalysisWindow>();
        window->resize(1280, 860);
        tabs = window->MethodTabs();
    }
    void TearDown() override
    {
        window.reset();
        SetErrorBoxShower(nullptr);
        EXPECT_TRUE(boxes.empty());
    }
    void ShowTab(QWidget* page)
    {
        tabs->setCurrentWidget(page);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    std::unique_ptr<TAnalysisWindow> window;
    TMethodTabs* tabs = nullptr;
    std::vector<QString> boxes;
};

TEST_F(MethodTabsTest, PeakShapeGivesChensEnergiesOfTheTrap)
{
    window->AddCurve(ExactCurve(2));
    ShowTab(tabs->PeakShapePage());
    QTableWidget* table = tabs->PeakTable();
    ASSERT_EQ(table->rowCount(), 1);
    // Chen's first-order formulas hold to about 1 % on an exact peak.
    for (int column : {7, 8, 9})
        EXPECT_NEAR(table->item(0, column)->text().toDouble(), kE, 0.015 * kE) << column;
    EXPECT_NEAR(table->item(0, 6)->text().toDouble(), 0.42, 0.01) << "μg of a first-order peak";
}

TEST_F(MethodTabsTest, InitialRiseRangeIsDraggedAndItsLineGivesE)
{
    window->AddCurve(ExactCurve(2));
    ShowTab(tabs->InitialRisePage());
    TInitialRisePlot* plot = tabs->InitialRisePlot();
    plot->replot();
    ASSERT_TRUE(plot->Line().has_value());
    // The library's own range is where the method holds: E to a few parts in
    // a thousand.
    EXPECT_NEAR(-plot->Line()->slope, kE, 0.01 * kE);

    // Dragging the upper end (lower 1/kT) up to the peak takes in points
    // where traps are being emptied: the line flattens.
    const double peakX = 1 / (kEv * 415);  // Tm of this trap is about 415 K
    const QPoint from = plot->PixelOf(plot->From());
    const QPoint to = plot->PixelOf(peakX);
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(plot, (from + to) / 2);
    QTest::mouseMove(plot, to);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_NEAR(plot->From(), peakX, 2 * plot->xAxis->range().size() / plot->axisRect()->width());
    ASSERT_TRUE(plot->Line().has_value());
    EXPECT_LT(-plot->Line()->slope, 0.97 * kE);
    EXPECT_TRUE(tabs->InitialRiseText()->text().contains(QStringLiteral("青い線の間")));

    // Back to the low tail alone: E again.
    plot->SetRange(1 / (kEv * 360), 1 / (kEv * 340));
    EXPECT_NEAR(-plot->Line()->slope, kE, 0.005 * kE);
}

TEST_F(MethodTabsTest, BucciGivesEAndNuOfTheTrap)
{
    window->AddCurve(ExactCurve(2));
    ShowTab(tabs->BucciPage());
    const QCustomPlot* plot = tabs->BucciPlot();
    ASSERT_GT(plot->graph(0)->dataCount(), 10);
    EXPECT_NEAR(Slope(plot->graph(1)), kE, 0.01 * kE);
    // ln τ = E/kT − ln ν at every point, τ in seconds since β is known.
    for (int i = 0; i < plot->graph(0)->dataCount(); i += 7) {
        const auto point = plot->graph(0)->data()->at(i);
        EXPECT_NEAR(point->value, kE * point->key - std::log(kNu), 0.05) << point->key;
    }
    EXPECT_TRUE(tabs->BucciText()->text().contains(QStringLiteral("ν =")));
}

TEST_F(MethodTabsTest, HeatingRateUsesEveryCurveWithItsBeta)
{
    for (const double beta : {0.5, 2.0, 8.0, 32.0})
        window->AddCurve(ExactCurve(beta));
    ui::TAnalysisCurve noBeta = ExactCurve(4);
    noBeta.betaKPerMin.reset();
    window->AddCurve(noBeta);
    ShowTab(tabs->HeatingRatePage());
    const QCustomPlot* plot = tabs->HeatingRatePlot();
    EXPECT_EQ(plot->graph(0)->dataCount(), 4) << "the curve without β takes no part";
    EXPECT_NEAR(Slope(plot->graph(1)), kE, 0.01 * kE);
    // The points lie on the line of the trap itself.
    const double intercept = std::log(kE / (kEv * kNu));
    for (int i = 0; i < 4; ++i) {
        const auto point = plot->graph(0)->data()->at(i);
        EXPECT_NEAR(point->value, intercept + kE * point->key, 0.02);
    }
    EXPECT_TRUE(tabs->HeatingRateText()->text().contains(QStringLiteral("本")));
}

TEST_F(MethodTabsTest, LegacyAgainstExactForTheFirstWindowsCurve)
{
    // Only a curve from the first window has the inputs.
    window->AddCurve(ExactCurve(2));
    ShowTab(tabs->LegacyPage());
    EXPECT_TRUE(tabs->LegacyText()->text().contains(QStringLiteral("最初のウィンドウ")));
    EXPECT_EQ(tabs->LegacyPlot()->graph(0)->dataCount(), 0);

    TForm1 form;
    form.Button1Click();
    const TComputedCurve& computed = *form.ComputedCurve();
    window->AddCurve(ui::CurveFromFirstWindow(std::vector<double>(computed.T.begin(), computed.T.end()),
                                              std::vector<double>(computed.I.begin(), computed.I.end()),
                                              computed.params.BetaKPerS, computed.params.S, computed.texts));
    const QCustomPlot* plot = tabs->LegacyPlot();
    ASSERT_EQ(plot->graph(0)->dataCount(), computed.T.size());
    // The legacy curve drawn is the one the first window computed, digit for digit.
    for (int i = 0; i < computed.T.size(); i += 10) {
        EXPECT_EQ(plot->graph(0)->data()->at(i)->key, computed.T[i]);
        EXPECT_EQ(plot->graph(0)->data()->at(i)->value, computed.I[i]);
    }
    EXPECT_TRUE(tabs->LegacyText()->text().contains(QStringLiteral("Tm のずれ")));
}

// The window draws each method's own points and line, not a computation of
// its own: the graphs hold exactly what the library returns for the curve.
struct TPlotted {
    std::vector<double> x, y;
};

TPlotted GraphData(const QCPGraph* graph)
{
    TPlotted p;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
        p.x.push_back(it->key);
        p.y.push_back(it->value);
    }
    return p;
}

// QCustomPlot keeps a graph's points in order of x.
TPlotted Sorted(const std::vector<double>& x, const std::vector<double>& y)
{
    std::vector<std::size_t> order(x.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    TPlotted p;
    for (std::size_t i : order) {
        p.x.push_back(x[i]);
        p.y.push_back(y[i]);
    }
    return p;
}

void ExpectDrawn(const QCPGraph* graph, const analysis::TLinePoints& points)
{
    const TPlotted drawn = GraphData(graph), expected = Sorted(points.x, points.y);
    ASSERT_EQ(drawn.x.size(), expected.x.size());
    for (std::size_t i = 0; i < drawn.x.size(); ++i) {
        EXPECT_EQ(drawn.x[i], expected.x[i]) << i;
        EXPECT_EQ(drawn.y[i], expected.y[i]) << i;
    }
}

void ExpectLine(const QCPGraph* graph, const analysis::TLinePoints& points)
{
    ASSERT_TRUE(points.line);
    const TPlotted drawn = GraphData(graph);
    ASSERT_EQ(drawn.x.size(), 2u);
    EXPECT_EQ(drawn.x[0], points.line->xFrom);
    EXPECT_EQ(drawn.x[1], points.line->xTo);
    EXPECT_DOUBLE_EQ(drawn.y[0], points.line->YAt(points.line->xFrom));
    EXPECT_DOUBLE_EQ(drawn.y[1], points.line->YAt(points.line->xTo));
}

// 2 K steps, as a coarse measurement has them: here a plain trapezoid for
// τ's integral would bend the Bucci points (E 0.4 % low through them).
ui::TAnalysisCurve CoarseCurve()
{
    ui::TAnalysisCurve curve = ExactCurve(2);
    exact::TTrap trap;
    trap.E = kE;
    trap.nu = kNu;
    trap.beta = exact::Real(2) / 60;
    trap.T0 = 300;
    const exact::TSamples samples = exact::Sample(trap, 300, 520, 2);
    curve.T = samples.T;
    curve.I = samples.I;
    return curve;
}

analysis::TCurveAnalysis LibraryAnalysis(const ui::TAnalysisCurve& curve)
{
    analysis::TAnalysisSettings settings;
    settings.betaKPerMin = curve.betaKPerMin;
    return analysis::AnalyzeCurve(analysis::PrepareCurve(curve.T, curve.I), settings);
}

TEST_F(MethodTabsTest, BucciPlotShowsTheLibrarysPoints)
{
    const ui::TAnalysisCurve curve = CoarseCurve();
    window->AddCurve(curve);
    ShowTab(tabs->BucciPage());
    const analysis::TBucci bucci = LibraryAnalysis(curve).bucci;
    ASSERT_TRUE(bucci.Applied()) << bucci.reason;
    ExpectDrawn(tabs->BucciPlot()->graph(0), bucci.fitted);
    ExpectLine(tabs->BucciPlot()->graph(1), bucci.fitted);
    // A line through the points drawn is the method's: E of the trap.
    const TPlotted drawn = GraphData(tabs->BucciPlot()->graph(0));
    const auto through = analysis::FitLine(drawn.x, drawn.y);
    ASSERT_TRUE(through);
    EXPECT_NEAR(through->slope, bucci.E, 1e-9);
    EXPECT_NEAR(through->slope, kE, 2e-4 * kE);
}

TEST_F(MethodTabsTest, InitialRisePlotShowsTheLibrarysPoints)
{
    const ui::TAnalysisCurve curve = CoarseCurve();
    window->AddCurve(curve);
    ShowTab(tabs->InitialRisePage());
    const analysis::TCurveAnalysis a = LibraryAnalysis(curve);
    ASSERT_TRUE(a.initialRise.Applied()) << a.initialRise.reason;
    TInitialRisePlot* plot = tabs->InitialRisePlot();
    ExpectDrawn(plot->graph(0), a.initialRise.edge);
    // The library's own range first: its fitted line.
    ExpectLine(plot->graph(1), a.initialRise.fitted);

    // A range set on the plot goes to the library and comes back fitted.
    plot->SetRange(analysis::InverseKT(381), analysis::InverseKT(329));
    const analysis::TInitialRise chosen =
        analysis::InitialRise(analysis::PrepareCurve(curve.T, curve.I), a.search.peaks.at(0), {329, 381});
    ASSERT_TRUE(chosen.Applied()) << chosen.reason;
    EXPECT_EQ(chosen.T_from, 330);
    EXPECT_EQ(chosen.T_to, 380);
    ExpectLine(plot->graph(1), chosen.fitted);
    EXPECT_TRUE(tabs->InitialRiseText()->text().contains(QStringLiteral("26 点")))
        << tabs->InitialRiseText()->text().toStdString();

    // One point in the range: no line, and the library's reason.
    plot->SetRange(analysis::InverseKT(331), analysis::InverseKT(329));
    EXPECT_FALSE(plot->Line());
    EXPECT_EQ(plot->graph(1)->dataCount(), 0);
    EXPECT_TRUE(tabs->InitialRiseText()->text().contains(QStringLiteral("3 点以上")));
}

TEST_F(MethodTabsTest, HeatingRatePlotShowsTheLibrarysPoints)
{
    std::vector<analysis::TPreparedCurve> prepared;
    std::vector<double> betas;
    for (const double beta : {0.5, 2.0, 8.0}) {
        const ui::TAnalysisCurve curve = ExactCurve(beta);
        window->AddCurve(curve);
        prepared.push_back(analysis::PrepareCurve(curve.T, curve.I));
        betas.push_back(beta);
    }
    ShowTab(tabs->HeatingRatePage());
    const analysis::THeatingRate rate = analysis::HeatingRateMethod(prepared, betas);
    ASSERT_TRUE(rate.Applied()) << rate.reason;
    ExpectDrawn(tabs->HeatingRatePlot()->graph(0), rate.fitted);
    ExpectLine(tabs->HeatingRatePlot()->graph(1), rate.fitted);
}

}  // namespace
