#pragma once

#include "core/providers/ConsentResponseData.h"

namespace PlovaCode {

// A fabricated consent answer for tests and tools: one consent of "sample_processor" (template
// "sample_template", version "1.0", not essential) with status `granted`, controller
// "sample_controller" and "ACCEPT_ALL" when granted, else "DENY_ALL". Not exported from the
// shipped library: no consent the app reports may come from here.
class ConsentSampleResponse {
  public:
    ConsentSampleResponse() = delete;

    static VornCore::ConsentResponseData createSampleResponse(bool granted);
};

}  // namespace PlovaCode
