#pragma once

#include <memory>
#include <vector>

#include "foundation/NoDestructor.h"
#include "ui/Scene.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace VornPlatform {

// The running application as the SDK sees it: its connected scenes, in the order the platform
// yields them (the first is the one a sign-in presents on). None until the host or a test
// connects some. Any thread.
class Application {
  public:
    static Application& shared();

    std::vector<std::shared_ptr<Scene>> connectedScenes() const;

    // Test control: the scenes the application has from now on.
    void setConnectedScenes(std::vector<std::shared_ptr<Scene>> scenes);
    // Test control: one window scene with one window whose root view controller is `root` (a
    // new view controller when null); returns that window.
    std::shared_ptr<Window> connectSingleWindow(std::shared_ptr<ViewController> root = nullptr);

  private:
    friend class NoDestructor<Application>;  // shared() holds the one instance
    Application() = default;
};

}  // namespace VornPlatform
