/*
 * Shows error messages in a critical box titled by the executable's name. ShowCurrentException
 * turns the exception being handled into a message, resets the float environment and hands the
 * message to ShowErrorBox. ShowErrorBox adds a final period and calls the replaceable shower. The
 * default shower formats the text with WrappableBoxText: over 1000 characters it keeps both ends
 * around an ellipsis. Any run longer than 20 characters between line-break opportunities gets a
 * zero-width space after each grapheme, so the box can wrap it.
 */
#include "ui/common/ErrorBox.h"

#include <exception>
#include <new>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextBoundaryFinder>

#include "model/FloatEnvironment.h"

namespace ui {

namespace {

constexpr qsizetype kLongestRun = 20;
constexpr qsizetype kLongestText = 1000;
constexpr QChar kZeroWidthSpace(0x200B);

// The first `count` characters of `text`, or one fewer where the cut would
// split a surrogate pair.
qsizetype CutBefore(const QString& text, qsizetype count)
{
    // For count 500 with a high surrogate at index 499, the cut falls at 499.
    return count > 0 && text.at(count - 1).isHighSurrogate() ? count - 1 : count;
}

QString Shortened(const QString& text)
{
    if (text.size() <= kLongestText)
        return text;
    const qsizetype head = CutBefore(text, kLongestText / 2);
    // Keeps the last 499 characters, so 500 + ellipsis + 499 makes 1000; a leading low surrogate
    // is skipped so no half pair remains.
    qsizetype tail = text.size() - (kLongestText / 2 - 1);
    if (text.at(tail).isLowSurrogate())
        ++tail;
    return text.left(head) + QChar(0x2026) + text.mid(tail);
}

// Each character (grapheme) of `run` followed by a break opportunity.
void AppendBreakable(QString& out, QStringView run)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, run.data(), run.size());
    qsizetype start = 0;
    // toNextBoundary returns -1 past the end; every grapheme, the last too, gets a zero-width
    // space after it.
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        out += run.mid(start, end - start);
        out += kZeroWidthSpace;
        start = end;
    }
}

void ShowRealBox(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, WrappableBoxText(text), QMessageBox::Ok, parent);
    box.exec();
}

TErrorBoxShower& Shower()
{
    // A function-local static, created on first use and replaced by SetErrorBoxShower.
    static TErrorBoxShower shower = ShowRealBox;
    return shower;
}

}  // namespace

QString WrappableBoxText(const QString& text)
{
    const QString shown = Shortened(text);
    QString out;
    out.reserve(shown.size());
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, shown);
    qsizetype start = 0;
    for (qsizetype end = lines.toNextBoundary(); end > 0; end = lines.toNextBoundary()) {
        const QStringView run = QStringView(shown).mid(start, end - start);
        if (run.size() > kLongestRun)
            AppendBreakable(out, run);
        else
            out += run;
        start = end;
    }
    return out;
}

void SetErrorBoxShower(TErrorBoxShower shower)
{
    Shower() = shower ? std::move(shower) : ShowRealBox;
}

QString ApplicationTitle(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    // Cuts at the first dot and lowers all but the first character: "TSCSIM.EXE" becomes "Tscsim".
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString ApplicationTitle()
{
    // Without an application object the path is empty, and so is the title.
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    return ApplicationTitle(path);
}

QString ErrorBoxText(const QString& message)
{
    // A period is added when the last character sorts above '.': "失敗" becomes "失敗.", while "done."
    // and "(x)" stay as they are.
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void ShowErrorBox(QWidget* parent, const QString& message)
{
    Shower()(parent, ApplicationTitle(), ErrorBoxText(message));
}

void ShowCurrentException(QWidget* parent)
{
    QString message;
    try {
        // Rethrows the exception being handled, so this must be called only inside a catch block.
        throw;
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("メモリが不足しています");
    } catch (const std::exception& error) {
        // The text of what() is read as UTF-8.
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("予期しないエラーが発生しました");
    }
    // A fault may have left the control word or flags disturbed.
    model::SetFloatEnvironment();
    ShowErrorBox(parent, message);
}

void RunGuarded(QWidget* parent, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        // Any exception from the handler is shown and not rethrown.
        ShowCurrentException(parent);
    }
}

}  // namespace ui
