#pragma once

#include "VornExport.h"
#include "client/VornNativeResponse.h"

namespace VornCore {

// The host's sink of consent results, called on the thread the consent platform or its display
// answered on. onConsentsReceivedCallback exists for the host; the core never calls it.
class VORN_CORE_API ComplianceCMPCallbacks {
  public:
    virtual ~ComplianceCMPCallbacks() = default;

    virtual void onCMPInitialisedCallback(const VornNativeResponse& r) = 0;
    virtual void onCMPResponseCallback(const VornNativeResponse& r) = 0;
    virtual void onConsentsReceivedCallback(const VornNativeResponse& r) = 0;
    virtual void onTCStringResponseCallback(const VornNativeResponse& r) = 0;
};

}  // namespace VornCore
