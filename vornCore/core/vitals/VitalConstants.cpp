/*
 * Holds three replaceable endpoint texts, each in its own function-local static with its own
 * mutex. A getter returns the written text if there is one, and otherwise builds the address from
 * the settings on that call, so a changed base shows up until a writer has run.
 */
#include "core/vitals/VitalConstants.h"

#include <mutex>
#include <optional>

#include "core/configProvider/VornSettings.h"
#include "core/utils/ThreadAnnotations.h"

namespace VornCore {
namespace {

// One endpoint: the text its writer stored, or, until then, the settings' base and `path`.
class Endpoint {
  public:
    explicit Endpoint(const char* path) : path_(path) {}

    std::string get() const {
        {
            MutexLock lock(mutex_);
            // An empty text that was written still counts as written, because the optional is
            // tested and not the string.
            if (written_) return *written_;
        }
        std::string base = VornSettings::trackingServerBase();
        // Each path starts with a slash, so one trailing slash is dropped: base "x/" and
        // "/tracking/rest" give "x/tracking/rest", not "x//tracking/rest".
        if (!base.empty() && base.back() == '/') base.pop_back();
        return base + path_;
    }

    void set(const std::string& url) {
        MutexLock lock(mutex_);
        written_ = url;
    }

  private:
    const char* path_;
    mutable Mutex mutex_;
    std::optional<std::string> written_ VORN_GUARDED_BY(mutex_);
};

Endpoint& trackingServer() {
    static Endpoint e(VitalConstants::TRACKING_PATH);
    return e;
}
Endpoint& pipeline() {
    static Endpoint e(VitalConstants::PIPELINE_PATH);
    return e;
}
Endpoint& neglected() {
    static Endpoint e(VitalConstants::NEGLECTED_TRACKING_PATH);
    return e;
}

}  // namespace

std::string VitalConstants::TRACKING_SERVER() {
    return trackingServer().get();
}
void VitalConstants::setTRACKING_SERVER(const std::string& url) {
    trackingServer().set(url);
}
std::string VitalConstants::TRACK_SERVER_PIPELINE() {
    return pipeline().get();
}
void VitalConstants::setTRACK_SERVER_PIPELINE(const std::string& url) {
    pipeline().set(url);
}
std::string VitalConstants::TR_FILTER_REJECTED_TRACKING() {
    return neglected().get();
}
void VitalConstants::setTR_FILTER_REJECTED_TRACKING(const std::string& url) {
    neglected().set(url);
}

}  // namespace VornCore
