#pragma once

#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace VornDemo {

// The SDK's log, written to a file. The file is appended to, each run under a header line of its
// own, and every line is flushed as it comes, so that a run that is killed leaves what it logged
// for the next one (which picks up what the killed run stored). The lines that report a failure
// are kept, to be shown when uploads stall or a module did not answer.
class SdkLog {
  public:
    // Takes over the SDK's log sink until destroyed. `header` goes on the run's first line.
    SdkLog(const std::string& path, const std::string& header);
    ~SdkLog();
    SdkLog(const SdkLog&) = delete;
    SdkLog& operator=(const SdkLog&) = delete;

    // The last failure line; "" when none was logged.
    std::string lastFailure() const;
    // The last failure line that contains `word`; "" when none was logged.
    std::string lastFailureAbout(std::string_view word) const;

  private:
    void take(std::string_view line);

    mutable std::mutex mutex_;
    std::ofstream file_;
    std::vector<std::string> failures_;
};

}  // namespace VornDemo
