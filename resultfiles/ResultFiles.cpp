#include "resultfiles/ResultFiles.h"

#include <QByteArray>
#include <QFile>

#include <string>
#include <string_view>

#include "fileio/AtomicFile.h"
#include "fileio/TextDecoding.h"

namespace resultfiles {

namespace {

// The path as the system names the file.
std::string SystemPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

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

}  // namespace

void SaveResultsText(const QString& path, const QString& text)
{
    const QByteArray bytes = WithCrLfBreaks(text.toUtf8());
    fileio::WriteFileAtomically(SystemPath(path), std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QString LoadResultsText(const QString& path)
{
    fileio::TDecodedText decoded;
    try {
        decoded =
            fileio::ReadTextFile(SystemPath(path), std::size_t(kMaxResultsFileBytes), fileio::TTextEnd::FirstZero);
    } catch (const fileio::EFTooLarge&) {
        throw fileio::EReadError("文字列の大きさが メモ の制限を越えました");
    }
    decoded.MakeLfBreaks();
    const std::string_view utf8 = decoded.View();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

}  // namespace resultfiles
