// Saving the results list to a file and opening a file into it.
#include "resultfiles/ResultFiles.h"

#include "fileio/Process.h"

#include "support/Files.h"
#include "support/QtFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace resultfiles;

namespace {

// The header line as text; the Shift-JIS cases below expect it as the decoded result, and several
// saving cases write it as short content.
const QString kHeader = QString::fromUtf8("%温度[K]     電流[A]");
// The header line in code page 932.
const QByteArray kHeaderShiftJis("%\x89\xb7\x93\x78[K]     \x93\x64\x97\xac[A]");

// A byte string with its zero bytes.
template <std::size_t N>
QByteArray Bytes(const char (&literal)[N])
{
    // Dropping only the literal's terminating zero keeps any zero bytes inside it, which a plain
    // C-string constructor would stop at: Bytes("\0abc") has four bytes, not none.
    return QByteArray(literal, N - 1);
}

// The file's permission bits, as chmod shows them.
int ModeOf(const QString& path)
{
    // Zero-initialised so no stale fields remain when stat fails.
    struct stat st { };
    // A failed stat returns -1, which never equals an expected mode, so a missing file fails the
    // comparison rather than passing.
    if (stat(path.toLocal8Bit().constData(), &st) != 0)
        return -1;
    // Masking with 07777 drops the file-type bits and keeps permission, setuid, setgid and sticky
    // bits, so a regular rw-r--r-- file gives 0644.
    return int(st.st_mode & 07777);
}

// The expected save error, built from the path exactly as passed, so a symbolic link is named by
// its own path.
std::string CreateMessage(const QString& path)
{
    return "ファイル " + path.toStdString() + " を作成できません";
}

// The expected open error, likewise built from the path as passed.
std::string OpenMessage(const QString& path)
{
    return "ファイル " + path.toStdString() + " は開けません";
}

// The exact text expected when writing fails partway.
const std::string kWriteMessage = "ストリームへの書き込みエラー";
// The exact text expected for a file over kMaxResultsFileBytes.
const std::string kTooLargeMessage = "文字列の大きさが メモ の制限を越えました";

QByteArray GoldenRunBytes()
{
    // The macro and the literal join at compile time into one path string.
    return ReadBytes(QStringLiteral(TSCSIM_REFERENCE_DIR "/default-run.txt"));
}

// The results list's text after a default compute: the golden lines, each
// followed by '\n'.
QString GoldenRunText()
{
    // The golden file breaks lines with CR LF; turning each into LF gives the text as the results
    // list holds it, which a save must turn back into identical bytes.
    return QString::fromUtf8(GoldenRunBytes()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Lowers this process's file-size limit; restored on scope exit. The
// programs' start-up call is what turns the limit's signal into a write
// error, so it is made here as the programs make it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Called before lowering the limit, so that exceeding the limit surfaces as a failed
        // write.
        fileio::PrepareProcess();
        // The previous limits are kept for the destructor; return values are not checked.
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lowered = old_;
        // Only the soft limit is lowered, so raising it back in the destructor needs no privilege.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }
    // Not copyable, so the old limit is restored exactly once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
};

class ResultFilesTest : public ::testing::Test {
protected:
    // A failed temporary folder stops the test before any path is used.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Path(const QString& name) const { return dir_.filePath(name); }

    // What the folder holds; a failed save must leave no temporary file.
    QStringList Entries() const
    {
        // Hidden and system entries are listed too, so a leftover dot-named temporary or a FIFO is
        // seen; sorting by name makes the lists comparable.
        return QDir(dir_.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name);
    }

private:
    // Each test gets its own empty folder, removed with its contents when the fixture is
    // destroyed.
    QTemporaryDir dir_;
};

// --- Saving ---------------------------------------------------------------

TEST_F(ResultFilesTest, SavedDefaultRunIsByteIdenticalToGoldenFile)
{
    const QString path = Path("run.txt");
    SaveResultsText(path, GoldenRunText());
    const QByteArray golden = GoldenRunBytes();
    // The count shows the golden file has the CR LF shape, so the byte comparison is meaningful; a
    // copy with LF breaks would fail here first.
    ASSERT_EQ(golden.count("\r\n"), 201);
    EXPECT_EQ(ReadBytes(path), golden);
}

TEST_F(ResultFilesTest, SaveWritesUtf8WithCrLfBreaksAndNothingAdded)
{
    struct Case {
        const char* name;
        QString text;
        QByteArray bytes;
    };
    // Every LF and lone CR becomes CR LF, an existing CR LF stays one break, no final break is
    // added, and empty text gives an empty file.
    const Case cases[] = {
        {"header at start-up", kHeader + "\n", kHeader.toUtf8() + "\r\n"},
        {"after clear", "", ""},
        {"last line without break", "a\nb", "a\r\nb"},
        {"CR LF and lone CR already in the text", "a\r\nb\rc\n", "a\r\nb\r\nc\r\n"},
        {"CR at the very end", "a\r", "a\r\n"},
        {"LF CR is two breaks", "a\n\rb", "a\r\n\r\nb"},
        {"empty lines", "\n\n", "\r\n\r\n"},
    };
    // One path serves every case, so each save also replaces the previous case's file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path("out.txt");
        SaveResultsText(path, c.text);
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(ReadBytes(path), c.bytes);
    }
}

TEST_F(ResultFilesTest, SaveReplacesExistingFileCompletely)
{
    const QString path = Path("run.txt");
    // The old file is far longer than the new text, so leftover tail bytes would show if the file
    // were overwritten rather than replaced.
    WriteBytes(path, QByteArray(10000, 'x'));
    SaveResultsText(path, "short\n");
    EXPECT_EQ(ReadBytes(path), "short\r\n");
    // Only the target remains: no temporary file is left beside it.
    EXPECT_EQ(Entries(), QStringList{"run.txt"});
}

TEST_F(ResultFilesTest, SaveThroughSymbolicLinkReplacesTheLinkedFile)
{
    const QString target = Path("target.txt");
    const QString link = Path("link.txt");
    WriteBytes(target, "old");
    ASSERT_TRUE(QFile::link(target, link));
    SaveResultsText(link, "new\n");
    // The link itself is not replaced by a regular file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadBytes(target), "new\r\n");
}

TEST_F(ResultFilesTest, SaveKeepsPermissionsOfReplacedFileAndUmaskOfNewOne)
{
    const QString replaced = Path("replaced.txt");
    WriteBytes(replaced, "old");
    // 0604 is a mode no default umask produces, so keeping it cannot happen by accident.
    ASSERT_EQ(chmod(replaced.toLocal8Bit().constData(), 0604), 0);
    SaveResultsText(replaced, "new\n");
    EXPECT_EQ(ReadBytes(replaced), "new\r\n");
    EXPECT_EQ(ModeOf(replaced), 0604);

    // A new file is created like any other, not with a temporary file's 0600.
    const mode_t oldMask = umask(022);
    const QString created = Path("created.txt");
    SaveResultsText(created, "new\n");
    // Restored before the check so later tests see the process's usual mask.
    umask(oldMask);
    EXPECT_EQ(ModeOf(created), 0644);
}

TEST_F(ResultFilesTest, SaveThatCannotCreateTheFileNamesItAndChangesNothing)
{
    using P = QFileDevice;
    struct Case {
        const char* name;
        // Each prepare runs inside the loop, so the folder snapshot includes what it made.
        std::function<QString()> prepare;  // returns the target path
    };
    const Case cases[] = {
        {"a folder",
         [&] {
             QDir().mkdir(Path("folder"));
             return Path("folder");
         }},
        {"a missing folder", [&] { return Path("missing/run.txt"); }},
        {"a regular file as folder",
         [&] {
             WriteBytes(Path("plain"), "old");
             return Path("plain/run.txt");
         }},
        // A save replaced them with a regular file once (as root, /dev/null).
        {"a FIFO",
         [&] {
             mkfifo(Path("pipe").toLocal8Bit().constData(), 0644);
             return Path("pipe");
         }},
        {"a link to a FIFO",
         [&] {
             mkfifo(Path("pipe2").toLocal8Bit().constData(), 0644);
             QFile::link(Path("pipe2"), Path("link"));
             return Path("link");
         }},
        // Permission bits decide, so root is refused too.
        {"a read-only file",
         [&] {
             WriteBytes(Path("locked.txt"), "old");
             // Read permission only, for owner, group and others.
             QFile::setPermissions(Path("locked.txt"), P::ReadOwner | P::ReadGroup | P::ReadOther);
             return Path("locked.txt");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.prepare();
        const QStringList before = Entries();
        // The error names the path, and the folder's entries are unchanged afterwards.
        EXPECT_EQ(MessageOf([&] { SaveResultsText(path, "new\n"); }), CreateMessage(path));
        EXPECT_EQ(Entries(), before);
    }
    EXPECT_TRUE(QFileInfo(Path("folder")).isDir());
    struct stat st { };
    // stat follows links, so the link is checked to still lead to a FIFO, not replaced by a
    // regular file.
    EXPECT_TRUE(stat(Path("pipe").toLocal8Bit().constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(stat(Path("link").toLocal8Bit().constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_EQ(ReadBytes(Path("plain")), "old");
    EXPECT_EQ(ReadBytes(Path("locked.txt")), "old");
}

TEST_F(ResultFilesTest, WriteFailureMidSaveLeavesOldFileIntact)
{
    struct Case {
        const char* name;
        QString text;
        rlim_t limit;
    };
    const Case cases[] = {
        // Small enough to sit in the write buffer until the file is flushed.
        {"short text", kHeader + "\n", 8},
        // Large enough to be written straight through, and cut off midway.
        {"long text", GoldenRunText().repeated(100), 100000},
    };
    const QString path = Path("run.txt");
    const QByteArray old = GoldenRunBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content is written again before each case, with no limit in force.
        WriteBytes(path, old);
        std::string message;
        {
            // The limit lives only inside this block, so the next case's WriteBytes of the larger
            // old file is not cut off.
            const FileSizeLimit limit(c.limit);
            message = MessageOf([&] { SaveResultsText(path, c.text); });
        }
        EXPECT_EQ(message, kWriteMessage);
        // A failed save leaves the previous bytes in place and no temporary file.
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(Entries(), QStringList{"run.txt"});
    }
}

// --- Opening --------------------------------------------------------------

TEST_F(ResultFilesTest, EveryKindOfLineBreakLoadsAsOneLfAndSavesAsCrLf)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // A CR directly followed by LF is one break; LF then CR, or CR then CR LF, is two.
    const Case cases[] = {
        {"LF", "a\nb\n", "a\nb\n"},
        {"CR", "a\rb\r", "a\nb\n"},
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"mixed", "a\r\nb\rc\nd", "a\nb\nc\nd"},
        {"CR then CR LF is two breaks", "a\r\r\nb", "a\n\nb"},
        {"LF then CR is two breaks", "a\n\rb", "a\n\nb"},
        {"empty file", "", ""},
    };
    const QString path = Path("in.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.bytes);
        const QString text = LoadResultsText(path);
        EXPECT_EQ(text, c.text);
        SaveResultsText(path, text);
        // Saving the loaded text writes each LF back as CR LF.
        EXPECT_EQ(ReadBytes(path), c.text.toUtf8().replace("\n", "\r\n"));
    }
}

TEST_F(ResultFilesTest, LoadDecodesEveryAcceptedEncodingAndStopsAtZeroCharacter)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // ASCII only, so its Latin-1 bytes are the same in every encoding listed here.
    const QString line = QStringLiteral("    200      1.12952379978759E-20");
    // In the UTF-16 LE case CR LF still loads as one LF and the two zero bytes form a zero
    // character, so the trailing b is not loaded.
    const Case cases[] = {
        {"UTF-8", kHeader.toUtf8() + "\r\n", kHeader + "\n"},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + kHeader.toUtf8() + "\r\n", kHeader + "\n"},
        {"Shift-JIS", kHeaderShiftJis + "\r\n" + line.toLatin1() + "\r\n", kHeader + "\n" + line + "\n"},
        {"Shift-JIS behind a UTF-8 byte-order mark", "\xEF\xBB\xBF" + kHeaderShiftJis, kHeader},
        {"zero byte", Bytes("abc\r\n\0def\r\n"), "abc\n"},
        {"zero byte inside Shift-JIS text", kHeaderShiftJis + '\0' + "\x93\x64", kHeader},
        {"zero byte first", Bytes("\0abc"), ""},
        {"UTF-16 LE",
         Bytes("\xFF\xFE"
               "a\0\r\0\n\0\x7a\x6e\0\0b\0"),
         QString::fromUtf8("a\n\u6e7a")},
        {"UTF-16 BE", Bytes("\xFE\xFF\0a\0\r\x6e\x7a"), QString::fromUtf8("a\n\u6e7a")},
        {"UTF-32 LE",
         Bytes("\xFF\xFE\0\0"
               "a\0\0\0\r\0\0\0\x00\xF6\x01\0"),
         QString::fromUtf8("a\n\U0001F600")},
    };
    const QString path = Path("in.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.bytes);
        EXPECT_EQ(LoadResultsText(path), c.text);
    }
}

TEST_F(ResultFilesTest, BytesValidInNoEncodingAreRefusedNotShownDamaged)
{
    // 0x80 and 0xFF are not text in UTF-8 nor in code page 932, and 0x81 at
    // the end is a lead byte without its second byte.
    const QString path = Path("in.txt");
    // The hex form names the failing input in the trace.
    for (const QByteArray& bytes : {QByteArray("a\x80\r\nb"), QByteArray("b\xFF"), QByteArray("c\x81")}) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        WriteBytes(path, bytes);
        EXPECT_EQ(MessageOf([&] { LoadResultsText(path); }),
                  "ファイル " + path.toStdString() + " の文字コードを変換できません");
    }
}

TEST_F(ResultFilesTest, SavedTextLoadsBackUnchanged)
{
    // Includes a text with an empty line and no final break, both of which must survive the round
    // trip.
    const QString texts[] = {GoldenRunText(), kHeader + "\n", "日本語\nと\n\nASCII"};
    const QString path = Path("round.txt");
    for (const QString& text : texts) {
        SaveResultsText(path, text);
        EXPECT_EQ(LoadResultsText(path), text);
    }
}

TEST_F(ResultFilesTest, OpenThatCannotOpenTheFileNamesIt)
{
    QDir().mkdir(Path("folder"));
    // The FIFO has no writer; the link to it must be refused as well.
    ASSERT_EQ(mkfifo(Path("pipe").toLocal8Bit().constData(), 0644), 0);
    // A pipe with no writer would block the open for ever.
    ASSERT_TRUE(QFile::link(Path("pipe"), Path("link-to-pipe")));
    const QString paths[] = {Path("nothing-here.txt"), Path("folder"), Path("pipe"), Path("link-to-pipe"),
                             Path("missing/run.txt")};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(MessageOf([&] { LoadResultsText(path); }), OpenMessage(path));
    }
}

TEST_F(ResultFilesTest, FileLargerThanTheLimitIsRefusedOneAtTheLimitLoads)
{
    // Sparse files: cheap however large.
    const QString over = Path("over.txt");
    WriteBytes(over, "x");
    // Resizing extends the file with zero bytes, sparsely.
    ASSERT_TRUE(QFile::resize(over, kMaxResultsFileBytes + 1));
    EXPECT_EQ(MessageOf([&] { LoadResultsText(over); }), kTooLargeMessage);

    const QString at = Path("at.txt");
    WriteBytes(at, "x");
    ASSERT_TRUE(QFile::resize(at, kMaxResultsFileBytes));
    // At exactly the limit the file loads, and the zero byte after "x" ends the text there.
    EXPECT_EQ(LoadResultsText(at), "x");
}

TEST(ResultFilesReadError, ReadFailureAfterOpenIsReported)
{
    // Reading the own address space at address 0 fails with EIO once opened.
    const QString path = QStringLiteral("/proc/self/mem");
    // Skipped where /proc is absent.
    if (!QFileInfo(path).isFile())
        GTEST_SKIP() << "no /proc here";
    // An open that succeeds but whose read fails gives the read error naming the path.
    EXPECT_EQ(MessageOf([&] { LoadResultsText(path); }), "ファイル /proc/self/mem の読み込み中にエラーが発生しました");
}

}  // namespace
