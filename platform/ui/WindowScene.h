#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "ui/Scene.h"
#include "ui/Window.h"

namespace VornPlatform {

// A scene that shows windows, first window first.
class WindowScene : public Scene {
  public:
    explicit WindowScene(std::vector<std::shared_ptr<Window>> windows = {}) : windows_(std::move(windows)) {}

    const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }

  private:
    std::vector<std::shared_ptr<Window>> windows_;
};

}  // namespace VornPlatform
