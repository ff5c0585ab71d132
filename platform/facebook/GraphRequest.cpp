#include "facebook/GraphRequest.h"

#include "facebook/FacebookStandIn.h"

namespace VornPlatform {

GraphRequest::GraphRequest(std::string graphPath, nlohmann::json parameters, std::string httpMethod)
    : graphPath_(std::move(graphPath)),
      parameters_(std::move(parameters)),
      httpMethod_(std::move(httpMethod)) {}

void GraphRequest::start(Completion completion) {
    FacebookStandIn::shared().start(*this, std::move(completion));
}

}  // namespace VornPlatform
