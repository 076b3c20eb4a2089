// Real locales for tests that must see what a user's regional settings do
// (a decimal comma, a separator of several bytes). The test machine need not
// have them installed: each is compiled once per test process with glibc's
// localedef from the sources of Debian's `locales` package, into a folder
// that LOCPATH then points at.
#pragma once

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

// The LC_ALL value that selects the UTF-8 variant of `name` ("de_DE" gives
// "de_DE.UTF-8"); an empty string, with a test failure, when it cannot be made.
inline std::string InstallTestLocale(const std::string& name)
{
    const std::string folder = ::testing::TempDir() + "tscsim-locales-" + std::to_string(getpid());
    const std::string locale = name + ".UTF-8";
    const std::string made = folder + "/" + locale + "/LC_NUMERIC";
    struct stat st { };
    if (stat(made.c_str(), &st) != 0) {
        mkdir(folder.c_str(), 0700);
        // localedef exits non-zero for mere warnings of some sources, so
        // success is judged by what it wrote.
        const std::string command =
            "localedef -i '" + name + "' -f UTF-8 '" + folder + "/" + locale + "' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());
        if (stat(made.c_str(), &st) != 0) {
            ADD_FAILURE() << "cannot compile the locale " << locale << " (is Debian's locales package installed?)";
            return std::string();
        }
    }
    setenv("LOCPATH", folder.c_str(), 1);
    return locale;
}
