#pragma once

#include <string>

namespace VornCore {

// The three endpoints of the tracking server. Each starts as the tracking server's base
// (VornSettings::trackingServerBase(), a deployment setting) followed by its path, and can be
// replaced whole by its writer, which stores the text unchecked. Tracking requests read the
// endpoint when they are built, so a change applies to requests built afterwards.
class VitalConstants {
  public:
    static constexpr const char* TRACKING_PATH = "/tracking/rest";
    static constexpr const char* PIPELINE_PATH = "/tracking/pipeline";
    static constexpr const char* NEGLECTED_TRACKING_PATH = "/tracking/neglected_tracking";

    // Batch upload and immediate sends of normal events.
    static std::string TRACKING_SERVER();
    static void setTRACKING_SERVER(const std::string& url);
    // Identity (DAU) mapping.
    static std::string TRACK_SERVER_PIPELINE();
    static void setTRACK_SERVER_PIPELINE(const std::string& url);
    // Batch upload and immediate sends of reported sampled-out events.
    static std::string TR_FILTER_REJECTED_TRACKING();
    static void setTR_FILTER_REJECTED_TRACKING(const std::string& url);
};

}  // namespace VornCore
