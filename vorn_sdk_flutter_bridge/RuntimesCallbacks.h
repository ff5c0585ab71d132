#pragma once

#include "client/IRuntimeCallbacks.h"

namespace VornFlutterBridge {

// Forwards every runtime result to Dart as a native-to-Dart call whose argument is the
// response's compact JSON, on the thread the core calls it.
class RuntimesCallbacks : public VornCore::IRuntimeCallbacks {
  public:
    void postRuntimeLoad(const VornCore::VornNativeResponse& vornNativeResponse) override;
    void postRuntimeSave(const VornCore::VornNativeResponse& vornNativeResponse) override;
    void updateRuntimeMap(const VornCore::VornNativeResponse& vornNativeResponse) override;
};

}  // namespace VornFlutterBridge
