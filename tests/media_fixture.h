#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace media_test {

// Runs a program with these arguments (no shell) and waits; true when it exited with 0.
inline bool runProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A 64×48 video of 10 frames a second with a 440 Hz tone: red for its first half, blue for the
// second, `seconds` long in all, written by the ffmpeg program.
inline bool makeRedBlueVideo(const std::filesystem::path& file, double seconds = 1.0,
                             bool withSound = true) {
    const std::string half = std::to_string(seconds / 2);
    std::vector<std::string> args = {
        "ffmpeg", "-loglevel", "error", "-y",
        "-f",     "lavfi",     "-i",    "color=c=red:s=64x48:r=10:d=" + half,
        "-f",     "lavfi",     "-i",    "color=c=blue:s=64x48:r=10:d=" + half};
    if (withSound)
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=" + std::to_string(seconds)});
    args.insert(args.end(), {"-filter_complex", "[0:v][1:v]concat=n=2:v=1[v]", "-map", "[v]"});
    if (withSound)
        args.insert(args.end(),
                    {"-map", "2:a", "-c:a", file.extension() == ".webm" ? "libvorbis" : "aac"});
    const bool webm = file.extension() == ".webm";
    args.insert(args.end(),
                {"-c:v", webm ? "libvpx" : "libx264", "-pix_fmt", "yuv420p", file.string()});
    return runProgram(args);
}

}  // namespace media_test
