#include "fileio/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Descriptor.h"
#include "fileio/FileErrors.h"

namespace {

// A read of a regular file is interrupted by a signal only in rare cases
// (NFS mounted with intr); a few retries are plenty.
constexpr int kMaxInterrupts = 100;
// The first buffer when the reported size says nothing (files under /proc).
constexpr std::size_t kUnknownSizeBuffer = std::size_t(64) * 1024;

}  // namespace

std::string ReadFileBounded(const std::string& path, std::size_t maxBytes)
{
    // Leaves room for the one byte past the limit that shows a file too large.
    maxBytes = std::min<std::size_t>(maxBytes, SIZE_MAX / 2);
    // Checked before the open as well: opening some devices has effects of its
    // own (a tape rewinds, a watchdog starts).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EFOpenError(path);
    const TDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EFOpenError(path);

    const auto reported = static_cast<unsigned long long>(std::max<off_t>(st.st_size, 0));
    if (reported > maxBytes)
        throw EFTooLarge(path, maxBytes);
    // One byte more than the file holds, so that the read that finds its end
    // needs no larger buffer.
    std::string bytes;
    bytes.resize(reported > 0 ? std::size_t(reported) + 1 : std::min(kUnknownSizeBuffer, maxBytes + 1));

    std::size_t size = 0;
    int interrupts = 0;
    // Each round reads at least one byte or ends, and the buffer never
    // exceeds maxBytes + 1: the loop is bounded.
    for (;;) {
        if (size == bytes.size()) {
            if (size > maxBytes)
                throw EFTooLarge(path, maxBytes);
            bytes.resize(std::min(std::max(size * 2, kUnknownSizeBuffer), maxBytes + 1));
        }
        const ssize_t got = ::read(fd.Get(), bytes.data() + size, bytes.size() - size);
        if (got < 0) {
            if (errno == EINTR && ++interrupts < kMaxInterrupts)
                continue;
            throw EFReadFailed(path);
        }
        if (got == 0)
            break;
        size += std::size_t(got);
    }
    bytes.resize(size);
    return bytes;
}
