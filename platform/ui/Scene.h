#pragma once

namespace VornPlatform {

// One of the application's connected scenes. Only a WindowScene has windows; any other scene
// (an external display, say) has none.
class Scene {
  public:
    virtual ~Scene() = default;
};

}  // namespace VornPlatform
