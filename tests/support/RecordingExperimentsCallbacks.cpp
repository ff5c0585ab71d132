/*
 * Appends each experiments delivery to one list under a mutex and hands out copies, so a test can
 * read while others still arrive.
 */
#include "RecordingExperimentsCallbacks.h"

namespace VornTest {

void RecordingExperimentsCallbacks::record(const std::string& operation,
                                           const VornCore::VornNativeResponse& r) {
    std::lock_guard lock(mutex_);
    deliveries_.push_back({operation, r.s(), r.d()});
}

std::vector<RecordingExperimentsCallbacks::Delivery> RecordingExperimentsCallbacks::deliveries() const {
    std::lock_guard lock(mutex_);
    return deliveries_;
}

// Repeats stay in: a fetch and two loads give "fetch", "load", "load".
std::vector<std::string> RecordingExperimentsCallbacks::operations() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& d : deliveries_) names.push_back(d.operation);
    return names;
}

void RecordingExperimentsCallbacks::clear() {
    std::lock_guard lock(mutex_);
    deliveries_.clear();
}

}  // namespace VornTest
