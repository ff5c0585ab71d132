#pragma once

#include <optional>

#include "VornExport.h"
#include "core/providers/IAuthProviderInstance.h"
#include "core/vitals/requestHandler/DataMap.h"

namespace VornCore {

// One sign-in kind's provider, as the sign-in manager drives it. Maps from the host (`loginInfo`,
// `firebaseResult`) are JSON objects; a value of another kind where a text is expected counts as
// absent. Operations may fail by throwing: the manager catches, logs and reports. Results reach
// the game through the kind's sink, never through these return values.
class VORN_CORE_API AuthProvider : public IAuthProviderInstance {
  public:
    virtual void getRefreshToken() = 0;
    // The embedding app's outcome of a hand-off; does nothing unless the kind has one.
    virtual void handleFirebaseValidation(const DataMap& firebaseResult) { (void)firebaseResult; }
    virtual bool isLoggedIn() = 0;
    virtual void login(const std::optional<DataMap>& loginInfo) = 0;
    virtual void logout() = 0;
};

}  // namespace VornCore
