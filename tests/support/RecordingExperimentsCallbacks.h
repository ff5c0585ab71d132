#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/IExperimentsCallbacks.h"

namespace VornTest {

// The game's experiments sink: every delivery recorded (thread-safe) with its operation's short
// name ("fetch", "load", "params", "map"), in order of arrival.
class RecordingExperimentsCallbacks : public VornCore::IExperimentsCallbacks {
  public:
    struct Delivery {
        std::string operation;
        bool s = true;
        nlohmann::ordered_json d;
    };

    void postExperimentsFetch(const VornCore::VornNativeResponse& r) override { record("fetch", r); }
    void postExperimentsLoad(const VornCore::VornNativeResponse& r) override { record("load", r); }
    void updateExperimentsParams(const VornCore::VornNativeResponse& r) override { record("params", r); }
    void updateUserExperimentsMap(const VornCore::VornNativeResponse& r) override { record("map", r); }

    std::vector<Delivery> deliveries() const;
    std::vector<std::string> operations() const;
    void clear();

  private:
    void record(const std::string& operation, const VornCore::VornNativeResponse& r);

    mutable std::mutex mutex_;
    std::vector<Delivery> deliveries_;
};

}  // namespace VornTest
