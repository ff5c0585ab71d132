/*
 * Keeps the process-wide list of connected scenes behind one mutex, handing out copies and
 * replacing the list as a whole.
 */
#include "ui/Application.h"

#include <mutex>

#include "foundation/NoDestructor.h"
#include "ui/WindowScene.h"

namespace VornPlatform {
namespace {
std::mutex gMutex;
NoDestructor<std::vector<std::shared_ptr<Scene>>> gScenes;  // guarded by gMutex
}  // namespace

Application& Application::shared() {
    static NoDestructor<Application> application;
    return *application;
}

std::vector<std::shared_ptr<Scene>> Application::connectedScenes() const {
    std::lock_guard lock(gMutex);
    return *gScenes;
}

void Application::setConnectedScenes(std::vector<std::shared_ptr<Scene>> scenes) {
    std::lock_guard lock(gMutex);
    // The old list moves into the parameter, which outlives the lock, so replaced scenes are
    // released after the mutex is free and their destructors may call back in here.
    gScenes->swap(scenes);
}

std::shared_ptr<Window> Application::connectSingleWindow(std::shared_ptr<ViewController> root) {
    if (!root) root = std::make_shared<ViewController>("root");
    auto window = std::make_shared<Window>(std::move(root));
    setConnectedScenes({std::make_shared<WindowScene>(std::vector<std::shared_ptr<Window>>{window})});
    return window;
}

}  // namespace VornPlatform
