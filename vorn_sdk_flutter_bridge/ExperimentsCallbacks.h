#pragma once

#include "client/IExperimentsCallbacks.h"

namespace VornFlutterBridge {

// Forwards every experiments result to Dart as a native-to-Dart call whose argument is the
// response's compact JSON, on the thread the core calls it.
class ExperimentsCallbacks : public VornCore::IExperimentsCallbacks {
  public:
    void postExperimentsFetch(const VornCore::VornNativeResponse& vornNativeResponse) override;
    void postExperimentsLoad(const VornCore::VornNativeResponse& vornNativeResponse) override;
    void updateExperimentsParams(const VornCore::VornNativeResponse& vornNativeResponse) override;
    void updateUserExperimentsMap(const VornCore::VornNativeResponse& vornNativeResponse) override;
};

}  // namespace VornFlutterBridge
