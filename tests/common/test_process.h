#pragma once
// Helpers of the tests that run other programs (the headless runner, mtools, z80asm) or check
// what file permissions forbid.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace testutil {

// Runs a shell command; true when it exits with status 0.
inline bool shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

inline std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// Standard output of a shell command, with its exit status appended when that is not 0.
inline std::string run(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "popen failed";
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, got);
    const int status = pclose(p);
    return status == 0 ? out : out + " [exit status " + std::to_string(status) + "]";
}

// Runs `body` without the power to write where file permissions forbid it: as root in a child
// process that has changed to the unprivileged user 65534, otherwise directly. Returns the
// body's result (0 when all its checks held, else the number of the first that failed).
inline int without_root(const std::function<int()>& body) {
    if (geteuid() != 0) return body();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 101;
    return WEXITSTATUS(status);
}

} // namespace testutil
