// File helpers for the tests that need no Qt: a temporary folder removed
// with everything in it, whole-file reads and writes, and the message of a
// failing call.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/Errors.h"

// A fresh folder under the test's temporary folder, removed at the end with
// all it holds (also entries made read-only or of special kinds).
class TTempDir {
public:
    TTempDir()
    {
        std::string pattern = ::testing::TempDir() + "tscsim-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TTempDir() { RemoveTree(path_); }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

    // The names in the folder (hidden ones too), sorted.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(path_.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    static void RemoveTree(const std::string& path)
    {
        struct stat st { };
        if (::lstat(path.c_str(), &st) != 0)
            return;
        if (S_ISDIR(st.st_mode)) {
            ::chmod(path.c_str(), 0700);
            if (DIR* dir = ::opendir(path.c_str())) {
                std::vector<std::string> names;
                while (const dirent* entry = ::readdir(dir)) {
                    const std::string name = entry->d_name;
                    if (name != "." && name != "..")
                        names.push_back(name);
                }
                ::closedir(dir);
                for (const std::string& name : names)
                    RemoveTree(path + "/" + name);
            }
            ::rmdir(path.c_str());
        } else {
            ::unlink(path.c_str());
        }
    }

    std::string path_;
};

// The whole file; "<unreadable PATH>" when it cannot be read, so a missing
// file never compares equal to an expected empty one.
inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<unreadable " + path + ">";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << path;
    out << bytes;
    out.close();
    ASSERT_TRUE(out) << path;
}

// The message of the core::ETscError `action` throws; "<no error>" when it returns.
inline std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const core::ETscError& e) {
        return e.what();
    }
    return "<no error>";
}
