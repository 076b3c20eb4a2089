// Form1 driven like a user drives it: start-up state, keyboard, the compute
// and clear commands, the error box, and the save and open commands with a
// scripted file dialog.
#include "ui/Unit1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include "model/NumberText.h"
#include "support/QtTestSupport.h"
#include "ui/ResultsList.h"
#include "ui/chart/TscChart.h"
#include "ui/common/ErrorBox.h"

using namespace ui;

namespace {

// The header line each list holds at start-up, ended by '\n' as toPlainText gives it; saved files
// carry it with CRLF instead.
const QString kHeaderText = QStringLiteral("%温度[K]     電流[A]\n");

// A golden file's lines as the list holds them: '\n' after every line.
QString GoldenListText(const char* name)
{
    // toPlainText ends lines with '\n', so only CRLF pairs are folded to compare; a lone '\r' in a
    // golden file would stay as it is.
    return QString::fromUtf8(ReadBytes(QStringLiteral(TSCSIM_REFERENCE_DIR "/") + QLatin1String(name)))
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// One run of the curve program, with both streams decoded as UTF-8.
struct TCliRun {
    QString out;
    QString err;
};

// The curve command on the same inputs: the window must show what it prints.
TCliRun RunCli(const QStringList& arguments)
{
    // The exit status is never checked; callers compare the printed lines and, where a fault is
    // expected, the error stream.
    QProcess process;
    process.start(QStringLiteral(TSCSIM_CURVE_PROGRAM), arguments);
    // Waits at most 60 seconds; whatever output was buffered by then is what gets returned.
    process.waitForFinished(60000);
    return {QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// A snapshot taken inside the box shower, so a test can tell the state at the moment of reporting
// from the state after the command returns.
struct TShownBox {
    QString caption;
    QString text;
    QString memo1Then;  // what the views held while the box was up
    int pointsThen = 0;
    bool busyCursorThen = false;
};

// Each test gets a fresh TForm1, and error boxes are recorded rather than shown, so no modal box
// ever blocks a test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TForm1>();
        // The lambda reads form, so it is installed only after the form exists; every box then
        // records its caption and text, the Memo1 text, the chart's point count and whether an
        // override cursor is still set.
        SetErrorBoxShower([this](QWidget*, const QString& caption, const QString& text) {
            boxes.push_back({caption, text, form->Memo1->toPlainText(), form->Chart1->PointCount(),
                             QApplication::overrideCursor() != nullptr});
        });
    }
    // The shower is removed before the form is destroyed, so a box raised during destruction
    // cannot reach a form that is already gone.
    void TearDown() override
    {
        SetErrorBoxShower(nullptr);
        form.reset();
    }

    // Keyboard, focus and drawing checks need the window shown and active; the ASSERT ends only
    // this helper when activation times out.
    void ShowAndActivate()
    {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    QString FocusName() const
    {
        QWidget* focus = QApplication::focusWidget();
        if (focus == form->PageControl1->tabBar())
            return QStringLiteral("<tab strip>");
        return focus ? focus->objectName() : QStringLiteral("<none>");
    }

    // Held by pointer so that TearDown decides when the form is destroyed.
    std::unique_ptr<TForm1> form;
    std::vector<TShownBox> boxes;
};

// --- Start-up --------------------------------------------------------------

TEST_F(WindowTest, StartsWithDefaultsHeadersFirstTabAndEmptyChart)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Form1"));
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
    // Each field paired with the exact text it must start with; the texts are compared as strings,
    // not as numbers.
    const std::vector<std::pair<QLineEdit*, const char*>> defaults = {
        {form->Edit1, "0.8"}, {form->Edit2, "1e8"}, {form->Edit4, "1e13"}, {form->Edit5, "200"},
        {form->Edit6, "400"}, {form->Edit3, "2"},   {form->Edit7, "1e-6"},
    };
    // The object name is streamed so a failure says which field differs.
    for (const auto& [edit, text] : defaults)
        EXPECT_EQ(edit->text(), QLatin1String(text)) << edit->objectName().toStdString();
    EXPECT_EQ(form->Memo1->toPlainText(), kHeaderText);
    EXPECT_EQ(form->Memo2->toPlainText(), kHeaderText);
    EXPECT_EQ(form->Chart1->PointCount(), 0);
    // No file has been chosen yet, so the save and open dialogs start with no preset path.
    EXPECT_TRUE(form->FileName.isEmpty());
    EXPECT_TRUE(boxes.empty());
}

// Captions are compared character for character, ideographic spaces (U+3000) included, so any
// change to their spacing fails.
TEST_F(WindowTest, CaptionsAreTheWindowsOwnTexts)
{
    // Ordinary and ideographic spaces as they are laid out on the tab.
    const std::vector<std::pair<QString, QString>> captions = {
        {"Label1", "活性化エネルギー   Ｅｔ"},
        {"Label2", "脱出周波数 \u3000\u3000\u3000  \u3000νｔ"},
        {"Label4", "トラップの面密度 \u3000 Ｎｔ"},
        {"Label5", "測定開始温度\u3000\u3000 \u3000 To"},
        {"Label6", "測定終了温度\u3000    \u3000Tend"},
        {"Label3", "温度上昇率\u3000\u3000\u3000\u3000 \u3000β"},
        {"Label13", "電極面積\u3000\u3000\u3000\u3000\u3000\u3000\u3000Ｓ"},
        {"Label7", "[eV]"},
        {"Label8", "[Hz]"},
        {"Label9", "[/cm^2]"},
        {"Label10", "[K]"},
        {"Label11", "[K]"},
        {"Label12", "[K/min]"},
        {"Label17", "[m^2]"},
        {"Label14", "測定結果"},
        {"Label18", "ピーク値"},
        {"Button1", "演算"},
        {"Button2", "Clear"},
        {"Button3", "保存"},
        {"Button4", "開く"},
    };
    for (const auto& [name, text] : captions) {
        // ASSERT stops the test at the first control that cannot be found by object name.
        const QWidget* control = form->findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        // Reading the generic "text" property lets labels and buttons be checked in one loop.
        const QString shown = control->property("text").toString();
        EXPECT_EQ(shown, text) << name.toStdString();
    }
    EXPECT_EQ(form->PageControl1->tabText(0), QStringLiteral("設定"));
    EXPECT_EQ(form->PageControl1->tabText(1), QStringLiteral("グラフ"));
}

TEST_F(WindowTest, OpensAtItsDesignedFrameAndScrollsWhenMadeSmaller)
{
    ShowAndActivate();
    // frameGeometry includes the window frame, so both the designed position and the outer size
    // are checked.
    EXPECT_EQ(form->frameGeometry(), QRect(192, 107, 696, 480));
    const QRect tabsBefore = form->PageControl1->geometry();

    // Shrinking the window below its contents must not move the controls; the scroll area takes up
    // the difference.
    form->resize(300, 200);
    QApplication::processEvents();
    EXPECT_EQ(form->PageControl1->geometry(), tabsBefore) << "controls stay put";
    EXPECT_TRUE(form->ClientArea->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(form->ClientArea->verticalScrollBar()->isVisible());
    // A maximum above zero means there really is hidden content to scroll to.
    EXPECT_GT(form->ClientArea->verticalScrollBar()->maximum(), 0);
}

TEST_F(WindowTest, TheFormFontIsTheProportionalGothicTwelvePixelsHigh)
{
    // The requested family and pixel size; QFontInfo below reports the family actually matched.
    EXPECT_EQ(form->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(form->font().pixelSize(), 12);
    EXPECT_EQ(form->Edit1->font().pixelSize(), 12) << "the tab's controls inherit it";
    // QFontInfo gives the font resolved on this system, which differs from the requested family.
    EXPECT_EQ(QFontInfo(form->Label1->font()).family(), QStringLiteral("IPAPGothic"));
}

TEST_F(WindowTest, EveryCaptionFitsItsPlaceWhichStaysAsDesigned)
{
    ShowAndActivate();
    // The captions the stand-in font made too wide for their place, at the
    // places of the form.
    const std::vector<std::pair<QLabel*, QRect>> condensed = {
        {form->Label2, QRect(16, 72, 136, 12)},
        {form->Label6, QRect(16, 144, 136, 12)},
        {form->Label3, QRect(16, 168, 136, 12)},
        {form->Label13, QRect(16, 192, 136, 12)},
    };
    // Each condensed caption keeps its designed rectangle and pixel size, and only its stretch
    // drops, to somewhere from 90 to 99 percent.
    for (const auto& [label, place] : condensed) {
        EXPECT_EQ(label->geometry(), place) << label->objectName().toStdString();
        EXPECT_LT(label->font().stretch(), 100) << label->objectName().toStdString();
        EXPECT_GE(label->font().stretch(), 90) << "only slightly: " << label->objectName().toStdString();
        EXPECT_EQ(label->font().pixelSize(), 12);
    }
    // Captions that already fit get no stretch, so their font equals the form's exactly.
    EXPECT_EQ(form->Label1->font(), form->font()) << "a caption that fits keeps the window's font";
    EXPECT_EQ(form->Label7->font(), form->font());

    // Every label on the scrolled contents, the condensed ones included.
    for (QLabel* label : form->ClientContents->findChildren<QLabel*>()) {
        const std::string name = label->objectName().toStdString();
        EXPECT_EQ(QFontInfo(label->font()).family(), QStringLiteral("IPAPGothic")) << name;
        // The text's advance must leave at least three pixels free at the label's right edge.
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width() - 3) << name;
        // As drawn: no ink in the last three pixels before the field.
        const QImage image = label->grab().toImage();
        // Any pixel darker than mid-gray counts as ink; -1 means none was found.
        int rightmostInk = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 128)
                    rightmostInk = std::max(rightmostInk, x);
            }
        }
        // Above zero proves the caption was actually drawn and not left blank.
        EXPECT_GT(rightmostInk, 0) << name;
        EXPECT_LT(rightmostInk, label->width() - 3 * label->devicePixelRatio()) << name;
    }
}

// Renders the application icon at 64 by 64 and checks its alpha rather than any particular colour.
TEST(ApplicationIcon, TheSvgIconRenders)
{
    // Needs Qt's svg icon engine at run time (Debian libqt6svg6).
    const QIcon icon(QStringLiteral(TSCSIM_ICON_FILE));
    const QImage image = icon.pixmap(64, 64).toImage();
    ASSERT_FALSE(image.isNull());
    // An opaque centre shows the icon drew something.
    EXPECT_EQ(image.pixelColor(32, 32).alpha(), 255) << "the icon is drawn";
    // A corner that is not fully opaque shows the rounded outline.
    EXPECT_LT(image.pixelColor(0, 0).alpha(), 255) << "with rounded corners";
}

// --- Keyboard ----------------------------------------------------------------

TEST_F(WindowTest, FocusStartsOnTheTabStripAndTabWalksTheDesignedOrder)
{
    ShowAndActivate();
    // At start-up the tab strip holds focus, not the first field.
    EXPECT_EQ(FocusName(), QStringLiteral("<tab strip>"));

    // Fourteen stops make one full cycle, so the walk ends back on the tab strip; Tab must leave
    // the two lists instead of inserting a tab character into them.
    const QStringList order = {"Edit1", "Edit2",   "Edit4", "Edit5", "Edit6",   "Button1", "Button2",
                               "Memo1", "Button3", "Edit3", "Edit7", "Button4", "Memo2",   "<tab strip>"};
    QStringList walked;
    for (int i = 0; i < order.size(); ++i) {
        // The key goes to whichever widget has focus at that moment, as a real key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << FocusName();
    }
    EXPECT_EQ(walked, order);

    QStringList back;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        back << FocusName();
    }
    // Backtab from the tab strip visits the stops in reverse, starting at Memo2; after Edit1 it
    // wraps back to the tab strip, which is why that entry is moved to the end.
    QStringList reversed(order.rbegin() + 1, order.rend());
    reversed << order.last();
    EXPECT_EQ(back, reversed);
}

TEST_F(WindowTest, EnterAndEscapeStartNoCommandButEnterBreaksALineInALists)
{
    ShowAndActivate();
    // A field, the compute button itself and the last field before Button4, each given Return,
    // Enter and Escape.
    for (QWidget* target : std::initializer_list<QWidget*>{form->Edit1, form->Button1, form->Edit7}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        QTest::keyClick(target, Qt::Key_Escape);
    }
    // Memo1 still holding only the header proves that no key started a compute.
    EXPECT_EQ(form->Memo1->toPlainText(), kHeaderText) << "no compute ran";
    // Escape must not close the window either.
    EXPECT_TRUE(form->isVisible());

    form->Memo2->setFocus();
    form->Memo2->moveCursor(QTextCursor::End);
    QTest::keyClicks(form->Memo2, QStringLiteral("ab"));
    // In a list Return starts a new paragraph, which toPlainText shows as '\n'.
    QTest::keyClick(form->Memo2, Qt::Key_Return);
    QTest::keyClicks(form->Memo2, QStringLiteral("cd"));
    EXPECT_EQ(form->Memo2->toPlainText(), kHeaderText + QStringLiteral("ab\ncd"));
    EXPECT_EQ(FocusName(), QStringLiteral("Memo2"));
}

TEST_F(WindowTest, ListsWrapAtTheRightEdgeWithAVerticalScrollBarOnly)
{
    // Both lists are set alike: wrapped, with a permanent vertical bar, no horizontal bar, and
    // still editable.
    for (QPlainTextEdit* list : {form->Memo1, form->Memo2}) {
        EXPECT_EQ(list->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_FALSE(list->isReadOnly());
    }
}

// --- Compute and clear ---------------------------------------------------------

TEST_F(WindowTest, ComputeWithTheDefaultsGivesTheGoldenLinesPeakAndPoints)
{
    ShowAndActivate();
    // A real mouse click, so the button's signal connection is tested along with the handler.
    QTest::mouseClick(form->Button1, Qt::LeftButton);

    const QString run = GoldenListText("default-run.txt");
    EXPECT_EQ(form->Memo1->toPlainText(), run);
    // 201 line breaks, the same count as the chart's points from 200 K to 400 K.
    EXPECT_EQ(form->Memo1->toPlainText().count(u'\n'), 201);
    EXPECT_EQ(form->Memo2->toPlainText(), GoldenListText("default-peak.txt"));
    ASSERT_EQ(form->Chart1->PointCount(), 201);
    // The series is keyed by temperature: the first key is To and the last is Tend.
    const QCPGraphDataContainer& data = *form->Chart1->Series1()->data();
    EXPECT_EQ(data.at(0)->key, 200.0);
    EXPECT_EQ(data.at(200)->key, 400.0);
    // Compared as printed by NumberToText, so the check is on the digits the list would show.
    EXPECT_EQ(QString::fromStdString(model::NumberToText(data.at(0)->value)), QStringLiteral("1.12952379978759E-20"));
    EXPECT_EQ(QString::fromStdString(model::NumberToText(form->I)), QStringLiteral("2.4387440312561E-12"));
    EXPECT_EQ(form->Params.T0, 200.0);
    EXPECT_EQ(form->Params.Tend, 400.0);
    // The stored Nt is 1e4 times the 1e13 the field shows.
    EXPECT_EQ(form->Params.Nt, 1e17);
    EXPECT_TRUE(boxes.empty());
    // The busy cursor is removed when the compute ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Again: the same lists, not doubled ones.
    form->Button1Click();
    EXPECT_EQ(form->Memo1->toPlainText(), run);
    EXPECT_EQ(form->Memo2->toPlainText(), GoldenListText("default-peak.txt"));
    EXPECT_EQ(form->Chart1->PointCount(), 201);
}

TEST_F(WindowTest, ALongComputeShowsEveryLineTheCommandPrints)
{
    // A hundred thousand steps: past the size where the list gathers its lines.
    form->Edit6->setText(QStringLiteral("100200"));
    // The program's own output for the same end temperature is the reference for the window.
    const TCliRun expected = RunCli({QStringLiteral("--tend"), QStringLiteral("100200")});
    // Makes sure the text is past the threshold, so the gathered, unwrapped display path is what
    // gets exercised.
    ASSERT_GT(expected.out.size(), kLongListText);
    form->Button1Click();
    EXPECT_TRUE(boxes.empty());
    // EXPECT_TRUE on == keeps a failure from printing megabytes of both texts.
    EXPECT_TRUE(form->Memo1->toPlainText() == expected.out) << "the list differs from the command's lines";
    // 100001 steps from 200 K to 100200 K, each line ended by '\n', leave one more empty line at
    // the end.
    EXPECT_EQ(form->Memo1->document()->lineCount(), 100001 + 1);
    EXPECT_EQ(form->Chart1->PointCount(), 100001);

    // A short run after it is wrapped again.
    form->Edit6->setText(QStringLiteral("400"));
    form->Button1Click();
    // After a long run the next short run must be shown wrapped and identical to the golden file.
    EXPECT_EQ(form->Memo1->toPlainText(), GoldenListText("default-run.txt"));
    EXPECT_EQ(form->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(WindowTest, StartAboveEndComputesTheExchangedRange)
{
    // To above Tend: the computation uses the swapped range, giving the same lists as the
    // defaults.
    form->Edit5->setText(QStringLiteral("400"));
    form->Edit6->setText(QStringLiteral("200"));
    form->Button1Click();
    EXPECT_EQ(form->Memo1->toPlainText(), GoldenListText("default-run.txt"));
    EXPECT_EQ(form->Memo2->toPlainText(), GoldenListText("default-peak.txt"));
    EXPECT_EQ(form->Params.T0, 200.0);
    EXPECT_EQ(form->Params.Tend, 400.0);
    // Only the parameters are swapped; the fields keep what the user typed.
    EXPECT_EQ(form->Edit5->text(), QStringLiteral("400")) << "the texts are not touched";
    EXPECT_EQ(form->Edit6->text(), QStringLiteral("200"));
}

TEST_F(WindowTest, ANonNumberShowsOneBoxAndLeavesTheViewsEmpty)
{
    // A first successful run gives the fault something to clear.
    form->Button1Click();  // something to clear
    form->Edit2->setText(QStringLiteral("abc"));
    form->Button1Click();

    ASSERT_EQ(boxes.size(), 1u);
    // The box caption is the application title, not the window title.
    EXPECT_EQ(boxes[0].caption, ApplicationTitle());
    EXPECT_EQ(boxes[0].text, QStringLiteral("'abc' は浮動小数点数ではありません."));
    // The busy cursor is already gone when the box appears.
    EXPECT_FALSE(boxes[0].busyCursorThen);
    // A parse fault clears both lists and the chart, the header included.
    EXPECT_EQ(form->Memo1->toPlainText(), QString());
    EXPECT_EQ(form->Memo2->toPlainText(), QString());
    EXPECT_EQ(form->Chart1->PointCount(), 0);

    // The window goes on working.
    form->Edit2->setText(QStringLiteral("1e8"));
    form->Button1Click();
    EXPECT_EQ(form->Memo1->toPlainText(), GoldenListText("default-run.txt"));
    EXPECT_EQ(boxes.size(), 1u);
}

// Every field holds a distinct invalid text, some with spaces, so each message shows exactly which
// field was read.
TEST_F(WindowTest, FieldsAreReadInTheirFixedOrder)
{
    // Every field invalid: each compute reports the first one still invalid.
    const std::vector<std::pair<QLineEdit*, QString>> readOrder = {
        {form->Edit1, " x1"}, {form->Edit4, "x4"}, {form->Edit3, "x3 "}, {form->Edit2, "x2"},
        {form->Edit5, "x5"},  {form->Edit6, "x6"}, {form->Edit7, "x7"},
    };
    // The read order Edit1, Edit4, Edit3, Edit2, Edit5, Edit6, Edit7 differs from the on-screen
    // order.
    for (const auto& [edit, text] : readOrder)
        edit->setText(text);
    // Each compute reports the first field still invalid; making it valid moves the next compute
    // on to the next field.
    for (const auto& [edit, text] : readOrder) {
        boxes.clear();
        form->Button1Click();
        ASSERT_EQ(boxes.size(), 1u);
        // The message quotes the text as typed, leading and trailing spaces kept.
        EXPECT_EQ(boxes[0].text, QStringLiteral("'%1' は浮動小数点数ではありません.").arg(text));
        edit->setText(QStringLiteral("300"));
    }
    boxes.clear();
    // With every field at 300, To equals Tend and the walk makes a single step.
    form->Button1Click();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->Memo1->toPlainText().count(u'\n'), 1) << "To = Tend = 300 gives one step";
}

TEST_F(WindowTest, AValueOutsideTheDoubleRangeIsTheOverflowFault)
{
    // 1e400 is beyond the largest double, so it is reported as an overflow rather than as a
    // non-number.
    form->Edit7->setText(QStringLiteral("1e400"));
    form->Button1Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("浮動小数点数のオーバーフロー."));
    EXPECT_EQ(form->Memo1->toPlainText(), QString());
}

TEST_F(WindowTest, AFaultInTheWalkKeepsTheCompletedStepsVisibleUnderTheBox)
{
    // A negative heating rate makes the exponent grow until it overflows.
    form->Edit3->setText(QStringLiteral("-0.001"));
    // The program with the same heating rate gives the lines completed before the fault, and its
    // error stream names the fault.
    const TCliRun expected = RunCli({QStringLiteral("--beta=-0.001")});
    ASSERT_EQ(expected.err, QStringLiteral("浮動小数点数のオーバーフロー\n"));
    const int steps = int(expected.out.count(u'\n'));
    // Between 100 and 201 steps: the fault comes partway through the walk, not at once.
    ASSERT_GT(steps, 100);
    ASSERT_LT(steps, 201);

    form->Button1Click();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("浮動小数点数のオーバーフロー."));
    // The box saw the completed lines and points, so they were shown before the fault was
    // reported.
    EXPECT_EQ(boxes[0].memo1Then, expected.out);
    EXPECT_EQ(boxes[0].pointsThen, steps);
    EXPECT_FALSE(boxes[0].busyCursorThen);
    EXPECT_EQ(form->Memo1->toPlainText(), expected.out);
    EXPECT_EQ(form->Chart1->PointCount(), steps);
    // The peak list stays empty because the walk never finished.
    EXPECT_EQ(form->Memo2->toPlainText(), QString()) << "no peak after a fault";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowTest, AFaultBeforeTheFirstStepLeavesTheViewsEmpty)
{
    // A start temperature of zero faults as a division by zero before any step is listed.
    form->Edit5->setText(QStringLiteral("0"));
    form->Button1Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("0 による浮動小数点数除算."));
    EXPECT_EQ(form->Memo1->toPlainText(), QString());
    EXPECT_EQ(form->Chart1->PointCount(), 0);
}

TEST_F(WindowTest, ClearEmptiesTheThreeViewsAndNothingElse)
{
    form->Button1Click();
    // Set by hand to prove that Clear leaves the chosen path alone.
    form->FileName = QStringLiteral("/kept/by/clear.txt");
    // A copy of the parameters to compare with after Clear.
    const model::TTscParameters before = form->Params;

    QTest::mouseClick(form->Button2, Qt::LeftButton);

    // Clear empties the lists completely; it does not put the start-up header back.
    EXPECT_EQ(form->Memo1->toPlainText(), QString()) << "the header does not come back";
    EXPECT_EQ(form->Memo2->toPlainText(), QString());
    EXPECT_EQ(form->Chart1->PointCount(), 0);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("0.8"));
    EXPECT_EQ(form->FileName, QStringLiteral("/kept/by/clear.txt"));
    EXPECT_EQ(form->Params.Et, before.Et);
    EXPECT_EQ(form->Params.Tend, before.Tend);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowTest, ALocaleChangeRereadsTheDecimalSeparator)
{
    // A separator forced to ',' so the test can see it being read again.
    model::SetDecimalSeparator(',');
    QEvent change(QEvent::LocaleChange);
    // A locale change sent to the application re-reads the separator, giving '.' under the C
    // locale.
    QCoreApplication::sendEvent(qApp, &change);
    EXPECT_EQ(model::DecimalSeparator(), '.') << "the C locale's separator, read again";

    model::SetDecimalSeparator(',');
    // Sent to the form instead, the same event must also re-read it.
    QCoreApplication::sendEvent(form.get(), &change);
    EXPECT_EQ(model::DecimalSeparator(), '.');
}

// --- Save and open -------------------------------------------------------------

// What one run of the dialog saw, and what the scripted user does in it.
struct TDialogRun {
    // Which of the form's two dialogs this run used.
    QFileDialog* dialog = nullptr;
    QString presetName;    // the name field when the dialog came up
    QString presetFilter;  // the selected filter when it came up
};

// Replaces the form's dialog hook, so no modal dialog ever opens; the hook's return value stands
// for accept or cancel.
class FileCommandTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        // What the form preset is recorded before the scripted user changes anything.
        form->RunFileDialog = [this](QFileDialog& dialog) {
            // "fileNameEdit" is the name field of Qt's widget-based dialog; without it the run
            // records a fixed marker.
            const auto* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            runs.push_back({&dialog, nameEdit ? nameEdit->text() : QStringLiteral("<no name field>"),
                            dialog.selectedNameFilter()});
            // The filter is picked before the file, as a user would pick it.
            if (!userFilter.isEmpty())
                dialog.selectNameFilter(userFilter);
            // An empty choice stands for Cancel.
            if (userChoice.isEmpty())
                return false;
            // The user goes to the file's folder and picks or types its name;
            // a path into a missing folder can only be typed whole.
            if (QFileInfo(userChoice).absoluteDir().exists())
                dialog.selectFile(userChoice);
            else if (auto* typed = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                typed->setText(userChoice);
            // True means the dialog was accepted with whatever it now holds.
            return true;
        };
    }

    QString PathOf(const char* name) const { return folder.filePath(QLatin1String(name)); }

    // Removed with all its contents when the fixture ends.
    QTemporaryDir folder;
    std::vector<TDialogRun> runs;
    QString userChoice;  // empty: the user cancels
    QString userFilter;  // the filter the user picks before closing, if any
};

// The filter captions as the type list shows them; nameFilters holds them with Qt's pattern
// appended.
const QString kTextFilter = QStringLiteral("テキストファイル(*.txt)");
const QString kSourceFilter = QStringLiteral("ソースファイル(*.cpp,*.c,*.h)");

TEST_F(FileCommandTest, DialogsShowTheirFilterTitlesAndSelectTheirPatterns)
{
    for (QFileDialog* dialog : {form->SaveDialog1, form->OpenDialog1}) {
        ASSERT_NE(dialog, nullptr);
        // Both dialogs belong to the form and are reused, which is what lets them remember a
        // filter between runs.
        EXPECT_EQ(dialog->parent(), form.get());
        const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        ASSERT_EQ(types->count(), 2);
        EXPECT_EQ(types->itemText(0), kTextFilter);
        EXPECT_EQ(types->itemText(1), kSourceFilter);
        // The caption's comma-separated list becomes the space-separated pattern Qt matches
        // against.
        EXPECT_EQ(dialog->nameFilters(),
                  QStringList(
                      {kTextFilter + QStringLiteral(" (*.txt)"), kSourceFilter + QStringLiteral(" (*.cpp *.c *.h)")}));
        EXPECT_EQ(dialog->selectedNameFilter(), kTextFilter);
        // No default suffix, so a name typed without an extension is saved as it stands.
        EXPECT_EQ(dialog->defaultSuffix(), QString());
        EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
    }
    EXPECT_EQ(form->SaveDialog1->acceptMode(), QFileDialog::AcceptSave);
    // No overwrite prompt: the save test writes to the same path three times.
    EXPECT_TRUE(form->SaveDialog1->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(form->OpenDialog1->acceptMode(), QFileDialog::AcceptOpen);
}

TEST_F(FileCommandTest, SaveWritesTheListAsItStandsWithCrLf)
{
    // The header as saved: UTF-8 with CRLF.
    const QByteArray header = QStringLiteral("%温度[K]     電流[A]\r\n").toUtf8();
    struct TCase {
        const char* what;
        std::function<void(TForm1&)> before;
        QByteArray expected;
    };
    // After a compute the saved bytes must equal the golden file, so that file already uses CRLF;
    // after Clear the file is empty.
    const std::vector<TCase> cases = {
        {"at start-up", [](TForm1&) {}, header},
        {"after compute", [](TForm1& f) { f.Button1Click(); },
         ReadBytes(QStringLiteral(TSCSIM_REFERENCE_DIR "/default-run.txt"))},
        {"after clear", [](TForm1& f) { f.Button2Click(); }, QByteArray()},
    };
    for (const TCase& c : cases) {
        // The same path each time, overwritten without asking.
        userChoice = PathOf("results");  // no extension is added
        c.before(*form);
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        EXPECT_EQ(ReadBytes(userChoice), c.expected) << c.what;
        // A successful save leaves no path behind for the next dialog.
        EXPECT_TRUE(form->FileName.isEmpty()) << c.what;
    }
    // boxes[0] is read only when a box was actually shown.
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes[0].text.toStdString());
    EXPECT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs.at(0).dialog, form->SaveDialog1);
}

TEST_F(FileCommandTest, LineBreaksTypedInTheListAreSavedAsLines)
{
    ShowAndActivate();
    form->Memo1->setFocus();
    form->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(form->Memo1, QStringLiteral("ab"));
    QTest::keyClick(form->Memo1, Qt::Key_Return, Qt::ShiftModifier);  // a break within the paragraph
    QTest::keyClicks(form->Memo1, QStringLiteral("cd"));
    QTest::keyClick(form->Memo1, Qt::Key_Return);
    QTest::keyClicks(form->Memo1, QStringLiteral("ef"));
    // Shift+Return stores U+2028 inside the paragraph, which toPlainText then shows as '\n'.
    ASSERT_TRUE(form->Memo1->document()->toRawText().contains(QChar::LineSeparator))
        << "Shift+Enter breaks the line, not the paragraph";
    EXPECT_EQ(form->Memo1->toPlainText(), kHeaderText + QStringLiteral("ab\ncd\nef"));

    userChoice = PathOf("typed.txt");
    form->Button3Click();
    // A break inside a paragraph is saved as CRLF, just like a paragraph end.
    EXPECT_EQ(ReadBytes(userChoice), (kHeaderText + QStringLiteral("ab\ncd\nef")).toUtf8().replace("\n", "\r\n"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FileCommandTest, OpenShowsAFileWithAnyLineBreaksAndSavesItBackWithCrLf)
{
    // A compute first, so the test can see that opening a file leaves the peak list and the chart
    // alone.
    form->Button1Click();
    const QString peak = form->Memo2->toPlainText();
    // A file mixing LF, CRLF, a lone CR and a no-break space, ended by LF.
    WriteBytes(PathOf("lf.txt"),
               "one\ntwo\r\nthree\rfour\xc2\xa0"
               "five\n");
    userChoice = PathOf("lf.txt");
    QTest::mouseClick(form->Button4, Qt::LeftButton);

    EXPECT_EQ(runs.at(0).dialog, form->OpenDialog1);
    // Every kind of break becomes a line, and toPlainText shows the no-break space as a plain
    // space.
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("one\ntwo\nthree\nfour five\n"));
    EXPECT_EQ(form->Memo2->toPlainText(), peak) << "the peak list is not touched";
    EXPECT_EQ(form->Chart1->PointCount(), 201) << "nothing is plotted from a file";
    EXPECT_TRUE(form->FileName.isEmpty());

    // The no-break space survives the round trip.
    userChoice = PathOf("crlf.txt");
    form->Button3Click();
    // Saved back with CRLF for every break and the no-break space's bytes unchanged.
    EXPECT_EQ(ReadBytes(PathOf("crlf.txt")),
              QByteArray("one\r\ntwo\r\nthree\r\nfour\xc2\xa0"
                         "five\r\n"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FileCommandTest, ALongFileOpensWholeAndSavesBackByteForByte)
{
    QByteArray bytes;
    // Breaks cycle with i modulo 3: "    200" ends in CRLF, "    201" in LF, "    202" in a lone
    // CR, and so on.
    for (int i = 0; i < 120000; ++i)
        bytes += "    " + QByteArray::number(200 + i) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    // A tail with a no-break space and two break sequences the expected bytes below turn into
    // CRLF, and no break after "last".
    bytes += "\xc2\xa0no-break\xe2\x80\xa8separated\xe2\x80\xa9last";
    ASSERT_GT(bytes.size(), kLongListText);
    WriteBytes(PathOf("long.txt"), bytes);
    userChoice = PathOf("long.txt");
    form->Button4Click();
    // The streamed message is evaluated only when the assertion fails, so boxes[0] is never read
    // from an empty vector.
    ASSERT_TRUE(boxes.empty()) << boxes[0].text.toStdString();
    // 120000 broken lines plus "no-break", "separated" and "last" make 120003 lines.
    EXPECT_EQ(form->Memo1->document()->lineCount(), 120000 + 3);

    userChoice = PathOf("saved.txt");
    form->Button3Click();
    QByteArray expected = bytes;
    // Every break is first folded to LF and then widened to CRLF, so a CRLF is not doubled.
    expected.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
    expected.replace("\xe2\x80\xa8", "\r\n").replace("\xe2\x80\xa9", "\r\n");
    // Compared with == so a failure does not dump both files.
    EXPECT_TRUE(ReadBytes(PathOf("saved.txt")) == expected) << "what is saved is what was opened";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FileCommandTest, CancelChangesNothingAndTheNextDialogStartsEmpty)
{
    userChoice = PathOf("first.txt");
    // A first save to a real file, whose name must not be offered again.
    form->Button3Click();
    ASSERT_TRUE(QFile::exists(PathOf("first.txt")));

    // An empty choice: both the next save and the open are cancelled.
    userChoice.clear();
    form->Button3Click();
    form->Button4Click();
    EXPECT_EQ(form->Memo1->toPlainText(), kHeaderText);
    EXPECT_TRUE(form->FileName.isEmpty());
    ASSERT_EQ(runs.size(), 3u);
    // The name typed in the earlier, successful save is not preset in later dialogs.
    EXPECT_EQ(runs[1].presetName, QString()) << "the name typed in the first save is gone";
    EXPECT_EQ(runs[2].presetName, QString());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FileCommandTest, AFailedOpenKeepsTheListAndOffersThePathToTheNextDialog)
{
    const QString missing = PathOf("missing.txt");
    userChoice = missing;
    // Opening a file that does not exist.
    form->Button4Click();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("ファイル %1 は開けません.").arg(missing));
    EXPECT_EQ(form->Memo1->toPlainText(), kHeaderText);
    // The failed path is kept in FileName.
    EXPECT_EQ(form->FileName, missing);

    // The next command, whichever it is, starts from that path.
    userChoice.clear();
    // The next command, here a save, is preset from that path and then cancelled.
    form->Button3Click();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].dialog, form->SaveDialog1);
    // The dialog gets the file's name and, separately, its folder.
    EXPECT_EQ(runs[1].presetName, QStringLiteral("missing.txt"));
    EXPECT_EQ(form->SaveDialog1->directory().absolutePath(), QDir(folder.path()).absolutePath());
    // Cancelling the dialog empties FileName again.
    EXPECT_TRUE(form->FileName.isEmpty()) << "a cancel empties it";
}

TEST_F(FileCommandTest, AFailedSaveKeepsTheChosenPath)
{
    // A path into a folder that does not exist, so the hook types it whole into the name field.
    const QString blocked = PathOf("no-such-folder/results.txt");
    userChoice = blocked;
    form->Button3Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("ファイル %1 を作成できません.").arg(blocked));
    EXPECT_EQ(form->FileName, blocked);
    EXPECT_EQ(form->Memo1->toPlainText(), kHeaderText);

    // The next dialog offers the whole path, and confirming it as it stands
    // chooses that path again.
    userChoice.clear();
    // This hook leaves the dialog as preset and accepts it; it expects the name field to exist.
    form->RunFileDialog = [&](QFileDialog& dialog) {
        runs.push_back({&dialog, dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), {}});
        return true;
    };
    form->Button3Click();
    ASSERT_EQ(runs.size(), 2u);
    // After a failed save the whole path is preset, not only the file name.
    EXPECT_EQ(runs[1].presetName, blocked);
    ASSERT_EQ(boxes.size(), 2u);
    // Confirming the preset path fails again with the same message.
    EXPECT_EQ(boxes[1].text, boxes[0].text);
}

TEST_F(FileCommandTest, AConfirmedFilterIsPreselectedNextTimeACancelledOneIsNot)
{
    // The full filter strings, pattern included, as selectNameFilter needs them.
    const QString sourceFilter = kSourceFilter + QStringLiteral(" (*.cpp *.c *.h)");
    const QString textFilter = kTextFilter + QStringLiteral(" (*.txt)");

    userChoice = PathOf("a.cpp");
    userFilter = sourceFilter;
    form->Button3Click();  // confirmed with the source filter
    userChoice.clear();
    userFilter = textFilter;
    form->Button3Click();  // cancelled after picking the text filter
    form->Button3Click();
    form->Button4Click();  // the open dialog has its own memory

    ASSERT_EQ(runs.size(), 4u);
    // The first run starts with the first filter.
    EXPECT_EQ(runs[0].presetFilter, kTextFilter) << "the first filter at the first run";
    EXPECT_EQ(runs[1].presetFilter, kSourceFilter);
    // A filter picked in a cancelled run is not kept.
    EXPECT_EQ(runs[2].presetFilter, kSourceFilter) << "the cancelled choice is forgotten";
    // The open dialog remembers its filter apart from the save dialog.
    EXPECT_EQ(runs[3].presetFilter, kTextFilter);
}

// --- Settings ------------------------------------------------------------------

// Every file and folder under `path`.
QStringList EverythingUnder(const QString& path)
{
    // A recursive listing that includes hidden and system entries but not . and ..; an empty
    // folder gives an empty list.
    QStringList found;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

TEST(Settings, TheWindowAndItsDialogsWriteNothingIntoTheConfigurationFolder)
{
    // The run must point XDG_CONFIG_HOME at an existing folder, where QSettings would write by
    // default on this platform.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(configHome.isEmpty());
    ASSERT_TRUE(QDir(configHome).exists());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        TForm1 form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        std::vector<QString> boxes;
        // Captures the local vector by reference, so it is removed before leaving the scope.
        SetErrorBoxShower([&](QWidget*, const QString&, const QString& text) { boxes.push_back(text); });
        // Both file dialogs run and confirmed, as a user saves and opens.
        const QString path = folder.filePath(QStringLiteral("run.txt"));
        // Both the save and the open accept the same path.
        form.RunFileDialog = [&](QFileDialog& dialog) {
            dialog.selectFile(path);
            return true;
        };
        form.Button1Click();
        form.Button3Click();
        form.Button4Click();
        // The picture dialog, closed again.
        QTimer::singleShot(0, [] {
            if (QWidget* dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        // The graph tab is made current before the picture dialog runs.
        form.PageControl1->setCurrentIndex(1);
        form.Chart1->SavePicture();
        SetErrorBoxShower(nullptr);
        EXPECT_TRUE(boxes.empty());
        // The only file created is the one the user saved.
        EXPECT_EQ(EverythingUnder(folder.path()), QStringList{path}) << "the user's file, nothing else";
    }
    // Lets deferred deletions and writes run before the configuration folder is listed.
    QApplication::processEvents();
    EXPECT_EQ(EverythingUnder(configHome), QStringList());
}

// Settings given an explicit file are still written there and read back.
TEST(Settings, SettingsOnAFileOfTheirOwnAreStillKept)
{
    // What a window that keeps settings of its own does.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("window.conf"));
    {
        // Scoped so the QSettings destructor writes the file before it is opened again.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("geometry"), QStringLiteral("kept"));
    }
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value(QStringLiteral("geometry")).toString(),
              QStringLiteral("kept"));
}

}  // namespace
