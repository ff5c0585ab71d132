#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace VornTest {

// Captures every system-log entry written while it lives (the exact lines, in order).
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(const std::string& line) const;
    // Lines that contain `fragment` anywhere.
    std::vector<std::string> matching(const std::string& fragment) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace VornTest
