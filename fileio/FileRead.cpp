#include "fileio/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio/FileErrors.h"

namespace fileio {

namespace {

constexpr int kMaxInterrupts = 100;
// The first buffer when the reported size says nothing (files under /proc).
constexpr std::size_t kUnknownSizeBuffer = std::size_t(64) * 1024;

}  // namespace

TFileBytes::TFileBytes(std::size_t capacity)
    : data_(new char[capacity])
    , capacity_(capacity)
{
}

TFileBytes TFileBytes::Copy(std::string_view bytes)
{
    TFileBytes copy(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.Data());
    copy.SetSize(bytes.size());
    return copy;
}

void TFileBytes::SetSize(std::size_t size)
{
    size_ = std::min(size, capacity_);
}

void TFileBytes::Reserve(std::size_t capacity)
{
    if (capacity <= capacity_)
        return;
    TFileBytes larger(capacity);
    std::copy(Data(), Data() + size_, larger.Data());
    larger.SetSize(size_);
    *this = std::move(larger);
}

TBoundedFile::TBoundedFile(const std::string& path, std::size_t maxBytes)
    : path_(path)
    , maxBytes_(std::min<std::size_t>(maxBytes, SIZE_MAX / 2))
{
    // Checked before the open as well: opening some devices has effects of
    // their own (a tape rewinds, a watchdog starts).
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EFOpenError(path);
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd_ >= 0)
            ::close(fd_);
        throw EFOpenError(path);
    }
    const auto reported = static_cast<unsigned long long>(std::max<off_t>(st.st_size, 0));
    if (reported > maxBytes_) {
        ::close(fd_);
        throw EFTooLarge(path, maxBytes_);
    }
    reported_ = std::size_t(reported);
}

TBoundedFile::~TBoundedFile()
{
    ::close(fd_);
}

std::size_t TBoundedFile::Read(char* buffer, std::size_t room)
{
    // A read of a regular file is interrupted by a signal only in rare
    // cases (NFS mounted with intr); a few retries are plenty.
    for (int interrupts = 0;; ++interrupts) {
        const ssize_t got = ::read(fd_, buffer, room);
        if (got < 0 && errno == EINTR && interrupts < kMaxInterrupts)
            continue;
        if (got < 0)
            throw EFReadFailed(path_);
        total_ += std::size_t(got);
        if (total_ > maxBytes_)
            throw EFTooLarge(path_, maxBytes_);
        return std::size_t(got);
    }
}

TFileBytes ReadFileBounded(const std::string& path, std::size_t maxBytes)
{
    TBoundedFile file(path, maxBytes);
    maxBytes = std::min<std::size_t>(maxBytes, SIZE_MAX / 2);
    // One byte more than the file holds, so that the read that finds its end
    // needs no larger buffer.
    const std::size_t reported = file.ReportedSize();
    TFileBytes bytes(reported > 0 ? reported + 1 : std::min(kUnknownSizeBuffer, maxBytes + 1));
    // Each round reads at least one byte or ends, and the file may give at
    // most maxBytes + 1 before Read throws: the loop is bounded.
    for (;;) {
        if (bytes.Size() == bytes.Capacity())
            bytes.Reserve(std::min(std::max(bytes.Size() * 2, kUnknownSizeBuffer), maxBytes + 1));
        const std::size_t got = file.Read(bytes.Data() + bytes.Size(), bytes.Capacity() - bytes.Size());
        if (got == 0)
            return bytes;
        bytes.SetSize(bytes.Size() + got);
    }
}

}  // namespace fileio
