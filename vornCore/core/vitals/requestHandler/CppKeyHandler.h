#pragma once

#include "core/vitals/requestHandler/KeyTableHandler.h"

namespace VornCore {

// The key table in use: engine "4", the "4" table of the key-table file (see KeyTableHandler).
class CppKeyHandler : public KeyTableHandler {
  public:
    static constexpr const char* ENGINE = "4";
    CppKeyHandler();
};

}  // namespace VornCore
