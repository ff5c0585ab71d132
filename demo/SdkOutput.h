#pragma once

#include <cstdio>
#include <string>
#include <thread>

namespace VornDemo {

// Keeps the SDK's own standard-output lines apart from the demo's report: while it lives, whatever
// the process writes to standard output goes through a pipe and comes out on the real standard
// output one line at a time, each line behind `label`. The report is written to report() (the real
// standard output), after finish(). When the pipe cannot be made, nothing is redirected and
// report() is stdout.
class SdkOutput {
  public:
    explicit SdkOutput(std::string label);
    ~SdkOutput();
    SdkOutput(const SdkOutput&) = delete;
    SdkOutput& operator=(const SdkOutput&) = delete;

    // Puts standard output back and writes out what the SDK printed so far (an unfinished last
    // line included). Idempotent.
    void finish();
    // Where the demo's own lines go.
    std::FILE* report() const { return report_ ? report_ : stdout; }

  private:
    void relay(int from);

    std::string label_;
    int savedStdout_ = -1;
    std::FILE* report_ = nullptr;
    std::thread relay_;
};

}  // namespace VornDemo
