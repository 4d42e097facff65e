#pragma once
// The program's log. Lines go to syslog (ident "tevra") with the category in the message; tests
// install a sink to read what was logged.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tevra {

enum class LogLevel { Debug, Info, Notice, Error, Fault };

struct LogRecord {
    LogLevel level;
    std::string category;  // "" for the plain "Tevra: " diagnostics
    std::string message;
};

class Log {
public:
    using Sink = std::function<void(const LogRecord&)>;
    static void write(LogLevel level, std::string_view category, std::string_view message);
    static void info(std::string_view message) { write(LogLevel::Info, {}, message); }
    static void error(std::string_view message) { write(LogLevel::Error, {}, message); }
    // Replaces the destination (empty: back to syslog). Thread-safe.
    static void setSink(Sink sink);
    // Also copies lines to stderr (for the run script and debugging).
    static void setEchoToStderr(bool on);
};

// Logs `message` the first time `key` is seen in this process, then never again.
void logOnce(std::string_view key, LogLevel level, std::string_view category, std::string_view message);

// A sink that keeps every record; installs itself for its lifetime (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<LogRecord> records() const;
    std::vector<std::string> messages() const;
    bool contains(std::string_view fragment) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<LogRecord> m_records;
};

}  // namespace tevra
