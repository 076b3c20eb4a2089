// Reading a whole file safely: only regular files are read (a FIFO, a device
// or a folder could block or never end), and never more than a limit.
#pragma once

#include <cstddef>
#include <string>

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
std::string ReadFileBounded(const std::string& path, std::size_t maxBytes);
