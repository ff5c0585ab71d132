#pragma once

#include "core/vitals/requestHandler/KeyTableHandler.h"

namespace VornCore {

// The older key table: engine "3", the "3" table of the key-table file (see KeyTableHandler).
// Kept for the host; nothing in the SDK selects it.
class OldCppKeyHandler : public KeyTableHandler {
  public:
    static constexpr const char* ENGINE = "3";
    OldCppKeyHandler();
};

}  // namespace VornCore
