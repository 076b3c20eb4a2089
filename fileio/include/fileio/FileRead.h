// Reading a whole file safely: only regular files are read (a FIFO, a device
// or a folder could block or never end), and never more than a limit.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace fileio {

// Bytes read from a file, in a buffer that is not zero-filled first: on
// large files that first pass over fresh memory costs more than the read.
class TFileBytes {
public:
    TFileBytes() = default;
    // Room for `capacity` bytes, none of them set; Size() 0.
    explicit TFileBytes(std::size_t capacity);
    // A copy of `bytes`.
    static TFileBytes Copy(std::string_view bytes);

    char* Data() { return data_.get(); }
    const char* Data() const { return data_.get(); }
    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }
    std::string_view View() const { return std::string_view(data_.get(), size_); }

    // The first `size` bytes (at most Capacity()) are the content.
    void SetSize(std::size_t size);
    // Room for `capacity` bytes, the content kept.
    void Reserve(std::size_t capacity);

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A regular file opened for reading in pieces, never more than a limit: the
// checks of ReadFileBounded, for readers that go through a file once.
class TBoundedFile {
public:
    // Throws as ReadFileBounded does (EFTooLarge here for a reported size
    // over the limit).
    TBoundedFile(const std::string& path, std::size_t maxBytes);
    ~TBoundedFile();
    TBoundedFile(const TBoundedFile&) = delete;
    TBoundedFile& operator=(const TBoundedFile&) = delete;

    // The size the file system reports (0 for files under /proc).
    std::size_t ReportedSize() const { return reported_; }
    // Reads up to `room` bytes into `buffer`; 0 at the end. Throws
    // EFTooLarge once the file has given more than the limit, EFReadFailed.
    std::size_t Read(char* buffer, std::size_t room);

private:
    std::string path_;
    int fd_ = -1;
    std::size_t maxBytes_;
    std::size_t reported_ = 0;
    std::size_t total_ = 0;
};

// All bytes of the regular file `path`, at most `maxBytes` of them.
//
// The path is checked, then opened without blocking, and the opened
// descriptor checked again, so that a FIFO put in its place between the
// check and the open cannot hang the reader. Reads until the end rather than
// trusting the reported size: files under /proc report 0, and a file that
// grows while it is read still stops at the limit.
//
// Throws EFOpenError "ファイル <path> は開けません" (missing, not a regular
// file, no permission), EFTooLarge when the file holds more than maxBytes,
// EFReadFailed when reading fails.
TFileBytes ReadFileBounded(const std::string& path, std::size_t maxBytes);

}  // namespace fileio
