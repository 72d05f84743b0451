/*
 * Starts programs with posix_spawn and learns through waitpid how they ended. start() gives an
 * object that holds the process id; poll() and wait() store the exit status the first time they
 * get it and answer from that afterwards, because the system hands out a child's status only once.
 */
#include "devtools/child_process.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

std::optional<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                const std::filesystem::path& outputFile,
                                                const std::filesystem::path& errorFile,
                                                std::string& error) {
    if (argv.empty()) {
        error = "no program to start";
        return std::nullopt;
    }
    // These pointers lead into the strings of argv, which must stay unchanged until the spawn
    // returns. The null pointer marks the end of the list.
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Reading gives end of file at once, so a child cannot take input from the terminal.
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // The error number is returned, not left in errno. The path is used as given, with no search
    // through PATH.
    const int failed = posix_spawn(&pid, arguments[0], &files, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (failed != 0) {
        error = fmt::format("cannot start {}: {}", argv[0], std::strerror(failed));
        return std::nullopt;
    }
    return ChildProcess(pid);
}

int ChildProcess::exitStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    // The shell's convention: signal 9 gives 137.
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return 255;
}

std::optional<int> ChildProcess::poll() {
    if (status_) return status_;
    int waitStatus = 0;
    // The answer is 0 while the child runs, which leaves the status empty. An error other than an
    // interruption is stored as 255, so that callers do not poll forever.
    const pid_t ended = waitpid(pid_, &waitStatus, WNOHANG);
    if (ended == pid_)
        status_ = exitStatus(waitStatus);
    else if (ended < 0 && errno != EINTR)
        status_ = 255;
    return status_;
}

int ChildProcess::wait() {
    // An interrupted wait leaves the status empty and goes round again.
    while (!status_) {
        int waitStatus = 0;
        const pid_t ended = waitpid(pid_, &waitStatus, 0);
        if (ended == pid_)
            status_ = exitStatus(waitStatus);
        else if (ended < 0 && errno != EINTR)
            status_ = 255;
    }
    return *status_;
}

std::filesystem::path currentExecutable() {
    std::error_code error;
    // A failed read gives an empty path rather than an exception, and the caller has to test for
    // it.
    return std::filesystem::read_symlink("/proc/self/exe", error);
}
