#pragma once

#include "VornExport.h"
#include "client/VornNativeResponse.h"

namespace VornCore {

// The host's sink for the consent module's results, called on the thread on which the consent
// platform delivered them. The core never calls onConsentsReceivedCallback; the slot is the
// host's. An implementation must return normally.
class VORN_CORE_API ComplianceCMPCallbacks {
  public:
    ComplianceCMPCallbacks() = default;
    virtual ~ComplianceCMPCallbacks() = default;

    virtual void onCMPInitialisedCallback(const VornNativeResponse& r) = 0;
    virtual void onCMPResponseCallback(const VornNativeResponse& r) = 0;
    virtual void onConsentsReceivedCallback(const VornNativeResponse& r) = 0;
    virtual void onTCStringResponseCallback(const VornNativeResponse& r) = 0;
};

}  // namespace VornCore
