#pragma once

#include <exception>
#include <map>
#include <optional>
#include <string>

#include "VornExport.h"

namespace VornCore {

// The game-specific operations that the host (the Flutter plug-in) supplies to the core. The
// core calls them synchronously on whatever thread the calling module runs, so an implementation
// must accept calls from any thread and must return normally.
class VORN_CORE_API IVornBridgeSpecific {
  public:
    virtual ~IVornBridgeSpecific() = default;

    virtual void analyticsLogEvent(const std::string& name,
                                   const std::optional<std::map<std::string, std::string>>& params) = 0;
    // `e` is the caught failure, or null for an absent value.
    virtual void analyticsLogException(std::exception_ptr e) = 0;
    virtual void appleFirebaseAuthentication(const std::string& idToken, const std::string& rawNonce) = 0;
    virtual std::string getBuildNumber() = 0;
    virtual std::string getFlutterDocumentDirPath() = 0;
    virtual std::string getFlutterGameShortName() = 0;
    virtual std::string loadFromLocalStorage(const std::string& key) = 0;
    virtual void setToLocalStorage(const std::string& key, const std::string& data) = 0;
    virtual void trackCounter(const std::string& k, const std::string& p, const std::string& c,
                              const std::string& o, const std::string& f, const std::string& g,
                              const std::string& s, const std::string& co, const std::string& oppId) = 0;
};

}  // namespace VornCore
