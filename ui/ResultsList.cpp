#include "ui/ResultsList.h"

#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace ui {

namespace {

// Lines to a paragraph in a long text: few enough that a triple click or a
// paragraph step stays short, enough that the paragraph breaks cost little.
constexpr int kLinesPerParagraph = 64;
// Characters handed to the document at a time.
constexpr qsizetype kChunk = qsizetype(1) << 22;

void SetLongLayout(QPlainTextEdit& list, bool longText)
{
    list.setLineWrapMode(longText ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    list.setHorizontalScrollBarPolicy(longText ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Every line break but each kLinesPerParagraph-th becomes a line separator.
// Returns the lines of each paragraph, as the document will break the text
// into paragraphs (at LF, CR, CR LF, a paragraph separator or a frame mark).
std::vector<int> GatherLines(QString& text)
{
    std::vector<int> lines{1};
    QChar* c = text.data();
    QChar* const end = c + text.size();
    for (; c < end; ++c) {
        switch (c->unicode()) {
        case u'\n':
            if (lines.back() < kLinesPerParagraph) {
                *c = QChar::LineSeparator;
                ++lines.back();
            } else {
                lines.push_back(1);
            }
            break;
        case QChar::LineSeparator:
            ++lines.back();
            break;
        case u'\r':
            if (c + 1 < end && c[1] == u'\n')
                ++c;  // one break, left as it is
            lines.push_back(1);
            break;
        case QChar::ParagraphSeparator:
        case 0xFDD0:  // QTextBeginningOfFrame
        case 0xFDD1:  // QTextEndOfFrame
            lines.push_back(1);
            break;
        default:
            break;
        }
    }
    return lines;
}

// Hands `text` to the document from its end, a chunk at a time, each at the
// document's start; the text gives back the memory of each chunk handed over.
// Every chunk but the last ends after a paragraph break, so the paragraphs
// come out as one insertion of the whole would make them.
void InsertFromTheEnd(QTextDocument& document, QString& text)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    while (!text.isEmpty()) {
        qsizetype start = qMax(qsizetype(0), text.size() - kChunk);
        if (start > 0)
            start = text.lastIndexOf(u'\n', start - 1) + 1;
        cursor.setPosition(0);
        // The chunk read in place; the document copies it.
        cursor.insertText(QString::fromRawData(text.constData() + start, text.size() - start));
        text.truncate(start);
        text.squeeze();
    }
    cursor.endEditBlock();
}

// Without line wrap, a paragraph takes as many lines as it holds; the edit
// counts one for each paragraph it has not laid out yet, which would make
// the scroll bar's range a fraction of the text's. (It counts so again after
// a change of the list's width or font, as it does for any long paragraph;
// the window's list keeps its size.)
void CountLines(QTextDocument& document, const std::vector<int>& lines)
{
    const bool known = qsizetype(lines.size()) == document.blockCount();
    std::size_t i = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++i)
        block.setLineCount(known ? lines[i] : int(block.text().count(QChar::LineSeparator)) + 1);
    // The views take their scroll range from the layout's size.
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
}

}  // namespace

void ShowListText(QPlainTextEdit& list, QString text)
{
    // Emptied first: a change of wrap lays out the text the list holds.
    list.clear();  // the cursor at the start, nothing to undo
    const bool longText = text.size() > kLongListText;
    SetLongLayout(list, longText);
    if (!longText) {
        list.setPlainText(text);
        return;
    }
    const std::vector<int> lines = GatherLines(text);
    QTextDocument& document = *list.document();
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    InsertFromTheEnd(document, text);
    document.setUndoRedoEnabled(undo);
    CountLines(document, lines);
    document.setModified(false);
    list.moveCursor(QTextCursor::Start);
}

QString ListText(const QPlainTextEdit& list)
{
    QString text = list.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

}  // namespace ui
