#include "resultfiles/ResultFiles.h"

#include <QByteArray>
#include <QFile>

#include <string>
#include <string_view>

#include "fileio/AtomicFile.h"
#include "fileio/TextDecoding.h"

namespace {

// The path as the system names the file.
std::string SystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// `bytes` with every CR, LF and CR LF written as CR LF. Line breaks are
// found in the bytes: CR and LF never occur inside a UTF-8 sequence. One
// pass; Qt's replace() is far slower on lists of a million lines.
QByteArray WithCrLfBreaks(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    const char* in = bytes.constData();
    // Each break grows by at most one byte.
    QByteArray out(n + bytes.count('\n') + bytes.count('\r'), Qt::Uninitialized);
    char* o = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] == '\r' || in[i] == '\n') {
            *o++ = '\r';
            *o++ = '\n';
            if (in[i] == '\r' && i + 1 < n && in[i + 1] == '\n')
                ++i;
        } else {
            *o++ = in[i];
        }
    }
    out.truncate(o - out.constData());
    return out;
}

// Every CR, LF and CR LF in `text` made one LF, in place.
void MakeLfBreaks(QString& text)
{
    const qsizetype first = text.indexOf(u'\r');
    if (first < 0)
        return;
    const qsizetype n = text.size();
    QChar* data = text.data();
    qsizetype o = first;
    for (qsizetype i = first; i < n; ++i) {
        if (data[i] == u'\r') {
            data[o++] = u'\n';
            if (i + 1 < n && data[i + 1] == u'\n')
                ++i;
        } else {
            data[o++] = data[i];
        }
    }
    text.truncate(o);
}

} // namespace

void SaveResultsText(const QString& path, const QString& text)
{
    const QByteArray bytes = WithCrLfBreaks(text.toUtf8());
    WriteFileAtomically(SystemPath(path), std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QString LoadResultsText(const QString& path)
{
    TDecodedText decoded;
    try {
        decoded = ReadTextFile(SystemPath(path), std::size_t(kMaxResultsFileBytes), TTextEnd::FirstZero);
    } catch (const EFTooLarge&) {
        throw EReadError("文字列の大きさが メモ の制限を越えました");
    }
    const std::string_view utf8 = decoded.View();
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // The bytes are no longer needed: at most one copy of the text at a time
    // beside the one the list makes.
    decoded = TDecodedText();
    MakeLfBreaks(text);
    return text;
}
