/*
 * Keeps the refresh age in a process-wide atomic, so it can be lowered on one thread while another
 * reads it.
 */
#include "core/vitals/runtimeHandler/RuntimeConstants.h"

#include <atomic>

#include "client/VornConstants.h"

namespace VornCore {
namespace {

std::atomic<int32_t> fetchInterval{600};

}  // namespace

int32_t RuntimeConstants::RUNTIME_FETCH_INTERVAL() noexcept {
    return fetchInterval.load();
}

void RuntimeConstants::load(const std::string& env) noexcept {
    if (env == VornConstants::STAGING_ENV) fetchInterval.store(60);
}

}  // namespace VornCore
