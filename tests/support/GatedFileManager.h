#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "core/vitals/fileManager/FileManager.h"

namespace VornTest {

// The SDK's file store whose writes can be held at a gate, to keep a state-file write running.
// While the gate is closed every write waits before it touches the file; opening it lets them
// all through.
class GatedFileManager : public VornCore::FileManager {
  public:
    std::exception_ptr writeFileAsString(const std::string& fileName,
                                         const std::string& data) noexcept override;
    void closeGate();
    void openGate();
    // Writes begun so far, held at the gate or not.
    int writesStarted() const;
    // Writes held at the gate now.
    int writesWaiting() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool closed_ = false;
    int started_ = 0;
    int waiting_ = 0;
};

}  // namespace VornTest
