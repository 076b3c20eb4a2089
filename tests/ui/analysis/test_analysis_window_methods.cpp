// The method tabs on curves whose truth is known (closed-form first-order
// curves, tests/analysis/ExactCurves.h): each method's E (and ν) come out as
// the trap's; the initial-rise range dragged with the mouse; the first
// window's curve against the exact one.
#include <cmath>
#include <memory>
#include <vector>

#include <QLabel>
#include <QTableWidget>
#include <QTest>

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

TEST(FitLine, LeastSquaresOverTheRange)
{
    struct TCase {
        std::vector<double> x, y;
        double from, to;
        std::optional<TLine> expected;
    };
    const std::vector<TCase> cases = {
        // Exactly on y = 3 − 2x: no scatter.
        {{0, 1, 2, 3}, {3, 1, -1, -3}, 0, 3, TLine{-2, 3, 0, 4}},
        // Worked by hand: slope 0.8, intercept 1.3, SSR 1.8, Sxx 5.
        {{0, 1, 2, 3}, {1, 3, 2, 4}, 0, 3, TLine{0.8, 1.3, std::sqrt(1.8 / 2 / 5), 4}},
        // Points outside the range (either way round) are left out.
        {{-5, 0, 1, 2, 3, 9}, {100, 1, 3, 2, 4, -100}, 3, 0, TLine{0.8, 1.3, std::sqrt(1.8 / 2 / 5), 4}},
        // Large, close x as 1/kT is: centred sums keep the digits.
        {{30.0, 30.001, 30.002}, {-1.2 * 30.0, -1.2 * 30.001, -1.2 * 30.002}, 29, 31, TLine{-1.2, 0, 0, 3}},
        {{0, 1}, {0, 1}, 0.5, 2, std::nullopt},
        {{1, 1, 1}, {0, 1, 2}, 0, 2, std::nullopt},
    };
    for (const TCase& c : cases) {
        const std::optional<TLine> line = FitLine(c.x, c.y, c.from, c.to);
        ASSERT_EQ(line.has_value(), c.expected.has_value());
        if (!line)
            continue;
        EXPECT_NEAR(line->slope, c.expected->slope, 1e-9);
        EXPECT_NEAR(line->intercept, c.expected->intercept, 1e-6);
        EXPECT_NEAR(line->slopeError, c.expected->slopeError, 1e-9);
        EXPECT_EQ(line->points, c.expected->points);
    }
}

}  // namespace
