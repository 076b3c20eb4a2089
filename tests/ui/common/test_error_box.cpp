// The standard error box: its caption and text, the message each kind of
// exception gets, and the last net of the application object.
#include "ui/common/ErrorBox.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "model/Errors.h"
#include "support/QtTestSupport.h"

using namespace ui;

namespace {

TEST(ErrorBox, CaptionIsTheExecutableNameUpToItsFirstDotLowerCasedAfterItsFirstCharacter)
{
    // The name after the last slash is cut at its first dot, and everything after the first
    // character is lower-cased: "TscSim.bin.exe" gives "Tscsim", "tscSIM" gives "tscsim", and
    // ".hidden" gives an empty caption because the dot comes first.
    const std::vector<std::pair<QString, QString>> cases = {
        {"/usr/local/bin/TscSim.bin.exe", "Tscsim"},
        {"C:/Program Files/TSC/TSCSIM.EXE", "Tscsim"},
        {"/usr/bin/tscsim", "tscsim"},
        {"tscSIM", "tscsim"},
        {"/x/a.out", "a"},
        {"/opt/ÄRGER.bin", "Ärger"},
        {"/opt/.hidden", ""},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(ApplicationTitle(path), title) << path.toStdString();
}

TEST(ErrorBox, TextGainsAFullStopOnlyAfterACharacterSortingAfterIt)
{
    // A full stop is appended only when the last character sorts after '.': '-' and ')' sort
    // before it and get none, '/' sorts after it and gets one, and an empty text stays empty.
    const std::vector<std::pair<QString, QString>> cases = {
        {"'abc' は浮動小数点数ではありません", "'abc' は浮動小数点数ではありません."},
        {"Done.", "Done."},
        {"range 1-", "range 1-"},
        {"f(x)", "f(x)"},
        {"a/", "a/."},
        {"abc", "abc."},
        {"", ""},
    };
    for (const auto& [message, text] : cases)
        EXPECT_EQ(ErrorBoxText(message), text) << message.toStdString();
}

TEST(ErrorBox, AnExceptionFromOtherEventHandlingIsShownAndTheLoopGoesOn)
{
    struct TThrowingObject : QObject {
        // Throwing from event() puts the application object's own handler to the test.
        bool event(QEvent*) override { throw model::EOverflow(); }
    };
    std::vector<QString> texts;
    // The shower replaces the message box with a recorder; it is reset with nullptr after each
    // use.
    SetErrorBoxShower([&](QWidget*, const QString&, const QString& text) { texts.push_back(text); });
    TThrowingObject object;
    QEvent event(QEvent::User);
    // The exception is caught and reported, and sendEvent returns false instead of ending the
    // program.
    EXPECT_FALSE(QCoreApplication::sendEvent(&object, &event));
    SetErrorBoxShower(nullptr);
    EXPECT_EQ(texts, std::vector<QString>{QStringLiteral("浮動小数点数のオーバーフロー.")});
}

TEST(ErrorBox, EachKindOfExceptionGetsItsMessage)
{
    struct TCase {
        const char* what;
        std::function<void()> handler;
        QString text;
    };
    // The program's own errors keep their message. Both allocation failures get the out-of-memory
    // text, another std::exception shows its what(), and anything else gets the generic text.
    const std::vector<TCase> cases = {
        {"the program's own error", [] { throw model::EConvertError("'abc' は浮動小数点数ではありません"); },
         QStringLiteral("'abc' は浮動小数点数ではありません.")},
        {"out of memory", [] { throw std::bad_alloc(); }, QStringLiteral("メモリが不足しています.")},
        {"an array too large to allocate", [] { throw std::bad_array_new_length(); },
         QStringLiteral("メモリが不足しています.")},
        {"a library's exception", [] { throw std::runtime_error("disk on fire"); }, QStringLiteral("disk on fire.")},
        {"anything else", [] { throw 42; }, QStringLiteral("予期しないエラーが発生しました.")},
    };
    for (const TCase& c : cases) {
        std::vector<QString> texts;
        SetErrorBoxShower([&](QWidget*, const QString& caption, const QString& text) {
            EXPECT_EQ(caption, ApplicationTitle()) << c.what;
            texts.push_back(text);
        });
        RunGuarded(nullptr, [&] {
            // A fault may leave the environment disturbed; the box sets it again.
            std::fesetround(FE_UPWARD);
            c.handler();
        });
        SetErrorBoxShower(nullptr);
        EXPECT_EQ(texts, std::vector<QString>{c.text}) << c.what;
        EXPECT_EQ(std::fegetround(), FE_TONEAREST) << c.what;
    }

    // A handler that returns shows nothing.
    int shown = 0;
    SetErrorBoxShower([&](QWidget*, const QString&, const QString&) { ++shown; });
    // A handler that returns normally shows no box.
    RunGuarded(nullptr, [] {});
    SetErrorBoxShower(nullptr);
    EXPECT_EQ(shown, 0);
}

// U+200B, the zero-width space, marks places where a line may break without showing anything.
const QChar kZeroWidthSpace(0x200B);

QString WithoutBreaks(QString text)
{
    return text.remove(kZeroWidthSpace);
}

TEST(ErrorBox, ALongUnbrokenRunGetsAPlaceToBreakAfterEveryCharacter)
{
    const QString message = QStringLiteral("'abc' は浮動小数点数ではありません.");
    EXPECT_EQ(WrappableBoxText(message), message) << "short runs and Japanese break as they are";
    const QString path = QStringLiteral("ファイル /tmp/a b/c.txt は開けません.");
    EXPECT_EQ(WrappableBoxText(path), path);

    // A run of 40 digits is long enough to get a break after every character; the short runs above
    // come back unchanged.
    const QString digits = QString(40, u'1');
    const QString shown = WrappableBoxText(QStringLiteral("'%1' は浮動小数点数ではありません.").arg(digits));
    EXPECT_EQ(WithoutBreaks(shown), QStringLiteral("'%1' は浮動小数点数ではありません.").arg(digits));
    EXPECT_TRUE(shown.contains(QStringLiteral("1\u200B1\u200B1")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("は浮動小数点数ではありません.")));

    // A character outside the basic plane is never split from its other half.
    const QString wide = QString(30, u' ').replace(u' ', QStringLiteral("\U0001D465"));
    const QString wideShown = WrappableBoxText(wide);
    EXPECT_EQ(WithoutBreaks(wideShown), wide);
    for (qsizetype i = 0; i < wideShown.size(); ++i) {
        if (wideShown[i] == kZeroWidthSpace) {
            EXPECT_TRUE(wideShown[i - 1].isLowSurrogate()) << i;
        }
    }
}

// 3000 letters turn into 1000 characters: the first 500, an ellipsis, then the last 499.
TEST(ErrorBox, AVeryLongTextKeepsItsEndsAroundAnEllipsis)
{
    QString input;
    for (int i = 0; i < 3000; ++i)
        input += QChar(u'a' + i % 26);
    const QString message = QStringLiteral("'%1' は浮動小数点数ではありません").arg(input);
    const QString shown = WithoutBreaks(WrappableBoxText(message));
    EXPECT_EQ(shown.size(), 1000);
    EXPECT_EQ(shown.left(500), message.left(500));
    EXPECT_EQ(shown.mid(500, 1), QStringLiteral("…"));
    EXPECT_EQ(shown.mid(501), message.right(499));
}

TEST(ErrorBox, TheBoxWrapsALongUnbrokenInputAndStaysOnTheScreen)
{
    const QString input(300, u'9');
    const QString text = QStringLiteral("'%1' は浮動小数点数ではありません.").arg(input);
    bool inspected = false;
    // ShowErrorBox blocks in the modal box, so this timer inspects it from inside that loop and
    // then closes it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(WithoutBreaks(label->text()), text);
        EXPECT_LE(box->frameGeometry().width(), box->screen()->availableGeometry().width());
        // All of the text, broken anywhere at the label's width, fits the label.
        const QRect needed =
            QFontMetrics(label->font()).boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWrapAnywhere, text);
        EXPECT_LE(needed.width(), label->width());
        EXPECT_GE(label->height(), needed.height() - 2) << "the last lines are cut off";
        inspected = true;
        box->accept();
    });
    // The message is passed without a full stop; the box adds one, matching `text`.
    ShowErrorBox(nullptr, QStringLiteral("'%1' は浮動小数点数ではありません").arg(input));
    EXPECT_TRUE(inspected);
}

}  // namespace
