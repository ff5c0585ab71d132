#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/user/auth/AuthProviderFactory.h"

namespace BridgeTest {

// What the sign-in facade asked of the providers, one text per call, e.g.
// "login(Facebook, {"p":"email"})", "isLoggedIn(Apple)". Thread-safe.
class CoreCalls {
  public:
    void add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(calls_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// A provider that records every call under its kind's name; isLoggedIn answers `loggedIn`.
class RecordingAuthProvider : public VornCore::AuthProvider {
  public:
    RecordingAuthProvider(std::string kind, bool loggedIn, std::shared_ptr<CoreCalls> calls)
        : kind_(std::move(kind)), loggedIn_(loggedIn), calls_(std::move(calls)) {}

    void getRefreshToken() override { calls_->add("getRefreshToken(" + kind_ + ")"); }
    void handleFirebaseValidation(const VornCore::DataMap& firebaseResult) override {
        calls_->add("handleFirebaseValidation(" + kind_ + ", " + firebaseResult.dump() + ")");
    }
    bool isLoggedIn() override {
        calls_->add("isLoggedIn(" + kind_ + ")");
        return loggedIn_;
    }
    void login(const std::optional<VornCore::DataMap>& loginInfo) override {
        calls_->add("login(" + kind_ + ", " + (loginInfo ? loginInfo->dump() : "none") + ")");
    }
    void logout() override { calls_->add("logout(" + kind_ + ")"); }

  private:
    const std::string kind_;
    const bool loggedIn_;
    const std::shared_ptr<CoreCalls> calls_;
};

// The seam of the sign-in router: a provider factory whose providers record what the facade
// forwards (the Apple one answers isLoggedIn true, the Facebook one false), and a maker of it that
// counts how often the router built its facade. `makerDelay` widens the window of a race.
struct RecordingAuthSeam {
    struct Factory : VornCore::AuthProviderFactory {
        explicit Factory(RecordingAuthSeam& seam) : seam_(seam) {}
        std::shared_ptr<VornCore::AuthProvider> create(
            VornCore::AuthType loginType, const std::optional<VornCore::AuthCallbacks>& callback) override {
            {
                std::lock_guard lock(seam_.mutex);
                seam_.created.push_back({loginType, callback});
            }
            return std::make_shared<RecordingAuthProvider>(
                loginType.name(), loginType == VornCore::AuthType::Apple, seam_.calls);
        }
        RecordingAuthSeam& seam_;
    };
    struct Created {
        VornCore::AuthType type;
        std::optional<VornCore::AuthCallbacks> callback;
    };

    // For AuthRouter's constructor.
    auto maker() {
        return [this]() -> std::shared_ptr<VornCore::AuthProviderFactory> {
            ++facadesMade;
            if (makerDelay.count() > 0) std::this_thread::sleep_for(makerDelay);
            return std::make_shared<Factory>(*this);
        };
    }
    std::vector<Created> createdProviders() {
        std::lock_guard lock(mutex);
        return created;
    }

    std::shared_ptr<CoreCalls> calls = std::make_shared<CoreCalls>();
    std::atomic<int> facadesMade{0};
    std::chrono::milliseconds makerDelay{0};
    std::mutex mutex;
    std::vector<Created> created;
};

}  // namespace BridgeTest
