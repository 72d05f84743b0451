#pragma once

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Error };

// A destination for log lines. Sinks receive each line exactly as it was written.
class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, std::string_view line) = 0;
};

// Writes to stdout (info) and stderr (errors, prefixed "[error] ").
class ConsoleSink : public LogSink {
  public:
    void write(LogLevel level, std::string_view line) override;
};

// Appends one line per entry to a file, flushed after every line so a crash loses nothing.
class FileSink : public LogSink {
  public:
    explicit FileSink(const std::string& path);
    ~FileSink() override;
    bool isOpen() const { return file_ != nullptr; }
    void write(LogLevel level, std::string_view line) override;
    // Empty while every line has been written; else why the first failed write did (a full
    // disk), from which on lines are lost.
    const std::string& failure() const { return failure_; }

  private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string failure_;
};

// Keeps every line in memory; tests read it back.
class CaptureSink : public LogSink {
  public:
    struct Entry {
        LogLevel level;
        std::string text;
    };
    void write(LogLevel level, std::string_view line) override;
    const std::vector<Entry>& entries() const { return entries_; }
    // All lines, errors included, as written.
    std::vector<std::string> lines() const;
    bool contains(std::string_view line) const;
    // Index of the first line equal to `line` at or after `from`, or -1.
    int find(std::string_view line, int from = 0) const;
    void clear() { entries_.clear(); }

  private:
    std::vector<Entry> entries_;
};

// The process-wide log. With no sink attached lines go nowhere.
class Log {
  public:
    static void addSink(std::shared_ptr<LogSink> sink);
    static void removeSink(const std::shared_ptr<LogSink>& sink);
    static void clearSinks();

    static void info(std::string_view line);
    static void error(std::string_view line);
};

// Convenience for formatted lines: engine::logf("x = {}", x).
template <typename... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
    Log::info(fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void logErrorf(fmt::format_string<Args...> format, Args&&... args) {
    Log::error(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace engine
