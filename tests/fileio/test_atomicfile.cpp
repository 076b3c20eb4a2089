// The one file writer: what it writes, what it refuses to touch, what a
// replaced file keeps, and how a failed write ends.
#include "fileio/AtomicFile.h"
#include "fileio/Process.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace fileio;

namespace {

using Names = std::vector<std::string>;

// Builds the exact message a refused save must give; it embeds the path exactly as passed, so a
// trailing slash or an over-long name appears in it unchanged.
std::string CreateMessage(const std::string& path)
{
    return "ファイル " + path + " を作成できません";
}
// The message the child process in SaveInChild must see when its write runs past the file-size
// limit; any other message makes the child exit 3.
const std::string kWriteMessage = "ストリームへの書き込みエラー";

// Every test saves through this one call, with no options, so each expectation is about
// WriteFileAtomically's default behaviour.
void Save(const std::string& path, const std::string& bytes)
{
    WriteFileAtomically(path, bytes);
}

// What is at `path`, to compare before and after a refused save: the kind,
// and the bytes, link target or device number that make it this one.
std::string Describe(const std::string& path)
{
    // Zero-initialised so that no stale field is read if lstat fails.
    struct stat st { };
    // lstat, not stat, so a symbolic link is described as a link with its own target, and a
    // refused save through it can be compared link and target both.
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    // All twelve permission bits, including set-user-ID, set-group-ID and sticky, so a save that
    // changed any of them shows up as a different description.
    const std::string mode = " mode " + std::to_string(st.st_mode & 07777);
    if (S_ISREG(st.st_mode))
        return "file '" + ReadFileBytes(path) + "'" + mode;
    if (S_ISDIR(st.st_mode))
        return "folder" + mode;
    if (S_ISFIFO(st.st_mode))
        return "fifo" + mode;
    if (S_ISSOCK(st.st_mode))
        return "socket" + mode;
    // A device is identified by its major:minor number rather than its mode, so a replaced node
    // shows up even with the same permissions.
    if (S_ISCHR(st.st_mode))
        return "character device " + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    if (S_ISLNK(st.st_mode)) {
        // Zeroed and read into at most one byte less than its size; only the returned length n is
        // used, so the lack of a terminator from readlink does not matter.
        char target[4096] = {};
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        // A failed readlink (n <= 0) gives an empty target; the target string is described
        // recursively, so the description covers the link and what it reaches.
        return "link to " + std::string(target, n > 0 ? std::size_t(n) : 0) + " (" + Describe(target) + ")";
    }
    return "other";
}

// Follows links and returns -1 for a missing path, so an expected mode never matches a file that
// is not there.
int ModeOf(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Decided by the effective user ID, the one that permission checks use.
bool IsRoot()
{
    return ::geteuid() == 0;
}

// --- Writing ----------------------------------------------------------------

TEST(AtomicFile, CreatesThenReplacesWithExactlyTheBytes)
{
    // 3 << 20 is 3,145,728 bytes; the multiply-and-shift gives bytes that vary along the file, so
    // a block written at the wrong offset would not compare equal.
    std::string large(3 << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = char(i * 2654435761U >> 24);
    // The NUL case is built with an explicit length of 5 so the NUL and the CR LF stay in the
    // string; the empty case checks that a save can shrink a file to nothing.
    const std::string contents[] = {"", "x", std::string("a\0b\r\n", 5), large};
    TTempDir dir;
    const std::string path = dir.Path("out.bin");
    for (const std::string& bytes : contents) {
        SCOPED_TRACE(bytes.size());
        // Each round starts from an old file longer than the first three contents, so a replace
        // that kept the old tail would fail the byte comparison.
        Save(path, "old content that is longer than some of the new ones");
        Save(path, bytes);
        EXPECT_EQ(ReadFileBytes(path), bytes);
        // Only the target is left in the folder: no temporary file survives a successful save.
        EXPECT_EQ(dir.Entries(), Names{"out.bin"});
    }
}

TEST(AtomicFile, NewFileGetsThePermissionsOfAnyNewFile)
{
    TTempDir dir;
    // Masks that tell 0666 from the other modes a writer might create with
    // (0644, 0600, 0664) or set afterwards.
    for (const mode_t mask :
         {mode_t(022), mode_t(027), mode_t(077), mode_t(0), mode_t(002), mode_t(007), mode_t(0170)}) {
        SCOPED_TRACE(mask);
        const std::string path = dir.Path("new-" + std::to_string(mask));
        // umask is process-wide, so it is set just around the save and restored before the check.
        const mode_t old = ::umask(mask);
        Save(path, "new");
        ::umask(old);
        // For example, mask 027 gives 0666 & ~027 = 0640; a writer that created with 0644 or
        // chmodded afterwards would differ under at least one of these masks.
        EXPECT_EQ(ModeOf(path), int(0666 & ~mask));
    }
}

TEST(AtomicFile, ReplacedFileKeepsItsPermissions)
{
    TTempDir dir;
    const std::string path = dir.Path("kept.txt");
    // 02755 carries the set-group-ID bit, which must also carry over to the new file.
    for (const int mode : {0600, 0640, 0604, 0666, 0700, 0755, 02755}) {
        SCOPED_TRACE(mode);
        Save(path, "old");
        // chmod after the first save fixes the old file's mode independently of the umask, so the
        // second save can only keep it by copying it.
        ASSERT_EQ(::chmod(path.c_str(), mode_t(mode)), 0);
        Save(path, "new");
        EXPECT_EQ(ReadFileBytes(path), "new");
        // The replacement has the old file's mode, not the 0666 & ~umask a new file gets.
        EXPECT_EQ(ModeOf(path), mode);
    }
}

TEST(AtomicFile, ReplacedFileKeepsOwnerAndGroupWhereTheProcessMaySetThem)
{
    // Only root may hand a file to another user, so the owner and group checks cannot be set up
    // otherwise.
    if (!IsRoot())
        GTEST_SKIP() << "only root may give a file to another user";
    TTempDir dir;
    const std::string path = dir.Path("theirs.txt");
    // A set-group-ID bit survives too: the owner is set before the mode,
    // which would otherwise clear it.
    for (const int mode : {0640, 02750}) {
        SCOPED_TRACE(mode);
        Save(path, "old");
        // The old file is given uid 4242 and gid 4343, neither the test's own, so the new file can
        // keep them only by copying them.
        ASSERT_EQ(::chown(path.c_str(), 4242, 4343), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode_t(mode)), 0);
        Save(path, "new");
        struct stat st { };
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4242u);
        EXPECT_EQ(st.st_gid, 4343u);
        // For 02750 this confirms the 02000 bit was not lost while the owner was being set.
        EXPECT_EQ(int(st.st_mode & 07777), mode);
        EXPECT_EQ(ReadFileBytes(path), "new");
    }
}

TEST(AtomicFile, SaveThroughSymbolicLinksReplacesTheTargetAndKeepsTheLinks)
{
    // link is the path saved through; links are made in order as name and stored target; target is
    // the file that must end up with the new bytes; when targetExists is false the link dangles.
    struct Case {
        const char* name;
        const char* link;
        std::vector<std::pair<const char*, const char*>> links;  // name, target
        const char* target;
        bool targetExists;
    };
    const Case cases[] = {
        {"beside", "link", {{"link", "target"}}, "target", true},
        {"into a subfolder", "link", {{"link", "sub/target"}}, "sub/target", true},
        {"relative from a subfolder", "sub/link", {{"sub/link", "../target"}}, "target", true},
        {"a chain", "first", {{"first", "second"}, {"second", "target"}}, "target", true},
        {"to nothing yet", "link", {{"link", "target"}}, "target", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        // sub is made in every case so that targets inside it resolve.
        ASSERT_EQ(::mkdir(dir.Path("sub").c_str(), 0755), 0);
        if (c.targetExists)
            WriteFileBytes(dir.Path(c.target), "old");
        // Each target string is stored as given, so a relative target such as "../target" is
        // resolved from the link's own folder.
        for (const auto& [name, target] : c.links)
            ASSERT_EQ(::symlink(target, dir.Path(name).c_str()), 0);
        Save(dir.Path(c.link), "new");
        EXPECT_EQ(ReadFileBytes(dir.Path(c.target)), "new");
        // rfind(prefix, 0) == 0 is a starts-with test: each link is still a link with the same
        // target text, and its full description is printed if not.
        for (const auto& [name, target] : c.links)
            EXPECT_EQ(Describe(dir.Path(name)).rfind("link to " + std::string(target), 0), 0u)
                << Describe(dir.Path(name));
    }
}

// --- What is refused --------------------------------------------------------

TEST(AtomicFile, AnythingButARegularFileOrNothingIsLeftAsItIs)
{
    // make returns an empty path when the system will not create the thing; only the "no name"
    // case is meant to run with an empty path.
    struct Case {
        const char* name;
        // Makes the thing in the folder; returns the path to save to, or ""
        // when this system cannot make it.
        std::function<std::string(const TTempDir&)> make;
    };
    // An empty result from a failed mkfifo also makes "a link to a FIFO" skip, through link.
    const auto fifo = [](const TTempDir& dir) {
        return ::mkfifo(dir.Path("pipe").c_str(), 0644) == 0 ? dir.Path("pipe") : "";
    };
    // A copy of /dev/null's device, never the machine's own.
    const auto device = [](const TTempDir& dir) {
        // mknod of a character device usually needs privilege; when it fails, both device cases
        // are skipped instead of failing.
        return ::mknod(dir.Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? dir.Path("null") : "";
    };
    // Returns an empty path when `to` is empty, so a link case is skipped whenever the thing it
    // should point at could not be made.
    const auto link = [](const TTempDir& dir, const std::string& to) {
        return !to.empty() && ::symlink(to.c_str(), dir.Path("link").c_str()) == 0 ? dir.Path("link") : "";
    };
    const Case cases[] = {
        {"a folder",
         [](const TTempDir& dir) { return ::mkdir(dir.Path("folder").c_str(), 0755) == 0 ? dir.Path("folder") : ""; }},
        {"a folder named with a final slash",
         [](const TTempDir& dir) { return ::mkdir(dir.Path("folder").c_str(), 0755) == 0 ? dir.Path("folder/") : ""; }},
        {"a link to a folder",
         [&](const TTempDir& dir) {
             // The link stores the folder's full path, so it resolves from anywhere.
             return ::mkdir(dir.Path("folder").c_str(), 0755) == 0 ? link(dir, dir.Path("folder")) : "";
         }},
        {"a FIFO", fifo},
        {"a link to a FIFO", [&](const TTempDir& dir) { return link(dir, fifo(dir)); }},
        {"a socket",
         [](const TTempDir& dir) {
             const std::string path = dir.Path("socket");
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // sun_path has a fixed size; a temporary path that does not fit, with room for the
             // terminating NUL, skips the case rather than binding a truncated name.
             if (path.size() >= sizeof address.sun_path)
                 return std::string();
             // address was zero-initialised, so the copied path stays NUL-terminated.
             path.copy(address.sun_path, path.size());
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             // Binding is what creates the socket file; closing the descriptor leaves that file
             // behind for the save to meet.
             const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return bound ? path : std::string();
         }},
        {"a character device", device},
        {"a link to a character device", [&](const TTempDir& dir) { return link(dir, device(dir)); }},
        {"a missing folder", [](const TTempDir& dir) { return dir.Path("missing/run.txt"); }},
        {"a regular file as folder",
         [](const TTempDir& dir) {
             WriteFileBytes(dir.Path("plain"), "old");
             // The parent in this path is a regular file, so nothing can be created under it.
             return dir.Path("plain/run.txt");
         }},
        // Permission bits decide, so root is refused too.
        {"a file without write bits",
         [](const TTempDir& dir) {
             WriteFileBytes(dir.Path("locked.txt"), "old");
             // With only read bits set, the save must be refused even when the test runs as root.
             return ::chmod(dir.Path("locked.txt").c_str(), 0444) == 0 ? dir.Path("locked.txt") : "";
         }},
        {"no name", [](const TTempDir&) { return std::string(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::string path = c.make(dir);
        // Any case whose thing could not be made is reported on standard output and skipped, but
        // not the one whose empty path is itself the input.
        if (path.empty() && std::string(c.name) != "no name") {
            std::printf("skipped: %s cannot be made here\n", c.name);
            continue;
        }
        // Names and descriptions are taken before the save so that every entry, including link
        // targets and file contents, can be compared afterwards.
        const Names before = dir.Entries();
        std::vector<std::string> described;
        for (const std::string& name : before)
            described.push_back(Describe(dir.Path(name)));

        // The refusal must be the create message for the path exactly as passed.
        EXPECT_EQ(MessageOf([&] { Save(path, "new"); }), CreateMessage(path));

        EXPECT_EQ(dir.Entries(), before) << "nothing added, nothing removed";
        // Bounded by both vectors, so a changed entry count, already reported above, cannot cause
        // an out-of-range index.
        for (std::size_t i = 0; i < before.size() && i < described.size(); ++i)
            EXPECT_EQ(Describe(dir.Path(before[i])), described[i]);
    }
}

// --- Long names -------------------------------------------------------------

TEST(AtomicFile, NamesUpToTheLengthLimitAreCreatedAndReplaced)
{
    // The temporary file's name must fit too: it is shortened, never the
    // reason a second save fails.
    std::vector<std::string> names;
    // Every length from 240 up to 255 bytes, the longest name accepted here; the temporary's name,
    // being longer, must be shortened at each of them.
    for (std::size_t length = 240; length <= 255; ++length)
        names.push_back(std::string(length, 'n'));
    std::string japanese;
    // Each "日" is three bytes in UTF-8; the loop stops at 85 characters, exactly 255 bytes, so the
    // shortening must not split a multi-byte character.
    while (japanese.size() + 3 <= 255)
        japanese += "日";
    names.push_back(japanese);
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        TTempDir dir;
        // The first save creates the file, and the second one replaces it.
        Save(dir.Path(name), "one");
        Save(dir.Path(name), "two");
        EXPECT_EQ(ReadFileBytes(dir.Path(name)), "two");
        // Only the file itself is left, so no shortened temporary remains.
        EXPECT_EQ(dir.Entries(), Names{name});
    }
}

TEST(AtomicFile, NameOverTheLengthLimitIsTheCreateError)
{
    // Both lengths are past the 255 bytes accepted above; the refusal is the same create message,
    // and nothing is left in the folder.
    for (const std::size_t length : {256u, 300u}) {
        TTempDir dir;
        const std::string path = dir.Path(std::string(length, 'n'));
        EXPECT_EQ(MessageOf([&] { Save(path, "x"); }), CreateMessage(path));
        EXPECT_EQ(dir.Entries(), Names{});
    }
}

// --- Temporary files --------------------------------------------------------

TEST(AtomicFile, StaleTemporariesOfTheSameNameAreRemovedAllElseKept)
{
    TTempDir dir;
    const auto file = [&](const std::string& name) { WriteFileBytes(dir.Path(name), "left over"); };
    // The rest of the names in this group show that a stale temporary is a hidden regular file
    // named "." + the target's name + ".tscsim-" + exactly six ASCII letters or digits.
    file(".run.txt.tscsim-Ab12Cd");    // stale: removed
    file(".run.txt.tscsim-000000");    // stale: removed
    file(".other.txt.tscsim-Ab12Cd");  // another name's
    file(".run.txt.tscsim-Ab12C");     // not the pattern: five characters
    file(".run.txt.tscsim-Ab12Cd7");   // seven
    file(".run.txt.tscsim-Ab_2Cd");    // not a letter or digit
    file("run.txt.tscsim-Ab12Cd");     // not hidden
    file(".run.txt.XYZ123");           // someone else's pattern
    // A folder and a link that match the pattern are kept as well: only regular files are removed.
    ASSERT_EQ(::mkdir(dir.Path(".run.txt.tscsim-Dir111").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("elsewhere", dir.Path(".run.txt.tscsim-Lnk222").c_str()), 0);
    // A save in progress holds the lock on its temporary file.
    file(".run.txt.tscsim-Live33");
    // An exclusive flock is held for the whole save, and it marks this temporary as belonging to a
    // save still running, so it must be left alone.
    const int live = ::open(dir.Path(".run.txt.tscsim-Live33").c_str(), O_RDWR);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    Save(dir.Path("run.txt"), "new");
    ::close(live);

    // The expected names are in byte order, so ".run.txt.XYZ123" comes before
    // ".run.txt.tscsim-..." because 'X' sorts before 't'.
    EXPECT_EQ(dir.Entries(),
              (Names{".other.txt.tscsim-Ab12Cd", ".run.txt.XYZ123", ".run.txt.tscsim-Ab12C", ".run.txt.tscsim-Ab12Cd7",
                     ".run.txt.tscsim-Ab_2Cd", ".run.txt.tscsim-Dir111", ".run.txt.tscsim-Live33",
                     ".run.txt.tscsim-Lnk222", "run.txt", "run.txt.tscsim-Ab12Cd"}));
    EXPECT_EQ(ReadFileBytes(dir.Path("run.txt")), "new");
}

TEST(AtomicFile, StaleTemporaryOfALongNameIsFoundByItsShortenedName)
{
    // 253 bytes: ".<name>.tscsim-XXXXXX" would be 268, so the name is cut,
    // and not inside a character: "a" and 79 whole "日" are 238 bytes.
    std::string name = "a";
    // The loop stops at "a" plus 84 characters; the room left for the name is 255 - 15 = 240
    // bytes, and the 240-byte cut falls two bytes into the 80th character.
    while (name.size() + 3 <= 253)
        name += "日";
    ASSERT_EQ(name.size(), 253u);
    // kept is the name cut back to a character boundary; cutInside is the byte cut that splits a
    // character.
    const std::string kept = name.substr(0, 238);
    const std::string cutInside = name.substr(0, 240);
    TTempDir dir;
    WriteFileBytes(dir.Path("." + kept + ".tscsim-Old111"), "stale");
    // A temporary whose name is cut inside a character was not made by this writer and must
    // survive.
    WriteFileBytes(dir.Path("." + cutInside + ".tscsim-Old222"), "not ours");
    Save(dir.Path(name), "new");
    // The stale temporary under the 238-byte name is removed; the one under the 240-byte name
    // remains.
    EXPECT_EQ(dir.Entries(), (Names{"." + cutInside + ".tscsim-Old222", name}));
}

// --- A failed write, and the start-up code that lets the program see it -----

// Runs a save of `bytes` over an existing file in a child process whose
// file-size limit is `limit`, with or without the programs' start-up call.
// Returns the child's wait status: it exits 0 when the save failed with the
// write message.
int SaveInChild(const std::string& path, const std::string& bytes, rlim_t limit, bool prepared)
{
    // The limit and any failure stay in the child, so the test process itself is never limited.
    const pid_t child = ::fork();
    if (child == 0) {
        if (prepared)
            PrepareProcess();
        // Soft and hard limits are both set. Past a file-size limit, POSIX sends SIGXFSZ, whose
        // default action ends the process; the next test shows that this happens when
        // PrepareProcess is not called.
        const rlimit lowered{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        const std::string message = MessageOf([&] { Save(path, bytes); });
        ::_exit(message == kWriteMessage ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(AtomicFile, WriteFailureLeavesTheOldFileAndTheProgramAlive)
{
    struct Case {
        const char* name;
        std::size_t bytes;
        rlim_t limit;
    };
    // 100 bytes against an 8-byte limit fails on the first write; 1 MiB against 100,000 bytes
    // fails after part of the data has been written.
    const Case cases[] = {
        {"cut off at once", 100, 8},
        {"cut off midway", 1 << 20, 100000},
    };
    // The old file is 20,000 bytes, more than either limit, and the limit only affects writing
    // into the temporary file, not the file already on disk.
    const std::string old(20000, 'o');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::string path = dir.Path("run.txt");
        WriteFileBytes(path, old);

        const int status = SaveInChild(path, std::string(c.bytes, 'n'), c.limit, true);
        // A child ended by a signal is reported with the signal's number, so a kill is told apart
        // from a wrong message.
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "not the write message";
        // The old bytes are intact and the partly written temporary is gone.
        EXPECT_EQ(ReadFileBytes(path), old);
        EXPECT_EQ(dir.Entries(), Names{"run.txt"});
    }
}

TEST(AtomicFile, WithoutTheStartUpCallTheLimitKillsTheProgram)
{
    // What PrepareProcess prevents: this is why every main calls it.
    TTempDir dir;
    const std::string path = dir.Path("run.txt");
    WriteFileBytes(path, "old");
    // Same setup as the "cut off at once" case, but without the start-up call.
    const int status = SaveInChild(path, std::string(100, 'n'), 8, false);
    ASSERT_TRUE(WIFSIGNALED(status));
    // SIGXFSZ ends the child before it can report anything, and the file was never replaced.
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadFileBytes(path), "old");
}

}  // namespace
