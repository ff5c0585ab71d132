#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "facebook/GraphRequestConnection.h"
#include "facebook/SdkError.h"

namespace VornPlatform {

// One Graph API request of the Facebook SDK for the current access token. start() sends it and
// answers the completion later with the result (an object for a profile) or an error.
class GraphRequest {
  public:
    using Completion =
        std::function<void(const GraphRequestConnection* connection, const nlohmann::json& result,
                           const std::optional<SdkError>& error)>;

    GraphRequest(std::string graphPath, nlohmann::json parameters, std::string httpMethod);

    const std::string& graphPath() const { return graphPath_; }
    const nlohmann::json& parameters() const { return parameters_; }
    const std::string& httpMethod() const { return httpMethod_; }

    void start(Completion completion);

  private:
    std::string graphPath_;
    nlohmann::json parameters_;
    std::string httpMethod_;
};

}  // namespace VornPlatform
