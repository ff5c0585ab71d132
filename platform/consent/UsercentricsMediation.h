#pragma once

#include <string>

namespace VornPlatform {

// The consent SDK's consent mediation: forwards the user's consents to other SDKs of the app. It
// takes the template id of the marketing data-processing service as its Firebase template id.
class UsercentricsMediation {
  public:
    static UsercentricsMediation& shared();

    void setFirebaseTemplateId(const std::string& templateId);
    std::string firebaseTemplateId() const;

  private:
    UsercentricsMediation() = default;
};

}  // namespace VornPlatform
