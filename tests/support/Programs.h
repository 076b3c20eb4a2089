// Running the commands as scripts run them: their exit status and both
// output streams, through the shell (so a program killed by a signal shows
// as a status other than its own).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

struct TProgramRun {
    int status = -1;  // the exit status; -1 when the program did not exit
    std::string out;
    std::string err;
};

inline std::string SlurpFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The parts of a program's output between separators ('\n' gives the
// lines; a final separator ends the last part, it does not begin another).
inline std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

// One word for the shell, whatever it holds.
inline std::string ShellWord(const std::string& text)
{
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// Runs `program` with `args` (shell text); `prefix` is shell text before the
// program (environment settings, a ulimit), `redirect` replaces the file
// standard output goes to.
inline TProgramRun RunProgram(const std::string& program, const std::string& args, const std::string& prefix = "",
                              const std::string& redirect = "")
{
    // CTest runs the cases of a file in parallel processes: each call gets
    // files of its own.
    static int calls = 0;
    const std::string stem = ::testing::TempDir() + "run-" + std::to_string(getpid()) + "-" + std::to_string(++calls);
    const std::string out = stem + ".out";
    const std::string err = stem + ".err";
    const std::string target = redirect.empty() ? ShellWord(out) : redirect;
    const std::string command = prefix + " " + ShellWord(program) + " " + args + " >" + target + " 2>" + ShellWord(err);
    const int raw = std::system(("(" + command + ")").c_str());
    TProgramRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = SlurpFile(out);
    r.err = SlurpFile(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}
