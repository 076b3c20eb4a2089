// The analysis window offscreen: loading, start values, the fit in its
// worker thread against the fit command's own output, cancelling, the mouse
// on the plot, table edits and their undo, bad files, the hand-over from the
// first window, settings.
#include <algorithm>
#include <cfenv>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QUrl>
#include <fpu_control.h>
#include <nlohmann/json.hpp>

#include "fileio/MeasuredCurve.h"
#include "support/Programs.h"
#include "support/QtTestSupport.h"
#include "ui/Unit1.h"
#include "ui/analysis/AnalysisWindow.h"
#include "ui/analysis/CurveList.h"
#include "ui/analysis/FitPlot.h"
#include "ui/analysis/FitRunner.h"
#include "ui/analysis/ParameterTable.h"
#include "ui/chart/TscChart.h"
#include "ui/common/ErrorBox.h"
#include "ui/launcher/AnalysisLauncher.h"

using namespace ui;

namespace {

using json = nlohmann::json;
using TField = TParameterTableModel::TField;

QString GlowCurve(const char* name)
{
    return QStringLiteral(TSCSIM_GLOW_CURVES_DIR "/") + QString::fromUtf8(name);
}

// The run time under "seconds" differs from run to run, so it is dropped before comparing; the
// document is taken by value, so the caller's copy keeps it.
json WithoutSeconds(json document)
{
    document.erase("seconds");
    return document;
}

class AnalysisWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shower is set before the window exists, so a box raised while it is built still
        // lands in `boxes`.
        SetErrorBoxShower([this](QWidget*, const QString&, const QString& text) { boxes.push_back(text); });
        window = std::make_unique<TAnalysisWindow>();
        // A fixed size, so the plot's pixel geometry in the mouse tests is the same on every run.
        window->resize(1280, 860);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        // The window goes first, so a box it raises while closing still reaches the vector; only
        // then is the shower reset.
        window.reset();
        SetErrorBoxShower(nullptr);
    }

    void Load(const char* name) { ASSERT_TRUE(window->OpenFiles({GlowCurve(name)})) << boxes.size(); }

    // Runs a fit to its end.
    void Fit()
    {
        // The status text says why a start was refused.
        ASSERT_TRUE(window->StartFit()) << window->StatusText().toStdString();
        window->Runner()->Wait();
        ASSERT_FALSE(window->Runner()->IsRunning());
    }

    // at() throws when no curve is current instead of reading out of range.
    const ui::TAnalysisCurve& Curve() const { return window->Curves().at(std::size_t(window->CurrentIndex())); }

    // The window is shown and exposed, and the plot replotted, so that its axes have their real
    // pixel layout before PixelOf and mouse events use it.
    void ShowWindow()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->Plot()->replot();
    }

    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    std::unique_ptr<TAnalysisWindow> window;
    std::vector<QString> boxes;
    QTemporaryDir dir;
};

// --- The fit against the command -----------------------------------------------

TEST_F(AnalysisWindowTest, FourPeakFitEqualsTheFitCommandsJson)
{
    Load("glocanin-x002.csv");
    // The automatic start values find four peaks on x002.
    ASSERT_TRUE(window->AutoStartValues());
    ASSERT_EQ(Curve().setup.components.size(), 4u);
    Fit();
    ASSERT_TRUE(Curve().outcome.has_value());

    // The fit command, run as a script runs it on the same file; the path of the sample file is
    // passed as one shell word.
    const TProgramRun run =
        RunProgram(TSCSIM_FIT_PROGRAM, "--json " + ShellWord(GlowCurve("glocanin-x002.csv").toStdString()));
    ASSERT_EQ(run.status, 0) << run.err;
    const json command = json::parse(run.out);

    // The exported document is the command's, but for the time it took.
    window->ExportTableJson(Path("table.json"));
    const json exported = json::parse(ReadBytes(Path("table.json")).toStdString());
    EXPECT_EQ(WithoutSeconds(exported), WithoutSeconds(command));

    // Every number of the table is the command's, value and error.
    const TParameterTableModel& table = *window->ParameterModel();
    ASSERT_EQ(table.rowCount(), int(command["components"].size()));
    // The table's parameters 0, 1 and 2 are, in order, Im, Tm and E.
    const char* names[] = {"Im", "Tm", "E"};
    for (int row = 0; row < table.rowCount(); ++row) {
        const json& component = command["components"][std::size_t(row)];
        for (int parameter = 0; parameter < 3; ++parameter) {
            SCOPED_TRACE(std::string(names[parameter]) + std::to_string(row + 1));
            // Exact equality: the window and the command must give the same bits, not just close
            // numbers.
            EXPECT_EQ(table.Number(row, parameter, TField::Value), component[names[parameter]].get<double>());
            // The command writes each error under the name followed by "_err", such as "Tm_err".
            EXPECT_EQ(table.Number(row, parameter, TField::Error),
                      component[std::string(names[parameter]) + "_err"].get<double>());
        }
        // First order has neither b nor σ.
        EXPECT_FALSE(table.Number(row, 3, TField::Value).has_value());
    }
    // The figure of merit is formatted with four significant digits, so 0.81726 must appear as
    // "FOM: 0.8173 %".
    EXPECT_TRUE(
        window->FiguresText().contains(QStringLiteral("FOM: %1 %").arg(command["fom"].get<double>(), 0, 'g', 4)))
        << window->FiguresText().toStdString();
    EXPECT_TRUE(window->FiguresText().contains(QStringLiteral("収束しました")));

    // The components file has the command's layout and numbers.
    const std::string components = dir.filePath(QStringLiteral("command.csv")).toStdString();
    // The command is run again to write its components CSV into the test's folder.
    const TProgramRun withCsv = RunProgram(TSCSIM_FIT_PROGRAM,
                                           "--components " + ShellWord(components) + " " +
                                               ShellWord(GlowCurve("glocanin-x002.csv").toStdString()));
    ASSERT_EQ(withCsv.status, 0) << withCsv.err;
    window->ExportComponentsCsv(Path("window.csv"));
    // Byte for byte, the window's export must equal the command's file.
    EXPECT_EQ(ReadBytes(Path("window.csv")), ReadBytes(QString::fromStdString(components)));
}

TEST_F(AnalysisWindowTest, PlotShowsEachComponentTheFitAndItsResiduals)
{
    Load("glocanin-x002.csv");
    ASSERT_TRUE(window->AutoStartValues());
    Fit();
    const TFitPlot& plot = *window->Plot();
    EXPECT_EQ(plot.Measured()->dataCount(), 256);
    EXPECT_EQ(plot.Fitted()->dataCount(), 256);
    EXPECT_EQ(plot.Residuals()->dataCount(), 256);
    ASSERT_EQ(plot.Components().size(), 4u);
    // Each of the six pairs of components is checked once, c below d, for different pen colours.
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t d = c + 1; d < 4; ++d)
            EXPECT_NE(plot.Components()[c]->pen().color(), plot.Components()[d]->pen().color());
    // The residuals' plot follows the temperature axis of the curve's.
    QCPAxis* residualT = plot.ResidualRect()->axis(QCPAxis::atBottom);
    EXPECT_EQ(residualT->range(), plot.xAxis->range());
    window->Plot()->xAxis->setRange(400, 450);
    EXPECT_EQ(residualT->range(), QCPRange(400, 450));
    // The residual at each point is the measured value less the fit.
    const ui::TFitOutcome& outcome = *Curve().outcome;
    // A step of 37 samples seven of the 256 points: 0, 37, …, 222.
    for (std::size_t i = 0; i < Curve().T.size(); i += 37)
        EXPECT_DOUBLE_EQ(outcome.residuals[i], Curve().I[i] - outcome.fitted_curve[i]);
    // Every residual is in view once the fit is shown, on both sides of zero.
    const QCPRange shown = plot.ResidualRect()->axis(QCPAxis::atLeft)->range();
    const auto [lowest, highest] = std::minmax_element(outcome.residuals.begin(), outcome.residuals.end());
    EXPECT_LE(shown.lower, *lowest);
    EXPECT_GE(shown.upper, *highest);
    EXPECT_LT(shown.lower, 0);
    EXPECT_GT(shown.upper, 0);
}

// --- The worker thread -----------------------------------------------------------

// The worker starts with a copy of the window's thread's floating-point
// environment, which a plugin or a fault may have disturbed: the fit in the
// worker still gives the digits of the program's own environment.
TEST_F(AnalysisWindowTest, TheFitInTheWorkerIgnoresADisturbedFloatEnvironment)
{
    Load("glocanin-x001.csv");
    ASSERT_TRUE(window->AutoStartValues());
    // The reference fit runs on the test's thread, in the environment the test setup installed.
    const fitting::TFitData data = Curve().Data();
    const fitting::TFitModel model = Curve().setup;
    fitting::TFitOptions options = FitOptionsFor(Curve(), 3);
    options.threads = 2;
    const fitting::TFitResult here = fitting::FitCurve(data, model, options);

    // Disturbs this thread's environment: rounding upward, and the x87 precision control set from
    // extended to double.
    std::fesetround(FE_UPWARD);
    fpu_control_t cw = 0;
    _FPU_GETCW(cw);
    cw = static_cast<fpu_control_t>((cw & ~_FPU_EXTENDED) | _FPU_DOUBLE);
    _FPU_SETCW(cw);
    TFitRunner runner;
    std::optional<fitting::TFitResult> there;
    QObject::connect(&runner, &TFitRunner::Finished, [&](const fitting::TFitResult& result) { there = result; });
    // Started while the environment is disturbed, so the worker begins with the disturbed copy.
    const bool started = runner.Start(data, model, options);
    // Restored before anything can fail, so a failed ASSERT cannot leave later tests in the
    // disturbed environment.
    model::SetFloatEnvironment();
    ASSERT_TRUE(started);
    runner.Wait();
    ASSERT_TRUE(there.has_value());
    // The worker's result must equal the reference bit for bit.
    EXPECT_EQ(there->chi2, here.chi2);
    ASSERT_EQ(there->components.size(), here.components.size());
    for (std::size_t c = 0; c < here.components.size(); ++c) {
        EXPECT_EQ(there->components[c].E.value, here.components[c].E.value) << c;
        EXPECT_EQ(there->components[c].Tm.value, here.components[c].Tm.value) << c;
    }
}

TEST_F(AnalysisWindowTest, CancelledFitKeepsThePreviousResultAndASecondFitIsRefused)
{
    Load("glocanin-x009.csv");
    ASSERT_TRUE(window->AutoStartValues());
    // A short first fit gives a result that the cancelled fit must leave untouched.
    window->SetStartCount(2);
    Fit();
    ASSERT_TRUE(Curve().outcome.has_value());
    // Copies of the result and the model, to compare against after cancelling.
    const nlohmann::ordered_json before = Curve().outcome->json;
    const fitting::TFitModel setupBefore = Curve().setup;

    // A fit long enough to be stopped.
    window->SetStartCount(10000);
    std::vector<std::size_t> done;
    QObject::connect(window->Runner(), &TFitRunner::Progress, [&](std::size_t d, std::size_t) { done.push_back(d); });
    ASSERT_TRUE(window->StartFit());
    // A second start while one runs is refused, and the status says so.
    EXPECT_FALSE(window->StartFit());
    EXPECT_TRUE(window->StatusText().contains(QStringLiteral("フィットの実行中です")));
    // The window's thread is free: events are handled while the fit runs.
    QTest::qWait(120);
    EXPECT_TRUE(window->Runner()->IsRunning());
    EXPECT_GE(done.size(), 2u) << "progress arrives while the fit runs";
    window->CancelFit();
    window->Runner()->Wait();
    // The cancelled fit leaves both the result and the start values as they were.
    EXPECT_EQ(Curve().outcome->json, before);
    EXPECT_EQ(Curve().setup.components.size(), setupBefore.components.size());
    for (std::size_t c = 0; c < setupBefore.components.size(); ++c)
        EXPECT_EQ(Curve().setup.components[c].E.value, setupBefore.components[c].E.value);
    EXPECT_TRUE(window->StatusText().contains(QStringLiteral("中止")));
    // And the next fit runs again.
    window->SetStartCount(1);
    Fit();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AnalysisWindowTest, FitWithoutStartValuesOrCurveIsRefusedWithAReason)
{
    // With no curve loaded, and then with a curve but no start values, the fit is refused with its
    // reason and no worker starts.
    EXPECT_FALSE(window->StartFit());
    EXPECT_EQ(window->StatusText(), QStringLiteral("曲線がありません"));
    Load("glocanin-x001.csv");
    EXPECT_FALSE(window->StartFit());
    EXPECT_TRUE(window->StatusText().contains(QStringLiteral("開始値がありません")));
    EXPECT_FALSE(window->Runner()->IsRunning());
}

// --- Start values by hand --------------------------------------------------------

TEST_F(AnalysisWindowTest, ClickAddsDragMovesRightClickRemovesAStartPeak)
{
    Load("glocanin-x002.csv");
    ShowWindow();
    TFitPlot* plot = window->Plot();
    // A click on the shoulder at 417 K, between nothing yet.
    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, plot->PixelOf(417));
    ASSERT_EQ(Curve().setup.components.size(), 1u);
    // Kelvin per pixel, the tolerance for a click that can only land on a whole pixel; a range of
    // 300 K over 1000 pixels gives 0.3 K.
    const double perPixel = plot->xAxis->range().size() / plot->MainRect()->width();
    EXPECT_NEAR(Curve().setup.components[0].Tm.value, 417, perPixel);
    EXPECT_GT(Curve().setup.components[0].Im.value, 0);
    ASSERT_EQ(plot->Markers().size(), 1u);

    // A second one above it comes after it in the table.
    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, plot->PixelOf(511));
    ASSERT_EQ(Curve().setup.components.size(), 2u);
    EXPECT_NEAR(Curve().setup.components[1].Tm.value, 511, perPixel);

    // Dragging the first marker to 456 K moves it.
    plot->replot();
    const QPoint from = plot->PixelOf(Curve().setup.components[0].Tm.value);
    const QPoint to = plot->PixelOf(456);
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, from);
    // The drag passes through a midpoint on the way, as a real mouse does.
    QTest::mouseMove(plot, (from + to) / 2);
    QTest::mouseMove(plot, to);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, to);
    // A drag moves a peak; it adds none.
    ASSERT_EQ(Curve().setup.components.size(), 2u);
    EXPECT_NEAR(Curve().setup.components[0].Tm.value, 456, perPixel);

    // A right click on it removes it; elsewhere nothing.
    plot->replot();
    // No marker at 350 K, so this right click removes nothing.
    QTest::mouseClick(plot, Qt::RightButton, Qt::NoModifier, plot->PixelOf(350));
    EXPECT_EQ(Curve().setup.components.size(), 2u);
    QTest::mouseClick(plot, Qt::RightButton, Qt::NoModifier, plot->PixelOf(Curve().setup.components[0].Tm.value));
    ASSERT_EQ(Curve().setup.components.size(), 1u);
    // With the first removed, the 511 K peak is left as the only component.
    EXPECT_NEAR(Curve().setup.components[0].Tm.value, 511, perPixel);

    // Each of the four steps is undone in turn.
    window->UndoStack()->undo();
    EXPECT_EQ(Curve().setup.components.size(), 2u);
    window->UndoStack()->undo();
    EXPECT_NEAR(Curve().setup.components[0].Tm.value, 417, perPixel);
    window->UndoStack()->undo();
    window->UndoStack()->undo();
    EXPECT_TRUE(Curve().setup.components.empty());
    EXPECT_TRUE(plot->Markers().empty());
}

TEST_F(AnalysisWindowTest, ClickOnTheResidualsAddsNothing)
{
    Load("glocanin-x002.csv");
    ShowWindow();
    TFitPlot* plot = window->Plot();
    // At 450 K horizontally, but on the vertical centre of the residual plot.
    const QPoint below(plot->PixelOf(450).x(), plot->ResidualRect()->center().y());
    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_TRUE(Curve().setup.components.empty());
}

// --- Table edits ---------------------------------------------------------------

TEST_F(AnalysisWindowTest, TableEditsAreCheckedAndUndone)
{
    Load("glocanin-x001.csv");
    ASSERT_TRUE(window->AutoStartValues());
    TParameterTableModel& table = *window->ParameterModel();
    // E is the table's parameter 2.
    const int E = 2;
    const QModelIndex value = table.index(0, TParameterTableModel::Column(E, TField::Value));
    const QModelIndex lower = table.index(0, TParameterTableModel::Column(E, TField::Lower));
    const double start = Curve().setup.components[0].E.value;
    QString refused;
    QObject::connect(&table, &TParameterTableModel::EditRefused, [&](const QString& reason) { refused = reason; });

    struct TEdit {
        QModelIndex index;
        QVariant value;
        int role;
        bool accepted;
        const char* reason;  // a part of the refusal
    };
    // The edits apply in order, so each sees the ones before it: once the lower bound is 1.1, a
    // value of 1.0 is out of range.
    const std::vector<TEdit> edits = {
        {value, QStringLiteral("1,25"), Qt::EditRole, true, ""},  // a decimal comma
        {value, QStringLiteral("abc"), Qt::EditRole, false, "数値ではありません"},
        {value, QStringLiteral("9"), Qt::EditRole, false, "範囲"},  // E above its default 5 eV
        {lower, QStringLiteral("1.1"), Qt::EditRole, true, ""},
        {value, QStringLiteral("1.0"), Qt::EditRole, false, "範囲"},  // now below the lower bound
        {value, Qt::Checked, Qt::CheckStateRole, true, ""},
    };
    // `refused` is cleared before each edit; an empty reason is contained in any text, so for an
    // accepted edit only its acceptance is checked.
    for (const TEdit& edit : edits) {
        refused.clear();
        EXPECT_EQ(table.setData(edit.index, edit.value, edit.role), edit.accepted)
            << edit.value.toString().toStdString();
        EXPECT_TRUE(refused.contains(QString::fromUtf8(edit.reason))) << refused.toStdString();
    }
    // The accepted edits leave the value, the lower bound and the fix.
    const fitting::TParameter& e = Curve().setup.components[0].E;
    EXPECT_EQ(e.value, 1.25);
    EXPECT_EQ(e.lower, 1.1);
    EXPECT_TRUE(e.fixed);
    EXPECT_EQ(table.data(value, Qt::CheckStateRole).toInt(), Qt::Checked);

    // The three accepted edits are undone in reverse: the fix, the bound, then the value.
    window->UndoStack()->undo();
    EXPECT_FALSE(Curve().setup.components[0].E.fixed);
    window->UndoStack()->undo();
    EXPECT_FALSE(Curve().setup.components[0].E.lower.has_value());
    window->UndoStack()->undo();
    EXPECT_EQ(Curve().setup.components[0].E.value, start);
    // Redo brings back only the value; the bound and the fix stay undone.
    window->UndoStack()->redo();
    EXPECT_EQ(Curve().setup.components[0].E.value, 1.25);

    // A fixed E stays where it was put through the fit.
    ASSERT_TRUE(table.setData(value, Qt::Checked, Qt::CheckStateRole));
    window->SetStartCount(3);
    Fit();
    EXPECT_EQ(Curve().setup.components[0].E.value, 1.25);
    // Parameter 1 is Tm, which stays free and so has an error.
    EXPECT_FALSE(table.Number(0, E, TField::Error).has_value()) << "a fixed parameter has no error";
    EXPECT_TRUE(table.Number(0, 1, TField::Error).has_value());
    // Undoing the fit brings back the model and the (absent) result before it.
    window->UndoStack()->undo();
    EXPECT_FALSE(Curve().outcome.has_value());
}

TEST_F(AnalysisWindowTest, ModelColumnSwitchesKinetics)
{
    Load("glocanin-x001.csv");
    ASSERT_TRUE(window->AutoStartValues());
    TParameterTableModel& table = *window->ParameterModel();
    const QModelIndex model = table.index(0, 0);
    const QModelIndex bValue = table.index(0, TParameterTableModel::Column(3, TField::Value));
    // A first-order row's b cell cannot be edited.
    EXPECT_FALSE(table.flags(bValue) & Qt::ItemIsEditable) << "first order has no b";
    ASSERT_TRUE(table.setData(model, QStringLiteral("second"), Qt::EditRole));
    // Second order shows b as 2.
    EXPECT_EQ(table.Number(0, 3, TField::Value), 2.0);
    EXPECT_FALSE(table.flags(bValue) & Qt::ItemIsEditable) << "second order's b is fixed at 2";
    ASSERT_TRUE(table.setData(model, QStringLiteral("general"), Qt::EditRole));
    // General order makes b editable and free.
    EXPECT_TRUE(table.flags(bValue) & Qt::ItemIsEditable);
    EXPECT_FALSE(Curve().setup.components[0].b.fixed);
    EXPECT_EQ(table.data(model, Qt::DisplayRole).toString(), QStringLiteral("一般次数"));
}

// The box of the kind a new component gets lists every kind of the fit, by
// its label, and the peak a click adds is of the kind chosen there.
TEST_F(AnalysisWindowTest, NewComponentsTakeTheKindChosenInTheBox)
{
    Load("glocanin-x002.csv");
    // The box is found by its object name.
    auto* box = window->findChild<QComboBox*>(QStringLiteral("ModelBox"));
    ASSERT_NE(box, nullptr);
    const struct {
        fitting::TComponentModel model;
        const char* label;
    } kinds[] = {{fitting::TComponentModel::FirstOrder, "一次"},
                 {fitting::TComponentModel::SecondOrder, "二次"},
                 {fitting::TComponentModel::GeneralOrder, "一般次数"},
                 {fitting::TComponentModel::Gaussian, "ガウス分布"},
                 {fitting::TComponentModel::Otor, "OTOR"},
                 {fitting::TComponentModel::MixedOrder, "混合次数"}};
    ASSERT_EQ(box->count(), int(std::size(kinds)));
    EXPECT_EQ(box->currentIndex(), 0) << "first order unless chosen";
    // Each kind gets its own peak, 30 K above the last: 400, 430, …, 550 K.
    double T = 400;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.label);
        // Found by its label, so a wrong label fails the case.
        const int index = box->findText(QString::fromUtf8(kind.label));
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        ASSERT_TRUE(window->AddStartPeakAt(T));
        T += 30;
        const auto& components = Curve().setup.components;
        // Found by kind, whatever position the new component takes in the list.
        const auto added = std::find_if(components.begin(), components.end(),
                                        [&](const fitting::TComponentParameters& c) { return c.model == kind.model; });
        ASSERT_NE(added, components.end());
        if (kind.model == fitting::TComponentModel::SecondOrder) {
            EXPECT_TRUE(added->b.fixed && added->b.value == 2.0);
        }
    }
}

// --- Files ---------------------------------------------------------------------

TEST_F(AnalysisWindowTest, BadFilesGiveTheReadersMessageAndLoseNothing)
{
    Load("glocanin-x001.csv");
    struct TCase {
        const char* name;
        // An empty content means the case's file is not written at all.
        QByteArray content;  // empty: no file at all
    };
    const std::vector<TCase> cases = {
        {"missing.csv", {}},
        {"words.csv", "T,I\n300,1\n301,abc\n302,3\n303,4\n304,5\n305,6\n"},
        {"short.csv", "300 1\n301 2\n302 3\n"},
        {"cold.csv", "0 1\n1 2\n2 3\n3 4\n4 5\n5 6\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(c.name);
        if (!c.content.isEmpty())
            WriteBytes(path, c.content);
        // The reader's own message, which the box must begin with.
        std::string expected;
        try {
            fileio::ReadMeasuredCurve(path.toStdString());
        } catch (const std::exception& error) {
            expected = error.what();
        }
        ASSERT_FALSE(expected.empty());
        boxes.clear();
        // OpenFiles reports a failure with false and one box.
        EXPECT_FALSE(window->OpenFiles({path}));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].startsWith(QString::fromStdString(expected))) << boxes[0].toStdString();
        EXPECT_EQ(window->Curves().size(), 1u) << "the loaded curve stays";
    }
    // With good files among them, the good ones load.
    boxes.clear();
    // Among mixed files the good one loads, the bad one gives its box, and the overall answer is
    // still false.
    EXPECT_FALSE(window->OpenFiles({Path("missing.csv"), GlowCurve("glocanin-x002.csv")}));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(window->Curves().size(), 2u);
}

TEST_F(AnalysisWindowTest, ReadersWarningIsShownAndTheCurveLoaded)
{
    const QString path = Path("backward.csv");
    // 300.5 follows 301: the temperatures go backward once.
    WriteBytes(path, "300 1\n301 2\n300.5 3\n302 4\n303 5\n304 6\n305 5\n");
    const fileio::TMeasuredCurve read = fileio::ReadMeasuredCurve(path.toStdString());
    // The reader warns about such a file but does not refuse it; the window loads all seven points
    // and shows the warning in its status, with no box.
    ASSERT_FALSE(read.warnings.empty());
    EXPECT_TRUE(window->OpenFiles({path}));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Curve().T.size(), 7u);
    EXPECT_TRUE(window->StatusText().contains(QString::fromStdString(read.warnings.front())))
        << window->StatusText().toStdString();
}

TEST_F(AnalysisWindowTest, FilesDroppedOnTheListAreLoaded)
{
    ShowWindow();
    QMimeData data;
    // Two local files and one web address.
    data.setUrls({QUrl::fromLocalFile(GlowCurve("glocanin-x001.csv")),
                  QUrl::fromLocalFile(GlowCurve("glocanin-x002.csv")),
                  QUrl(QStringLiteral("https://example.org/x.csv"))});
    QWidget* target = window->CurveList()->viewport();
    const QPoint at = target->rect().center();
    // The entering drag must be accepted before the drop is sent.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Only the local files load; the address is passed over.
    ASSERT_EQ(window->Curves().size(), 2u) << "the two local files, not the address";
    EXPECT_EQ(window->Curves()[1].name, "glocanin-x002.csv");
    EXPECT_EQ(window->CurveList()->topLevelItemCount(), 2);
    // Column 3 shows the number of points.
    EXPECT_EQ(window->CurveList()->topLevelItem(1)->text(3), QStringLiteral("256"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AnalysisWindowTest, HeatingRateAndAreaAreTypedIntoTheList)
{
    Load("glocanin-x001.csv");
    EXPECT_FALSE(Curve().betaKPerMin.has_value()) << "the file has no time column";
    struct TCase {
        int column;
        const char* text;
        bool accepted;
        // The heating rate and area expected after each case; the cases run in order, so a refused
        // entry leaves the previous value.
        std::optional<double> beta, area;  // afterwards
    };
    // Refused entries keep 4.5; the area is typed in column 2, and an empty heating rate clears
    // it.
    const std::vector<TCase> cases = {
        {1, "2.5", true, 2.5, std::nullopt},  {1, "4,5", true, 4.5, std::nullopt},  // a decimal comma
        {1, "0", false, 4.5, std::nullopt},   {1, "-3", false, 4.5, std::nullopt},
        {1, "abc", false, 4.5, std::nullopt}, {1, "inf", false, 4.5, std::nullopt},
        {2, "1e-6", true, 4.5, 1e-6},         {1, "", true, std::nullopt, 1e-6},  // cleared
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        // As the list's editor commits it.
        window->CurveList()->topLevelItem(0)->setText(c.column, QString::fromUtf8(c.text));
        EXPECT_EQ(Curve().betaKPerMin, c.beta);
        EXPECT_EQ(Curve().area, c.area);
        if (!c.accepted) {
            EXPECT_TRUE(window->StatusText().contains(QStringLiteral("正の数"))) << window->StatusText().toStdString();
        }
    }
    // The fit then reports ν and Nt with them.
    window->CurveList()->topLevelItem(0)->setText(1, QStringLiteral("2"));
    ASSERT_TRUE(window->AutoStartValues());
    window->SetStartCount(2);
    Fit();
    const auto& component = Curve().outcome->json["components"][0];
    EXPECT_TRUE(component["nu"].is_number());
    EXPECT_TRUE(component["Nt"].is_number());
}

TEST_F(AnalysisWindowTest, ExportsAreWrittenAndAFailedWriteIsAnError)
{
    Load("glocanin-x002.csv");
    // Nothing fitted: nothing to export as a result.
    EXPECT_THROW(window->ExportTableJson(Path("none.json")), core::ETscError);
    ASSERT_TRUE(window->AutoStartValues());
    window->SetStartCount(3);
    Fit();

    window->ExportTableCsv(Path("table.csv"));
    // Empty parts are skipped so a final newline adds no line; a header and the four components
    // make five.
    const QStringList lines = QString::fromUtf8(ReadBytes(Path("table.csv"))).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(
        lines[0].startsWith(QStringLiteral("component,model,Im,Im_err,Im_fixed,Im_lower,Im_upper,Im_at_bound,Tm")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1,first,")));
    window->CopyTable();
    // The copied table has the same fields as the CSV, separated by tabs.
    EXPECT_EQ(QGuiApplication::clipboard()->text().split(u'\n')[1].split(u'\t'), lines[1].split(u','));

    // Each picture format writes a file of more than 1000 bytes.
    for (const auto& [name, format] : {std::pair{"plot.png", TPictureFormat::Png},
                                       {"plot.svg", TPictureFormat::Svg},
                                       {"plot.pdf", TPictureFormat::Pdf}}) {
        window->ExportPlot(Path(name), format);
        EXPECT_GT(QFileInfo(Path(name)).size(), 1000) << name;
    }
    EXPECT_FALSE(QImage(Path("plot.png")).isNull());

    // Into a folder that is not there: the error, no file.
    EXPECT_THROW(window->ExportTableCsv(Path("no/such/table.csv")), core::ETscError);
    EXPECT_FALSE(QFileInfo::exists(Path("no/such/table.csv")));
}

// --- The first window's hand-over ---------------------------------------------

TEST(HandOver, TheComputedCurveArrivesWithItsHeatingRateAndArea)
{
    // Not a fixture test, so it collects its own boxes and resets the shower at its end.
    std::vector<QString> boxes;
    SetErrorBoxShower([&](QWidget*, const QString&, const QString& text) { boxes.push_back(text); });
    TForm1 form;
    // The launcher is a child of the form and owned by it.
    auto* launcher = new TAnalysisLauncher(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Edit3->setText(QStringLiteral("5"));     // β in K/min
    form.Edit7->setText(QStringLiteral("2e-6"));  // S in m²
    // Computes the curve from the typed inputs.
    form.Button1Click();
    ASSERT_TRUE(boxes.empty());

    // The chart's menu has the entry.
    QStringList texts;
    // The menu runner only collects the entries' texts instead of showing the menu.
    form.Chart1->SetMenuRunner([&](QMenu& menu, const QPoint&) {
        for (QAction* action : menu.actions())
            texts << action->text();
    });
    QTest::mouseClick(form.Chart1, Qt::RightButton, Qt::NoModifier, form.Chart1->axisRect()->rect().center());
    EXPECT_TRUE(texts.contains(QStringLiteral("この曲線を解析…")));

    form.activateWindow();
    // Ctrl+Shift+A hands the computed curve over and opens the analysis window.
    QTest::keyClick(&form, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    TAnalysisWindow* window = launcher->Window();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->Curves().size(), 1u);
    const ui::TAnalysisCurve& curve = window->Curves()[0];
    ASSERT_TRUE(curve.betaKPerMin.has_value());
    EXPECT_DOUBLE_EQ(*curve.betaKPerMin, 5.0) << "K/min, as the inputs were typed";
    ASSERT_TRUE(curve.area.has_value());
    EXPECT_DOUBLE_EQ(*curve.area, 2e-6);
    // Every point of the chart is handed over.
    EXPECT_EQ(int(curve.T.size()), form.Chart1->PointCount());
    ASSERT_TRUE(curve.legacy.has_value());
    EXPECT_EQ(curve.legacy->BetaKPerMin, "5");

    // Cleared, the window hands over nothing more; it still opens.
    form.Button2Click();
    form.AnalyzeAction->trigger();
    EXPECT_EQ(window->Curves().size(), 1u);
    EXPECT_TRUE(window->isVisible());
    SetErrorBoxShower(nullptr);
}

// --- Settings -------------------------------------------------------------------

TEST(AnalysisSettings, GeometryAndFolderAreKeptInTheWindowsOwnFile)
{
    const QString path = TAnalysisWindow::SettingsPath();
    // The settings file lies under the temporary configuration folder the test setup chose.
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    // Removed first, so finding it later proves this test wrote it.
    QFile::remove(path);
    QTemporaryDir folder;
    {
        TAnalysisWindow window;
        EXPECT_FALSE(QFileInfo::exists(path)) << "opening the window writes nothing";
        // The chooser picks s.json in the folder, so saving the session sets the last folder
        // without a dialog.
        window.SetFileChooser(
            [&](bool, const QString&, const QString&) { return folder.filePath(QStringLiteral("s.json")); });
        window.setGeometry(60, 70, 900, 640);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.findChild<QAction*>(QStringLiteral("ActionSaveSession"))->trigger();
        window.close();
    }
    ASSERT_TRUE(QFileInfo::exists(path));
    TAnalysisWindow again;
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    // The second window comes back with the size the first one had.
    EXPECT_EQ(again.size(), QSize(900, 640));
    QString offered;
    again.SetFileChooser([&](bool, const QString&, const QString&) { return QString(); });
    // The last folder is the one the session was saved in.
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value(QStringLiteral("lastFolder")).toString(), folder.path());
}

}  // namespace
