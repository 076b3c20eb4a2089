// The session file: what the window saves comes back whole (curves, β, S,
// models, start values, fixes, bounds, weights, results), a fit resumes
// from it, and a file that is no session is refused with its reason.
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

#include "support/QtTestSupport.h"
#include "ui/analysis/AnalysisWindow.h"
#include "ui/analysis/FitRunner.h"
#include "ui/analysis/ParameterTable.h"
#include "ui/analysis/SessionFile.h"
#include "ui/common/ErrorBox.h"

namespace {

using namespace ui;
using TField = TParameterTableModel::TField;

// The name is taken as UTF-8 and joined to the folder of sample curves that the build passes in as
// TSCSIM_GLOW_CURVES_DIR.
QString GlowCurve(const char* name)
{
    return QStringLiteral(TSCSIM_GLOW_CURVES_DIR "/") + QString::fromUtf8(name);
}

// All four members are compared with EXPECT_EQ rather than ASSERT, so every difference of one
// parameter is reported, not just the first; an absent bound equals only an absent bound.
void ExpectSameParameter(const fitting::TParameter& a, const fitting::TParameter& b)
{
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.fixed, b.fixed);
    EXPECT_EQ(a.lower, b.lower);
    EXPECT_EQ(a.upper, b.upper);
}

// Two curves are compared exactly member by member, except the fitted curve, which is compared
// within a relative tolerance, and the legacy inputs, which are compared only by whether they are
// present.
void ExpectSameCurve(const TAnalysisCurve& a, const TAnalysisCurve& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.T, b.T);
    EXPECT_EQ(a.I, b.I);
    EXPECT_EQ(a.betaKPerMin, b.betaKPerMin);
    EXPECT_EQ(a.area, b.area);
    EXPECT_EQ(a.weighting, b.weighting);
    EXPECT_EQ(a.legacy.has_value(), b.legacy.has_value());
    // The component counts must agree before the loop indexes both lists with the same index.
    ASSERT_EQ(a.setup.components.size(), b.setup.components.size());
    for (std::size_t c = 0; c < a.setup.components.size(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(a.setup.components[c].model, b.setup.components[c].model);
        // Only the parameters a component has are compared; a first-order component has neither b
        // nor σ, so those two are skipped for it.
        for (const fitting::TParam p :
             {fitting::TParam::Im, fitting::TParam::Tm, fitting::TParam::E, fitting::TParam::b, fitting::TParam::Sigma})
            if (a.setup.components[c].Has(p))
                ExpectSameParameter(a.setup.components[c][p], b.setup.components[c][p]);
    }
    // Of the background only its kind is compared.
    EXPECT_EQ(a.setup.background.kind, b.setup.background.kind);
    // Stops here when one side has a result and the other has none, so that neither side is
    // dereferenced empty.
    ASSERT_EQ(a.outcome.has_value(), b.outcome.has_value());
    if (a.outcome) {
        // The result document itself must come back identical, key by key.
        EXPECT_EQ(a.outcome->json, b.outcome->json);
        // The curves are evaluated again from the result: the same numbers
        // to the last few bits.
        ASSERT_EQ(a.outcome->fitted_curve.size(), b.outcome->fitted_curve.size());
        // The tolerance is 1e-9 of the value plus 1e-300, so that a zero point still has a
        // tolerance above zero; for a value of 2e-12 it is 2e-21.
        for (std::size_t i = 0; i < a.outcome->fitted_curve.size(); ++i)
            EXPECT_NEAR(a.outcome->fitted_curve[i], b.outcome->fitted_curve[i],
                        1e-9 * std::fabs(a.outcome->fitted_curve[i]) + 1e-300);
    }
}

// Each test gets a temporary folder of its own, and error boxes are collected as texts instead of
// shown.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Every error box the window would show lands in `boxes`, so a test can assert how many
        // there were and what they said.
        SetErrorBoxShower([this](QWidget*, const QString&, const QString& text) { boxes.push_back(text); });
    }
    // Reset so that a box shown after this test cannot reach the vector of a fixture that no
    // longer exists.
    void TearDown() override { SetErrorBoxShower(nullptr); }
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
    std::vector<QString> boxes;
};

// Saves a fitted, edited session with a handed-over curve in it, reopens it in a second window,
// compares everything, then fits again from the reopened state.
TEST_F(SessionTest, SavedSessionComesBackWholeAndTheFitResumes)
{
    TAnalysisWindow window;
    ASSERT_TRUE(window.OpenFiles({GlowCurve("glocanin-x001.csv"), GlowCurve("glocanin-x002.csv")}));
    ASSERT_TRUE(window.AutoStartValues());
    window.SetStartCount(5);
    // Waits for the fit so the result exists before the table is edited and the session saved.
    ASSERT_TRUE(window.StartFit());
    window.Runner()->Wait();
    // Fixes, bounds and a kinetics of the user's after the fit.
    TParameterTableModel& table = *window.ParameterModel();
    // Row 1, parameter 1 (Tm of the second component), checked in the value column: Tm2 becomes
    // fixed.
    ASSERT_TRUE(
        table.setData(table.index(1, TParameterTableModel::Column(1, TField::Value)), Qt::Checked, Qt::CheckStateRole));
    // An upper bound of 1.45 on E of the first component; the fit after reopening must keep E
    // within it.
    ASSERT_TRUE(table.setData(table.index(0, TParameterTableModel::Column(2, TField::Upper)), QStringLiteral("1.45"),
                              Qt::EditRole));
    // Column 0 is the model column; this makes the fourth component general order.
    ASSERT_TRUE(table.setData(table.index(3, 0), QStringLiteral("general"), Qt::EditRole));
    // A curve without file, as the first window hands one over.
    model::TTscInputTexts inputs;
    inputs.BetaKPerMin = "3";
    // This curve has no file behind it, only its points and the typed inputs; it becomes the third
    // curve, and its legacy β text "3" must survive the file.
    window.AddCurve(CurveFromFirstWindow({300, 301, 302, 303, 304, 305}, {1e-12, 2e-12, 4e-12, 3e-12, 2e-12, 1e-12},
                                         0.05, 1e-6, inputs));
    window.SetCurrentIndex(1);
    window.SaveSession(Path("work.json"));

    TAnalysisWindow reopened;
    // Any complaint while reading would go to `boxes`, so an empty vector means the file was read
    // without one.
    reopened.OpenSession(Path("work.json"));
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(reopened.Curves().size(), 3u);
    EXPECT_EQ(reopened.CurrentIndex(), 1);
    EXPECT_EQ(reopened.StartCount(), 5);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ExpectSameCurve(window.Curves()[i], reopened.Curves()[i]);
    }
    EXPECT_EQ(reopened.Curves()[2].legacy->BetaKPerMin, "3");
    // The table shows what it showed.
    const TParameterTableModel& again = *reopened.ParameterModel();
    ASSERT_EQ(again.rowCount(), table.rowCount());
    // Every row, parameter and field, errors included, must show the same number after reopening.
    for (int row = 0; row < table.rowCount(); ++row)
        for (int parameter = 0; parameter < TParameterTableModel::kParameterCount; ++parameter)
            for (const TField field : {TField::Value, TField::Error, TField::Lower, TField::Upper})
                EXPECT_EQ(again.Number(row, parameter, field), table.Number(row, parameter, field))
                    << row << " " << parameter << " " << int(field);

    // The fit resumes from the session with Tm2 still fixed.
    const double tm2 = reopened.Curves()[1].setup.components[1].Tm.value;
    ASSERT_TRUE(reopened.StartFit());
    reopened.Runner()->Wait();
    EXPECT_EQ(reopened.Curves()[1].setup.components[1].Tm.value, tm2);
    EXPECT_LE(reopened.Curves()[1].setup.components[0].E.value, 1.45);
    EXPECT_EQ(reopened.Curves()[1].setup.components[3].model, fitting::TComponentModel::GeneralOrder);
}

// Each broken text must be refused with a message that names what is wrong; the cases go from the
// outside in, from the document to the parts of a single curve.
TEST_F(SessionTest, FilesThatAreNoSessionAreRefusedWithTheirReason)
{
    const std::string x001 = GlowCurve("glocanin-x001.csv").toStdString();
    // Builds a session whose only curve reads the real x001 file; `rest` is appended inside the
    // curve object, so `, "weights": "heavy"` gives {"file": "…x001.csv", "weights": "heavy"}.
    const auto curve = [&](const std::string& rest) {
        return R"({"format": "tscsim-analysis-session", "version": 1, "curves": [{"file": ")" + x001 + "\"" + rest +
            "}]}";
    };
    struct TCase {
        std::string text;
        const char* reason;
    };
    const std::vector<TCase> cases = {
        {"not json", "JSON として読めません"},
        {R"({"format": "other", "version": 1, "curves": []})", "セッションではありません"},
        {R"({"format": "tscsim-analysis-session", "version": 2, "curves": []})", "この版では読めない"},
        {R"({"format": "tscsim-analysis-session", "version": 1})", "\"curves\" がありません"},
        {curve(R"(, "components": [{"model": "third"}])"), "モデル \"third\" が分かりません"},
        {curve(R"(, "components": [{"model": "first", "Im": {"value": 1}, "Tm": {"value": "x"}, "E": {"value": 1}}])"),
         "\"Tm\" が数値ではありません"},
        {curve(R"(, "components": [], "weights": "heavy")"), "重み \"heavy\""},
        {curve(R"(, "components": [], "background": {"model": "quadratic"})"), "背景 \"quadratic\" が分かりません"},
        {curve(R"(, "components": [], "result": {"components": [{"model": "first", "Im": 1e-11, "Tm": 400, "E": 1}],)"
               R"( "background": {"model": "quadratic", "A": 0}})"),
         "フィット結果の背景 \"quadratic\" が分かりません"},
        {curve(
             R"(, "components": [], "result": {"components": [{"model": "fourth", "Im": 1e-11, "Tm": 400, "E": 1}]})"),
         "フィット結果の成分のモデル \"fourth\" が分かりません"},
        {R"({"format": "tscsim-analysis-session", "version": 1, "curves": [{"file": "/no/such.csv", "components": []}]})",
         "/no/such.csv"},
        {R"({"format": "tscsim-analysis-session", "version": 1, "curves": [{"file": null, "T": [1, 2], "I": [1], "components": []}]})",
         "曲線の点が正しくありません"},
    };
    // A text that parses leaves `message` empty, and the search below then fails for that case.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string message;
        try {
            ParseSession(c.text, "/tmp");
        } catch (const core::ETscError& error) {
            message = error.what();
        }
        // A substring match, since a full message can carry more than the reason, such as a path.
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    // Through the window: the box, and the curves shown before stay.
    TAnalysisWindow window;
    ASSERT_TRUE(window.OpenFiles({GlowCurve("glocanin-x001.csv")}));
    // "{}" has no format and so is no session.
    WriteBytes(Path("bad.json"), "{}");
    // The chooser is replaced so no dialog opens; it hands back the bad file.
    window.SetFileChooser([&](bool, const QString&, const QString&) { return Path("bad.json"); });
    window.findChild<QAction*>(QStringLiteral("ActionOpenSession"))->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    // The box names the file that was refused.
    EXPECT_TRUE(boxes[0].contains(Path("bad.json"))) << boxes[0].toStdString();
    EXPECT_EQ(window.Curves().size(), 1u);
}

TEST_F(SessionTest, RelativeFilesAreFoundBesideTheSession)
{
    // Copied under another name than the sample's, so only a lookup in the session's own folder
    // finds it.
    QFile::copy(GlowCurve("glocanin-x001.csv"), Path("x001.csv"));
    WriteBytes(
        Path("rel.json"),
        R"({"format": "tscsim-analysis-session", "version": 1, "curves": [{"file": "x001.csv", "beta": 2, "components": []}]})");
    const TSession session = ReadSessionFile(Path("rel.json").toStdString());
    ASSERT_EQ(session.curves.size(), 1u);
    EXPECT_EQ(session.curves[0].T.size(), 256u);
    // The curve's "beta" key arrives as its heating rate.
    EXPECT_EQ(session.curves[0].betaKPerMin, 2.0);
}

}  // namespace
