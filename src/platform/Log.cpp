/*
 * Delivers each record to a single destination, the installed sink or else syslog, with an
 * optional copy to stderr first. g_mutex guards the sink, and the echo flag is atomic so that
 * write() can read it without the lock. LogCapture puts itself in as the sink and collects records
 * under its own mutex.
 */
#include "platform/Log.h"

#include <atomic>
#include <cstdio>
#include <set>
#include <syslog.h>

namespace tevra {

namespace {
std::mutex g_mutex;
Log::Sink g_sink;
std::atomic<bool> g_echo{false};

int syslogPriority(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return LOG_DEBUG;
    case LogLevel::Info: return LOG_INFO;
    case LogLevel::Notice: return LOG_NOTICE;
    case LogLevel::Error: return LOG_ERR;
    case LogLevel::Fault: return LOG_CRIT;
    }
    return LOG_INFO;
}

void toSyslog(const LogRecord& r) {
    // openlog() must run once, before the first syslog() call, even when several threads log
    // together.
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("tevra", LOG_PID, LOG_USER); });
    // The text is passed as an argument to "%s", so a percent sign in a message is not taken as a
    // format directive.
    if (r.category.empty())
        syslog(syslogPriority(r.level), "%s", r.message.c_str());
    else
        syslog(syslogPriority(r.level), "[%s] %s", r.category.c_str(), r.message.c_str());
}
}  // namespace

void Log::write(LogLevel level, std::string_view category, std::string_view message) {
    LogRecord record{level, std::string(category), std::string(message)};
    // The sink is copied under the lock and called after its release, so a sink may call setSink()
    // without deadlocking.
    Sink sink;
    {
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (g_echo.load()) {
        if (record.category.empty()) std::fprintf(stderr, "%s\n", record.message.c_str());
        else std::fprintf(stderr, "[%s] %s\n", record.category.c_str(), record.message.c_str());
    }
    if (sink) sink(record);
    else toSyslog(record);
}

void Log::setSink(Sink sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void Log::setEchoToStderr(bool on) { g_echo.store(on); }

void logOnce(std::string_view key, LogLevel level, std::string_view category, std::string_view message) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> seen;
    {
        std::lock_guard lock(mutex);
        // The key is recorded before writing, so of two threads with the same key only one logs.
        if (!seen.insert(std::string(key)).second) return;
    }
    Log::write(level, category, message);
}

LogCapture::LogCapture() {
    Log::setSink([this](const LogRecord& r) {
        std::lock_guard lock(m_mutex);
        m_records.push_back(r);
    });
}

// This goes back to syslog, not to a sink installed earlier, so ending an inner capture also ends
// an outer one.
LogCapture::~LogCapture() { Log::setSink({}); }

std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard lock(m_mutex);
    return m_records;
}

std::vector<std::string> LogCapture::messages() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& r : m_records) out.push_back(r.message);
    return out;
}

bool LogCapture::contains(std::string_view fragment) const {
    std::lock_guard lock(m_mutex);
    for (const auto& r : m_records)
        if (r.message.find(fragment) != std::string::npos) return true;
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(m_mutex);
    m_records.clear();
}

}  // namespace tevra
