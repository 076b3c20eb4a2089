#include "resultfiles/ResultFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

std::string MessageWithPath(const char* messageTemplate, const QString& path)
{
    return QString::fromUtf8(messageTemplate).arg(path).toStdString();
}

[[noreturn]] void ThrowCreateError(const QString& path)
{
    throw EFCreateError(MessageWithPath("ファイル %1 を作成できません", path));
}

[[noreturn]] void ThrowOpenError(const QString& path)
{
    throw EFOpenError(MessageWithPath("ファイル %1 は開けません", path));
}

[[noreturn]] void ThrowTooLarge()
{
    throw EReadError("文字列の大きさが メモ の制限を越えました");
}

bool HasNoWriteBit(const QFileInfo& info)
{
    constexpr QFileDevice::Permissions kAnyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return (info.permissions() & kAnyWrite) == 0;
}

// Line breaks are found in the bytes: CR and LF never occur inside a
// multibyte character, neither in UTF-8 nor in code page 932 (whose second
// bytes are 0x40 and above). Both conversions below are one pass over the
// bytes; Qt's replace() is far slower on lists of a million lines.

// `bytes` with every CR, LF and CR LF written as CR LF.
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

// Every CR, LF and CR LF in `bytes` made one LF, in place.
void MakeLfBreaks(QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    char* data = bytes.data();
    qsizetype o = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i] == '\r') {
            data[o++] = '\n';
            if (i + 1 < n && data[i + 1] == '\n')
                ++i;
        } else {
            data[o++] = data[i];
        }
    }
    bytes.truncate(o);
}

// All bytes of an opened file, at most kMaxResultsFileBytes. Read in chunks
// rather than by size(): files under /proc report size 0, and a file that
// grows while it is read must still stop at the limit.
QByteArray ReadAllBounded(QFile& file, const QString& path)
{
    constexpr qint64 kChunk = qint64(1) << 20;
    constexpr qint64 kMaxRounds = kMaxResultsFileBytes / kChunk + 2;
    QByteArray bytes;
    // Room for the whole file and one empty read past its end: no reallocation.
    bytes.reserve(qsizetype(file.size() + kChunk));
    for (qint64 round = 0; round < kMaxRounds; ++round) {
        const qsizetype before = bytes.size();
        bytes.resize(before + qsizetype(kChunk));
        const qint64 got = file.read(bytes.data() + before, kChunk);
        if (got < 0) {
            throw EReadError(
                MessageWithPath("ファイル %1 の読み込み中にエラーが発生しました", path));
        }
        bytes.resize(before + qsizetype(got));
        if (bytes.size() > kMaxResultsFileBytes)
            ThrowTooLarge();
        if (got == 0)
            return bytes;
    }
    ThrowTooLarge();
}

// The text of a file's bytes: up to the first zero byte, without a UTF-8
// byte-order mark, with LF breaks; UTF-8 when the bytes are valid UTF-8, else
// code page 932 (windows-31j is its registered name).
QString DecodeResultsBytes(QByteArray bytes, const QString& path)
{
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    MakeLfBreaks(bytes);

    // The mark is already gone; the decoders must not drop a second one.
    constexpr auto kFlags = QStringConverter::Flag::Stateless
        | QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder utf8(QStringConverter::Utf8, kFlags);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;

    QStringDecoder shiftJis("windows-31j", kFlags);
    if (!shiftJis.isValid()) {
        throw EReadError(
            MessageWithPath("ファイル %1 の文字コードを変換できません", path));
    }
    return shiftJis.decode(bytes);
}

} // namespace

void WriteFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QFileInfo existing(path);
    if (existing.exists() && HasNoWriteBit(existing))
        ThrowCreateError(path);

    QSaveFile file(path);
    // Writing in place would destroy the old file when the write fails.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        ThrowCreateError(path);

    // A short write reports no error of its own, and commit() would then
    // install a truncated file: the count and the flush are checked here.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        throw EWriteError();
    }
    if (!file.commit())
        throw EWriteError();
}

void SaveResultsText(const QString& path, const QString& text)
{
    WriteFileAtomically(path, WithCrLfBreaks(text.toUtf8()));
}

QString LoadResultsText(const QString& path)
{
    if (!QFileInfo(path).isFile())
        ThrowOpenError(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ThrowOpenError(path);
    if (file.size() > kMaxResultsFileBytes)
        ThrowTooLarge();

    return DecodeResultsBytes(ReadAllBounded(file, path), path);
}
