#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dispatch/ReplyChannel.h"
#include "facebook/GraphRequest.h"
#include "facebook/LoginManager.h"
#include "foundation/NoDestructor.h"

namespace VornPlatform {

// What the Facebook stand-in answers to a login dialog.
struct FacebookLoginAnswer {
    enum class Kind {
        Grant,    // the user signs in: a new current token, the result with the granted permissions
        Cancel,   // a result whose isCancelled is true
        Error,    // an error, no result
        Nothing,  // neither a result nor an error
    };
    Kind kind = Kind::Grant;
    // The permissions granted; absent: exactly those requested.
    std::optional<std::set<std::string>> granted;
    std::string userId = "10203040506070";
    int64_t tokenLifetimeMs = 60LL * 60 * 1000;

    static FacebookLoginAnswer of(Kind kind) {
        FacebookLoginAnswer a;
        a.kind = kind;
        return a;
    }
};

// What the Facebook stand-in answers to a Graph request.
struct GraphAnswer {
    enum class Kind {
        Result,  // `result` (an object for a profile, or any other value)
        Error,   // an error, with `result` as the body
    };
    Kind kind = Kind::Result;
    nlohmann::json result = {{"id", "10203040506070"},
                             {"name", "Ada Lovelace"},
                             {"email", "ada@example.com"},
                             {"gender", "female"},
                             {"token_for_business", "tfb-0001"}};

    static GraphAnswer error() {
        GraphAnswer a;
        a.kind = Kind::Error;
        a.result = nlohmann::json::object();
        return a;
    }
};

// The Facebook SDK's side, with the controls tests need. Every login manager made, every dialog,
// logout and Graph request is recorded; the dialog and the Graph request answer as the reply mode
// says (at once inside the call, later on the worker thread "FacebookSDK", or never).
class FacebookStandIn {
  public:
    struct LogIn {
        std::vector<std::string> permissions;
        std::shared_ptr<ViewController> from;
        std::string threadName;
    };
    struct Graph {
        std::string graphPath;
        nlohmann::json parameters;
        std::string httpMethod;
        bool tokenValid = false;  // a current, unexpired token existed when it started
        std::string threadName;
    };

    static FacebookStandIn& shared();

    // Test controls.
    void setLoginAnswer(FacebookLoginAnswer answer);
    void setGraphAnswer(GraphAnswer answer);
    // When true, logOut leaves the current token in place (a logout that did not take).
    void setLogoutKeepsToken(bool keeps);
    ReplyChannel& replies() { return replies_; }
    // A current token for `userId` with `permissions`, valid for an hour of the platform clock.
    void signIn(std::set<std::string> permissions, std::string userId = "10203040506070");
    // Waits for the worker, forgets every record and the current token, default answers, AtOnce.
    void reset();

    // Records.
    int loginManagersMade() const;
    std::vector<LogIn> logIns() const;
    int logOuts() const;
    std::vector<Graph> graphRequests() const;

    // Called by the SDK classes.
    void recordLoginManager();
    void logIn(const std::vector<std::string>& permissions, const std::shared_ptr<ViewController>& from,
               LoginManager::LoginHandler handler);
    void logOut();
    void start(const GraphRequest& request, GraphRequest::Completion completion);

  private:
    friend class NoDestructor<FacebookStandIn>;  // shared() holds the one instance
    FacebookStandIn() = default;

    mutable std::mutex mutex_;
    FacebookLoginAnswer loginAnswer_;  // guarded by mutex_
    GraphAnswer graphAnswer_;          // guarded by mutex_
    bool logoutKeepsToken_ = false;    // guarded by mutex_
    int loginManagers_ = 0;            // guarded by mutex_
    std::vector<LogIn> logIns_;        // guarded by mutex_
    int logOuts_ = 0;                  // guarded by mutex_
    std::vector<Graph> graphs_;        // guarded by mutex_
    ReplyChannel replies_{"FacebookSDK"};
};

}  // namespace VornPlatform
