// Reading a file safely and decoding its text: what is opened, what is
// refused, and every accepted encoding against independent encoders.
#include "fileio/FileErrors.h"
#include "fileio/FileRead.h"
#include "fileio/TextDecoding.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace fileio;

namespace {

using namespace std::string_literals;

std::string OpenMessage(const std::string& path)
{
    return "ファイル " + path + " は開けません";
}
std::string EncodingMessage(const std::string& path)
{
    return "ファイル " + path + " の文字コードを変換できません";
}

// --- Independent encoders: code points to the bytes of each encoding ---------

std::string Utf8(const std::u32string& text)
{
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void PutUnit(std::string& out, std::uint32_t unit, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        out += char((unit >> shift) & 0xFF);
    }
}

// With its byte-order mark.
std::string Utf16(const std::u32string& text, bool bigEndian)
{
    std::string out;
    PutUnit(out, 0xFEFF, 2, bigEndian);
    for (const char32_t c : text) {
        if (c < 0x10000) {
            PutUnit(out, c, 2, bigEndian);
        } else {
            PutUnit(out, 0xD800 + ((c - 0x10000) >> 10), 2, bigEndian);
            PutUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), 2, bigEndian);
        }
    }
    return out;
}

std::string Utf32(const std::u32string& text, bool bigEndian)
{
    std::string out;
    PutUnit(out, 0xFEFF, 4, bigEndian);
    for (const char32_t c : text)
        PutUnit(out, c, 4, bigEndian);
    return out;
}

const std::u32string kHeader = U"%温度[K]     電流[A]";
// The header line in code page 932.
const std::string kHeaderShiftJis = "%\x89\xb7\x93\x78[K]     \x93\x64\x97\xac[A]";
// Japanese, a character outside the Basic Multilingual Plane, CR LF.
const std::u32string kMixed = U"測定 𝑇 = 300 K\r\n";

// "66 6F 6F" for "foo": bytes readable in failure traces.
std::string Hex(const std::string& bytes)
{
    std::string out;
    char buffer[4];
    for (const char b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", unsigned(static_cast<unsigned char>(b)));
        out += buffer;
    }
    return out;
}

TDecodedText Decode(const std::string& bytes, TTextEnd end = TTextEnd::FileEnd)
{
    return DecodeText(bytes, "in.txt", end);
}

// --- Reading ------------------------------------------------------------------

TEST(FileRead, ReadsEveryByteOfARegularFile)
{
    TTempDir dir;
    std::string bytes(1 << 20, '\0');
    std::mt19937 random(7);
    for (char& b : bytes)
        b = char(random());
    WriteFileBytes(dir.Path("f"), bytes);
    EXPECT_EQ(ReadFileBounded(dir.Path("f"), bytes.size()).View(), bytes);
    WriteFileBytes(dir.Path("empty"), "");
    EXPECT_EQ(ReadFileBounded(dir.Path("empty"), 10).View(), "");
}

TEST(FileRead, FileReportingSizeZeroIsReadToItsEnd)
{
    // /proc files report size 0 and have content.
    const std::string text(ReadFileBounded("/proc/self/status", 1 << 20).View());
    EXPECT_NE(text.find("Name:"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST(FileRead, AnythingButARegularFileIsNotOpened)
{
    TTempDir dir;
    ASSERT_EQ(::mkdir(dir.Path("folder").c_str(), 0755), 0);
    // Without a writer, a blocking open of a FIFO would wait for ever.
    ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(dir.Path("pipe").c_str(), dir.Path("link-to-pipe").c_str()), 0);
    std::vector<std::string> paths = {dir.Path("nothing-here"), dir.Path("folder"), dir.Path("pipe"),
                                      dir.Path("link-to-pipe"), dir.Path("missing/run.txt")};
    // A copy of /dev/null's device, never the machine's own.
    if (::mknod(dir.Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        paths.push_back(dir.Path("null"));
    else
        std::printf("skipped: no character device can be made here\n");
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(MessageOf([&] { ReadFileBounded(path, 1000); }), OpenMessage(path));
    }
}

TEST(FileRead, TheLimitIsTheLastByteAccepted)
{
    TTempDir dir;
    WriteFileBytes(dir.Path("f"), std::string(1000, 'x'));
    EXPECT_EQ(ReadFileBounded(dir.Path("f"), 1000).Size(), 1000u);
    EXPECT_EQ(MessageOf([&] { ReadFileBounded(dir.Path("f"), 999); }),
              "ファイル " + dir.Path("f") + " は大きすぎます（999 バイトまで）");
    // A file that says it is empty but is not is held to the limit too.
    EXPECT_THROW(ReadFileBounded("/proc/self/status", 10), EFTooLarge);
}

TEST(FileRead, ReadFailureAfterTheOpenIsReported)
{
    // Reading the own address space at address 0 fails with EIO once opened.
    EXPECT_EQ(MessageOf([] { ReadFileBounded("/proc/self/mem", 1000); }),
              "ファイル /proc/self/mem の読み込み中にエラーが発生しました");
}

// --- Decoding -----------------------------------------------------------------

TEST(TextDecoding, EveryAcceptedEncodingDecodesToTheSameUtf8)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
        TTextEncoding encoding;
    };
    const std::string header = Utf8(kHeader);
    const std::string mixed = Utf8(kMixed);
    const Case cases[] = {
        {"UTF-8", mixed, mixed, TTextEncoding::Utf8},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + mixed, mixed, TTextEncoding::Utf8},
        {"UTF-16 LE", Utf16(kMixed, false), mixed, TTextEncoding::Utf16Le},
        {"UTF-16 BE", Utf16(kMixed, true), mixed, TTextEncoding::Utf16Be},
        {"UTF-32 LE", Utf32(kMixed, false), mixed, TTextEncoding::Utf32Le},
        {"UTF-32 BE", Utf32(kMixed, true), mixed, TTextEncoding::Utf32Be},
        {"Shift-JIS", kHeaderShiftJis + "\r\n", header + "\r\n", TTextEncoding::ShiftJis},
        {"Shift-JIS behind a UTF-8 byte-order mark", "\xEF\xBB\xBF" + kHeaderShiftJis, header, TTextEncoding::ShiftJis},
        {"empty", "", "", TTextEncoding::Utf8},
        {"a UTF-8 mark alone", "\xEF\xBB\xBF", "", TTextEncoding::Utf8},
        {"a UTF-16 mark alone", "\xFF\xFE", "", TTextEncoding::Utf16Le},
        // A UTF-16 LE text that starts with U+0000 is read as UTF-32 LE:
        // the marks cannot tell them apart, and UTF-32's is the longer.
        {"UTF-32 LE mark alone", std::string("\xFF\xFE\0\0", 4), "", TTextEncoding::Utf32Le},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDecodedText decoded = Decode(c.bytes);
        EXPECT_EQ(decoded.View(), c.text);
        EXPECT_EQ(decoded.Encoding(), c.encoding);
    }
}

TEST(TextDecoding, ShiftJisIsMicrosoftsCodePage932)
{
    // Code points from Microsoft's table for code page 932, including the
    // characters where Shift-JIS tables disagree (backslash, wave dash,
    // NEC and IBM extensions, user-defined area), and the control bytes
    // that some converters swap (0x1A, 0x1C, 0x7F), which stay themselves.
    // A kanji before each makes the text invalid as UTF-8.
    struct Case {
        std::string bytes;
        char32_t expected;
    };
    const Case cases[] = {
        {"\x5C", U'\\'},         {"\x7E", U'~'},          {"\x1A", U'\x1A'},       {"\x1C", U'\x1C'},
        {"\x7F", U'\x7F'},       {"\xB1", U'\uFF71'},     {"\xDF", U'\uFF9F'},     {"\x81\x5F", U'\uFF3C'},
        {"\x81\x60", U'\uFF5E'}, {"\x81\x61", U'\u2225'}, {"\x81\x7C", U'\uFF0D'}, {"\x81\x91", U'\uFFE0'},
        {"\x81\x92", U'\uFFE1'}, {"\x81\xCA", U'\uFFE2'}, {"\x87\x40", U'\u2460'}, {"\xED\x40", U'\u7E8A'},
        {"\xFA\x40", U'\u2170'}, {"\xF0\x40", U'\uE000'}, {"\x88\x9F", U'\u4E9C'}, {"\xEA\xA4", U'\u7199'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.bytes));
        const TDecodedText decoded = Decode("\x93\x64" + c.bytes);
        EXPECT_EQ(decoded.Encoding(), TTextEncoding::ShiftJis);
        EXPECT_EQ(decoded.View(), Utf8(std::u32string(U"電") + c.expected));
    }
}

TEST(TextDecoding, BytesValidInNoAcceptedEncodingAreRefused)
{
    const std::string cases[] = {
        "a\x80z",    // 0x80 is a character in neither
        "\xA0",      // nor is 0xA0
        "ok\xFD",    // nor 0xFD to 0xFF
        "\x93",      // a lead byte without its second byte
        "\x85\x40",  // an unassigned pair
        "\x81\x20",  // a second byte below 0x40
        "\xFF\xFE"
        "a",  // UTF-16 with half a unit
        "\xFF\xFE\x00\xD8"
        "a\x00"s,                                  // a high surrogate without its low one
        "\xFE\xFF\xDC\x00"s,                       // a low surrogate alone
        std::string("\xFF\xFE\0\0\0\0\x11\0", 8),  // above U+10FFFF
        std::string("\0\0\xFE\xFF\0\0\xD8\0", 8),  // a surrogate as UTF-32
        std::string("\xFF\xFE\0\0"
                    "ab",
                    6),  // UTF-32 with half a unit
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(Hex(bytes));
        EXPECT_EQ(MessageOf([&] { Decode(bytes); }), EncodingMessage("in.txt"));
    }
}

TEST(TextDecoding, TheTextMayEndAtItsFirstZeroCharacter)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        // Bytes after the zero need not be valid: they are not shown.
        {"UTF-8", std::string("abc\r\n\0\xFF", 7), "abc\r\n"},
        {"zero first", std::string("\0abc", 4), ""},
        {"Shift-JIS", kHeaderShiftJis + '\0' + "\x93", Utf8(kHeader)},
        {"UTF-16", Utf16(U"ab", false) + std::string("\0\0", 2) + "\x01", "ab"},
        {"UTF-16 zero high byte is no zero", Utf16(U"a\u0100b", true), Utf8(U"a\u0100b")},
        {"UTF-32", Utf32(U"ab\0c", true), "ab"},
        // A zero unit as the text's last unit (a fixed-size field written
        // whole) ends the text too, in every width and byte order.
        {"UTF-16 LE ending in a zero unit", Utf16(std::u32string(U"ab\0", 3), false), "ab"},
        {"UTF-16 BE ending in a zero unit", Utf16(std::u32string(U"ab\0", 3), true), "ab"},
        {"UTF-32 LE ending in a zero unit", Utf32(std::u32string(U"ab\0", 3), false), "ab"},
        {"UTF-32 BE ending in a zero unit", Utf32(std::u32string(U"ab\0", 3), true), "ab"},
        {"UTF-16 of a zero unit only", Utf16(std::u32string(U"\0", 1), false), ""},
        {"UTF-32 of zero units only", Utf32(std::u32string(U"\0\0", 2), true), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.bytes, TTextEnd::FirstZero).View(), c.text);
    }
    EXPECT_EQ(Decode(std::string("a\0b", 3)).View(), std::string("a\0b", 3)) << "kept unless asked";
    EXPECT_EQ(Decode(Utf16(std::u32string(U"ab\0", 3), false)).View(), std::string("ab\0", 3)) << "kept unless asked";
    EXPECT_EQ(Decode(Utf32(std::u32string(U"ab\0", 3), true)).View(), std::string("ab\0", 3)) << "kept unless asked";
}

TEST(TextDecoding, ReadTextFileNamesThePathInItsMessages)
{
    TTempDir dir;
    WriteFileBytes(dir.Path("utf16.txt"), Utf16(kMixed, false));
    EXPECT_EQ(ReadTextFile(dir.Path("utf16.txt"), 1000).View(), Utf8(kMixed));
    WriteFileBytes(dir.Path("bad.txt"), "\x80");
    EXPECT_EQ(MessageOf([&] { ReadTextFile(dir.Path("bad.txt"), 1000); }), EncodingMessage(dir.Path("bad.txt")));
}

// A UTF-8 check written the other way round: decode by the bit patterns,
// then reject by the code point.
bool ReferenceIsValidUtf8(const std::string& bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        int length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
        } else {
            return false;
        }
        if (i + std::size_t(length) > bytes.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += std::size_t(length);
    }
    return true;
}

TEST(TextDecoding, Utf8CheckAgreesWithAReferenceOnEverySequenceUpToThreeBytes)
{
    // Each sequence alone, and behind eight ASCII bytes and before seven,
    // so that the check's eight-byte steps meet it at every offset.
    std::size_t disagreements = 0;
    const auto check = [&](const std::string& bytes) {
        for (const std::string& text : {bytes, "abcdefgh" + bytes + "1234567", "abc" + bytes}) {
            if (IsValidUtf8(text) != ReferenceIsValidUtf8(text) && ++disagreements <= 10)
                ADD_FAILURE() << "disagree on " << ::testing::PrintToString(text);
        }
    };
    for (int a = 0; a < 256; ++a) {
        check(std::string(1, char(a)));
        for (int b = 0; b < 256; ++b) {
            check(std::string{char(a), char(b)});
            if (a >= 0xC0)
                for (int c = 0x70; c < 0xD0; ++c)
                    check(std::string{char(a), char(b), char(c)});
        }
    }
    // Four bytes: every lead and second byte, the rest from the edges of
    // the continuation range.
    for (int a = 0xE0; a < 0x100; ++a)
        for (int b = 0x70; b < 0xD0; ++b)
            for (const int c : {0x7F, 0x80, 0xBF, 0xC0})
                for (const int d : {0x7F, 0x80, 0xBF, 0xC0})
                    check(std::string{char(a), char(b), char(c), char(d)});
    EXPECT_EQ(disagreements, 0u);
}

TEST(TextDecoding, Utf8CheckNeverLooksPastTheTextsEnd)
{
    // Each sequence cut short inside a buffer whose next bytes would
    // complete it: only the bytes inside the text count.
    const std::string whole = "a\u00e9\u6e29\U0001F600";
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        const std::string_view text(whole.data(), length);
        EXPECT_EQ(IsValidUtf8(text), ReferenceIsValidUtf8(std::string(text))) << length;
    }
}

}  // namespace
