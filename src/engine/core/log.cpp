/*
 * Passes each log line to the attached sinks, which print it, append it to a file or keep it in
 * memory. Log's static functions share one process-wide list of sinks, and dispatch() calls them
 * in the order they were added. No lock guards that list or the sinks.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace engine {

namespace {
std::vector<std::shared_ptr<LogSink>>& sinks() {
    // Created on first use, so code that logs during static initialisation finds a constructed
    // list.
    static std::vector<std::shared_ptr<LogSink>> all;
    return all;
}

// A sink's write() must not add or remove sinks, as that would invalidate the loop over them.
void dispatch(LogLevel level, std::string_view line) {
    for (auto& sink : sinks())
        sink->write(level, line);
}
}  // namespace

void ConsoleSink::write(LogLevel level, std::string_view line) {
    if (level == LogLevel::Error) {
        // The length is passed explicitly because a string_view need not end in a null character.
        std::fprintf(stderr, "[error] %.*s\n", static_cast<int>(line.size()), line.data());
    } else {
        std::fprintf(stdout, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
}

FileSink::FileSink(const std::string& path) : file_(std::fopen(path.c_str(), "w")), path_(path) {}

FileSink::~FileSink() {
    if (file_) std::fclose(file_);
}

void FileSink::write(LogLevel level, std::string_view line) {
    if (!file_) return;
    // Each step runs only if the one before succeeded, so a failed prefix skips the text and
    // newline.
    bool written = level != LogLevel::Error || std::fputs("[error] ", file_) >= 0;
    written = written && std::fwrite(line.data(), 1, line.size(), file_) == line.size() &&
              std::fputc('\n', file_) != EOF;
    // The flush comes first in the condition so that it runs even after a failed write.
    if (std::fflush(file_) == 0 && written) return;
    // Only the first failure is kept and reported. It goes straight to stderr, since Log::error()
    // would lead back into this sink.
    if (failure_.empty()) {
        failure_ = "cannot write the log file " + path_ + ": " + std::strerror(errno);
        std::fprintf(stderr, "[error] %s\n", failure_.c_str());
    }
    std::clearerr(file_);
}

void CaptureSink::write(LogLevel level, std::string_view line) {
    entries_.push_back({level, std::string(line)});
}

std::vector<std::string> CaptureSink::lines() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_)
        out.push_back(e.text);
    return out;
}

bool CaptureSink::contains(std::string_view line) const {
    return find(line) >= 0;
}

int CaptureSink::find(std::string_view line, int from) const {
    // A negative `from` counts as 0, and one past the end gives -1. Only a whole-line match
    // counts.
    for (int i = std::max(from, 0); i < static_cast<int>(entries_.size()); ++i)
        if (entries_[i].text == line) return i;
    return -1;
}

void Log::addSink(std::shared_ptr<LogSink> sink) {
    sinks().push_back(std::move(sink));
}

void Log::removeSink(const std::shared_ptr<LogSink>& sink) {
    auto& all = sinks();
    // Drops every entry for this sink, even if it was added twice; an unknown sink changes
    // nothing.
    all.erase(std::remove(all.begin(), all.end(), sink), all.end());
}

void Log::clearSinks() {
    sinks().clear();
}

void Log::info(std::string_view line) {
    dispatch(LogLevel::Info, line);
}

void Log::error(std::string_view line) {
    dispatch(LogLevel::Error, line);
}

}  // namespace engine
