#pragma once

#include <string>

#include "foundation/NoDestructor.h"

namespace VornPlatform {

// The consent SDK's consent mediation: forwards the user's consents to other SDKs of the app. It
// takes the template id of the marketing data-processing service as its Firebase template id.
class UsercentricsMediation {
  public:
    static UsercentricsMediation& shared();

    void setFirebaseTemplateId(const std::string& templateId);
    std::string firebaseTemplateId() const;

  private:
    friend class NoDestructor<UsercentricsMediation>;  // shared() holds the one instance
    UsercentricsMediation() = default;
};

}  // namespace VornPlatform
