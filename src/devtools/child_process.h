#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A program started from an argument vector, never through a shell, with its standard output and
// error written to files. It is not waited for on destruction: call wait() or poll() until it
// has ended.
class ChildProcess {
  public:
    // argv[0] is the program's path. Nothing with `error` when it cannot be started.
    static std::optional<ChildProcess> start(const std::vector<std::string>& argv,
                                             const std::filesystem::path& outputFile,
                                             const std::filesystem::path& errorFile,
                                             std::string& error);

    pid_t pid() const { return pid_; }
    // Its exit status once it has ended (128 + the signal when a signal ended it), without
    // waiting; nothing while it runs.
    std::optional<int> poll();
    // Waits for it to end; its exit status as poll() gives it.
    int wait();

  private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    static int exitStatus(int waitStatus);

    pid_t pid_;
    std::optional<int> status_;
};

// The path of the running program (to start copies of it).
std::filesystem::path currentExecutable();
