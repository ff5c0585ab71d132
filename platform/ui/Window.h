#pragma once

#include <memory>
#include <utility>

#include "ui/ViewController.h"

namespace VornPlatform {

// One of a window scene's windows, with its root view controller (none by default).
class Window {
  public:
    explicit Window(std::shared_ptr<ViewController> rootViewController = nullptr)
        : rootViewController_(std::move(rootViewController)) {}

    const std::shared_ptr<ViewController>& rootViewController() const { return rootViewController_; }

  private:
    std::shared_ptr<ViewController> rootViewController_;
};

}  // namespace VornPlatform
