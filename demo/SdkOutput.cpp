/*
 * Puts a pipe in place of standard output, with a thread that reads it and writes labelled lines
 * to a copy of the real one. Undoing the swap ends the pipe and joins the thread, so the relayed
 * lines come before what is written to report() afterwards.
 */
#include "SdkOutput.h"

#include <unistd.h>

#include <iostream>

namespace VornDemo {

SdkOutput::SdkOutput(std::string label) : label_(std::move(label)) {
    // Text buffered earlier goes out first; otherwise it would pass through the pipe and get the
    // label.
    std::cout.flush();
    std::fflush(stdout);
    int fds[2];
    if (::pipe(fds) != 0) return;
    savedStdout_ = ::dup(STDOUT_FILENO);
    if (savedStdout_ < 0 || ::dup2(fds[1], STDOUT_FILENO) < 0) {
        if (savedStdout_ >= 0) ::close(savedStdout_);
        // -1 means nothing is redirected, so finish() returns at once.
        savedStdout_ = -1;
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    ::close(fds[1]);
    // The report gets its own descriptor, since finish() closes savedStdout_ while report() is
    // still to be used.
    const int reportFd = ::dup(savedStdout_);
    report_ = reportFd >= 0 ? ::fdopen(reportFd, "w") : nullptr;
    relay_ = std::thread([this, from = fds[0]] { relay(from); });
}

SdkOutput::~SdkOutput() {
    finish();
    if (report_) std::fclose(report_);
}

void SdkOutput::finish() {
    if (savedStdout_ < 0) return;
    std::cout.flush();
    // Flushed while standard output is still the pipe, so that buffered SDK text reaches the
    // relay.
    std::fflush(stdout);
    // The pipe's last write end closes here, so the relay sees its end.
    ::dup2(savedStdout_, STDOUT_FILENO);
    ::close(savedStdout_);
    savedStdout_ = -1;
    if (relay_.joinable()) relay_.join();
}

void SdkOutput::relay(int from) {
    std::FILE* in = ::fdopen(from, "r");
    if (!in) {
        ::close(from);
        return;
    }
    std::string line;
    const auto emit = [&] {
        std::fprintf(report(), "%s%s\n", label_.c_str(), line.c_str());
        std::fflush(report());
        line.clear();
    };
    for (int ch; (ch = std::fgetc(in)) != EOF;) {
        if (ch == '\n') {
            emit();
        } else {
            line.push_back(static_cast<char>(ch));
        }
    }
    if (!line.empty()) emit();
    std::fclose(in);
}

}  // namespace VornDemo
