#include "fileio/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Descriptor.h"
#include "fileio/FileErrors.h"

namespace fileio {

namespace {

// As many links as the kernel itself follows in one path.
constexpr int kMaxLinkDepth = 40;
// What follows the (shortened) file name in a temporary file's name.
constexpr std::string_view kTemporaryMark = ".tscsim-";
constexpr std::size_t kRandomChars = 6;
constexpr int kMaxCreateAttempts = 100;
constexpr int kMaxInterrupts = 100;
// The name length of common file systems, when the folder does not tell.
constexpr long kDefaultNameMax = 255;

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a save of `path` writes: symbolic links followed to their end,
// also to a target that does not exist yet (it is then created).
std::string FollowLinks(const std::string& path)
{
    std::string current = path;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat st { };
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || std::size_t(length) >= target.size())
            throw EFCreateError(path);
        target.resize(std::size_t(length));
        current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
    }
    throw EFCreateError(path);
}

// At most `limit` bytes of `name`, not cut inside a UTF-8 sequence.
std::string Shortened(const std::string& name, std::size_t limit)
{
    if (name.size() <= limit)
        return name;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

bool IsTemporaryName(std::string_view candidate, std::string_view prefix)
{
    if (candidate.size() != prefix.size() + kRandomChars || candidate.substr(0, prefix.size()) != prefix)
        return false;
    const std::string_view tail = candidate.substr(prefix.size());
    return std::all_of(tail.begin(), tail.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

std::string RandomChars()
{
    static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    unsigned char random[kRandomChars] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
        // Without the kernel's randomness a clock and the process id do:
        // O_EXCL keeps a clash harmless, it only costs another attempt.
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15U;
        constexpr std::uint64_t kMultiplier = 6364136223846793005U;
        constexpr std::uint64_t kIncrement = 1442695040888963407U;
        std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) * kGolden;
        mix ^= static_cast<std::uint64_t>(static_cast<unsigned>(::getpid()));
        for (unsigned char& byte : random) {
            mix = mix * kMultiplier + kIncrement;
            byte = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string chars;
    for (const unsigned char byte : random)
        chars += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return chars;
}

// Removes the temporary files that earlier saves of this name left behind
// when they were killed before the rename. A live save holds a lock on its
// temporary file, and a killed one's lock died with it.
void RemoveStaleTemporaries(int folder, std::string_view prefix)
{
    const int listFd = ::dup(folder);
    if (listFd < 0)
        return;
    DIR* listing = ::fdopendir(listFd);
    if (listing == nullptr) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (!IsTemporaryName(entry->d_name, prefix))
            continue;
        const TDescriptor fd(
            ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat opened { };
        struct stat named { };
        if (!fd.IsOpen() || ::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Still the file that was locked, not one put in its place since.
        if (::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(listing);
}

// The temporary file of one save: removed again unless it was renamed into
// place.
class TTemporaryFile {
public:
    TTemporaryFile(int folder, std::string_view prefix, mode_t mode, const std::string& path)
        : folder_(folder)
    {
        for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt) {
            name_ = std::string(prefix) + RandomChars();
            fd_ = ::openat(folder, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd_ < 0) {
                if (errno == EEXIST)
                    continue;
                throw EFCreateError(path);
            }
            // Locked at once; a stale-file sweep of another save that came
            // between the create and the lock has removed it: take another.
            struct stat st { };
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd_, &st) == 0 && st.st_nlink > 0)
                return;
            ::close(fd_);
            fd_ = -1;
        }
        throw EFCreateError(path);
    }
    ~TTemporaryFile()
    {
        if (!renamed_)
            ::unlinkat(folder_, name_.c_str(), 0);
        ::close(fd_);
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    int Fd() const { return fd_; }
    const std::string& Name() const { return name_; }
    void Renamed() { renamed_ = true; }

private:
    int folder_;
    int fd_ = -1;
    std::string name_;
    bool renamed_ = false;
};

void WriteAll(int fd, std::string_view bytes)
{
    // One write call is capped by the kernel at about 2 GiB.
    constexpr std::size_t kMaxChunk = std::size_t(1) << 30;
    std::size_t done = 0;
    int interrupts = 0;
    // Each round writes at least one byte or ends.
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, std::min(bytes.size() - done, kMaxChunk));
        if (written < 0 && errno == EINTR && ++interrupts < kMaxInterrupts)
            continue;
        if (written <= 0)
            throw EWriteError();
        done += std::size_t(written);
    }
}

// The owner, group and permissions of the replaced file, as far as the
// process and the file system allow. Owner and group first: changing them
// clears the set-user-ID and set-group-ID bits.
void KeepAttributes(int fd, const struct stat& old)
{
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        // Only root may give a file away; anyone may pass it to a group of
        // their own. Where neither is allowed the file becomes this user's.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    // A file system that keeps no permissions (FAT) refuses this; the
    // temporary file is private then, never more open than the old one.
    (void)::fchmod(fd, old.st_mode & 07777);
}

// The folder opened for reading. Without read permission on it (a drop box)
// a handle that only names it, and `readable` false: the save still works,
// only without the stale-file sweep and the folder sync, which need reading.
int OpenFolder(const std::string& folderPath, bool& readable)
{
    int fd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    readable = fd >= 0;
    if (fd < 0 && errno == EACCES)
        fd = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes)
{
    const std::string target = FollowLinks(path);
    const std::string name = NameOf(target);
    if (name.empty() || name == "." || name == "..")
        throw EFCreateError(path);

    // The folder is held open, so the checks, the temporary file and the
    // rename all concern the same folder.
    bool folderReadable = false;
    const TDescriptor folder(OpenFolder(FolderOf(target), folderReadable));
    if (!folder.IsOpen())
        throw EFCreateError(path);

    long nameMax = ::fpathconf(folder.Get(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = kDefaultNameMax;
    if (name.size() > std::size_t(nameMax))
        throw EFCreateError(path);

    struct stat old { };
    bool exists = false;
    if (::fstatat(folder.Get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        exists = true;
        if (!S_ISREG(old.st_mode) || (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            throw EFCreateError(path);
    } else if (errno != ENOENT) {
        throw EFCreateError(path);
    }

    // ".<name>.tscsim-XXXXXX", the name shortened so that the whole fits.
    const std::size_t room =
        std::size_t(nameMax) - std::min(std::size_t(nameMax), 1 + kTemporaryMark.size() + kRandomChars);
    const std::string prefix = "." + Shortened(name, std::max<std::size_t>(room, 1)) + std::string(kTemporaryMark);
    if (folderReadable)
        RemoveStaleTemporaries(folder.Get(), prefix);

    // A new file gets the permissions of any new file (the umask and the
    // folder's default ACL decide); a replacing one is private until it has
    // the old file's attributes.
    TTemporaryFile temporary(folder.Get(), prefix, exists ? S_IRUSR | S_IWUSR : 0666, path);
    WriteAll(temporary.Fd(), bytes);
    if (exists)
        KeepAttributes(temporary.Fd(), old);
    if (::fsync(temporary.Fd()) != 0)
        throw EWriteError();
    if (::renameat(folder.Get(), temporary.Name().c_str(), folder.Get(), name.c_str()) != 0)
        throw EWriteError();
    temporary.Renamed();
    // Without it the new name may not survive a power loss. File systems
    // that cannot sync a folder say so with EINVAL; only a real I/O error
    // is the save's failure.
    if (folderReadable && ::fsync(folder.Get()) != 0 && errno == EIO)
        throw EWriteError();
}

}  // namespace fileio
