// A file descriptor closed when it goes out of scope. Private to fileio.
#pragma once

#include <unistd.h>

namespace fileio {

class TDescriptor {
public:
    TDescriptor() = default;
    explicit TDescriptor(int fd)
        : fd_(fd)
    {
    }
    ~TDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace fileio
