// The results list's text: shown in one pass, a long text gathered into
// paragraphs without wrap, and read back as the user sees it, line for line.
#include "ui/ResultsList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "support/QtTestSupport.h"

using namespace ui;

namespace {

// `lines` lines "<i>:" followed by `width` letters, each ended by '\n'.
QString Lines(int lines, int width)
{
    QString text;
    text.reserve(qsizetype(lines) * (width + 8));
    for (int i = 0; i < lines; ++i) {
        text += QString::number(i) + u':';
        text += QString(width, QChar(u'a' + i % 26));
        text += u'\n';
    }
    return text;
}

class ResultsListTest : public ::testing::Test {
protected:
    // As the window's list: its size, and its vertical scroll bar always there.
    void SetUp() override
    {
        list.resize(313, 193);
        list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    QPlainTextEdit list;
};

TEST_F(ResultsListTest, AShortTextIsShownAsSetPlainTextShowsIt)
{
    const QString text = QStringLiteral("%温度[K]     電流[A]\n    200      1E-20\nno\u00a0break\n");
    QPlainTextEdit reference;
    reference.setPlainText(text);
    ShowListText(list, text);
    EXPECT_EQ(list.document()->toRawText(), reference.document()->toRawText());
    EXPECT_EQ(list.document()->blockCount(), reference.document()->blockCount());
    EXPECT_EQ(list.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(ListText(list), text) << "the no-break space is kept";
    EXPECT_EQ(list.toPlainText(), QStringLiteral("%温度[K]     電流[A]\n    200      1E-20\nno break\n"));
}

TEST_F(ResultsListTest, ALongTextComesBackLineForLineWhateverItsShape)
{
    // Texts past the size where the list gathers lines, in several chunks,
    // with the chunks' edges at odd places.
    const QString lines = Lines(9000, 997);
    ASSERT_GT(lines.size(), 2 * (qsizetype(1) << 22));
    struct TCase {
        const char* what;
        QString text;
    };
    const TCase cases[] = {
        {"lines ending in a break", lines},
        {"no break after the last line", lines + QStringLiteral("last")},
        {"empty lines", QString(kLongListText + 5, u'\n')},
        {"breaks of a file's own", lines + QStringLiteral("x\u2028y\u2029z\u00a0w\n\n")},
        {"one line longer than a chunk", QString(9000000, u'q') + QStringLiteral("\nend")},
        {"carriage returns",
         QString(lines)
             .replace(QStringLiteral("a\n"), QStringLiteral("a\r\n"))
             .replace(QStringLiteral("b\n"), QStringLiteral("b\r"))},
    };
    for (const TCase& c : cases) {
        ASSERT_GT(c.text.size(), kLongListText) << c.what;
        QString moved = c.text;
        ShowListText(list, std::move(moved));
        const QString expected = QString(c.text)
                                     .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                     .replace(u'\r', u'\n')
                                     .replace(QChar::ParagraphSeparator, u'\n')
                                     .replace(QChar::LineSeparator, u'\n');
        EXPECT_TRUE(ListText(list) == expected) << c.what;
        EXPECT_EQ(list.lineWrapMode(), QPlainTextEdit::NoWrap) << c.what;
        EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << c.what;
        // As setPlainText leaves the list: nothing to undo, unmodified, the
        // cursor at the start.
        EXPECT_FALSE(list.document()->isUndoAvailable()) << c.what;
        EXPECT_FALSE(list.document()->isModified()) << c.what;
        EXPECT_EQ(list.textCursor().position(), 0) << c.what;
        EXPECT_EQ(list.document()->lineCount(), expected.count(u'\n') + 1) << c.what;
    }

    // A short text again: wrapped as before.
    ShowListText(list, QStringLiteral("short\n"));
    EXPECT_EQ(list.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(ListText(list), QStringLiteral("short\n"));
    EXPECT_EQ(list.document()->blockCount(), 2);
}

TEST_F(ResultsListTest, ALongListScrollsOverAllItsLinesAndEditsAsAnyOther)
{
    // Shown first, as the window's list is: the edit lays the text out again
    // whenever its width changes.
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QApplication::processEvents();
    const int count = 60000;
    ShowListText(list, Lines(count, 20));
    QApplication::processEvents();
    QScrollBar* bar = list.verticalScrollBar();
    // One step of the bar for each line, not for each paragraph.
    EXPECT_GT(bar->maximum(), count - 20);
    EXPECT_LE(bar->maximum(), count + 1);
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    const QString middle = list.cursorForPosition(QPoint(2, 2)).block().text();
    const QString wanted = QString::number(bar->value()) + u':';
    EXPECT_TRUE(middle.contains(wanted)) << "the line the bar points at is shown";
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    list.setFocus();
    list.moveCursor(QTextCursor::End);
    QTest::keyClicks(&list, QStringLiteral("new"));
    QTest::keyClick(&list, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&list, QStringLiteral("line"));
    const QString lastLine = QString::number(count - 1) + u':' + QString(20, QChar(u'a' + (count - 1) % 26));
    EXPECT_TRUE(ListText(list).endsWith(lastLine + QStringLiteral("\nnew\nline")))
        << ListText(list).right(40).toStdString();
    EXPECT_TRUE(list.cursorRect().intersects(list.viewport()->rect())) << "the cursor is in view";
}

}  // namespace
