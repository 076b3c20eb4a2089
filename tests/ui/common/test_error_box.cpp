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

#include <QCoreApplication>
#include <QEvent>

#include "model/Errors.h"
#include "support/QtTestSupport.h"

namespace {

TEST(ErrorBox, CaptionIsTheExecutableNameUpToItsFirstDotLowerCasedAfterItsFirstCharacter)
{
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
        bool event(QEvent*) override { throw EOverflow(); }
    };
    std::vector<QString> texts;
    SetErrorBoxShower([&](QWidget*, const QString&, const QString& text) { texts.push_back(text); });
    TThrowingObject object;
    QEvent event(QEvent::User);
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
    const std::vector<TCase> cases = {
        {"the program's own error", [] { throw EConvertError("'abc' は浮動小数点数ではありません"); },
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
    RunGuarded(nullptr, [] {});
    SetErrorBoxShower(nullptr);
    EXPECT_EQ(shown, 0);
}

}  // namespace
