/*
 * Plays the Facebook SDK with scripted answers: tests set what login and Graph calls should
 * return, and the calls record their arguments and reply through one ReplyChannel. Each such call
 * records itself and copies its scripted answer under mutex_, then replies with the mutex
 * released, so a callback may call back in here. The current token lives in AccessToken, outside
 * this mutex; a granted login, signIn, logOut and reset change it.
 */
#include "facebook/FacebookStandIn.h"

#include "clock/Clock.h"
#include "facebook/AccessToken.h"
#include "foundation/NoDestructor.h"

namespace VornPlatform {

FacebookStandIn& FacebookStandIn::shared() {
    static NoDestructor<FacebookStandIn> standIn;  // lives for the process, like its worker
    return *standIn;
}

void FacebookStandIn::setLoginAnswer(FacebookLoginAnswer answer) {
    std::lock_guard lock(mutex_);
    loginAnswer_ = std::move(answer);
}

void FacebookStandIn::setGraphAnswer(GraphAnswer answer) {
    std::lock_guard lock(mutex_);
    graphAnswer_ = std::move(answer);
}

void FacebookStandIn::setLogoutKeepsToken(bool keeps) {
    std::lock_guard lock(mutex_);
    logoutKeepsToken_ = keeps;
}

void FacebookStandIn::signIn(std::set<std::string> permissions, std::string userId) {
    // The token text is a finished temporary before make_shared moves userId into the new object,
    // so user 42 gets token-42 whatever the order of the arguments.
    AccessToken::setCurrent(std::make_shared<AccessToken>(
        "token-" + userId, std::move(userId), std::move(permissions), Clock::nowMs() + 3600 * 1000));
}

void FacebookStandIn::reset() {
    // Comes first and without mutex_: a queued login reply may still set the current token or call
    // back in here, and the next line then clears what it left.
    replies_.reset();
    AccessToken::setCurrent(nullptr);
    std::lock_guard lock(mutex_);
    loginAnswer_ = FacebookLoginAnswer();
    graphAnswer_ = GraphAnswer();
    logoutKeepsToken_ = false;
    loginManagers_ = 0;
    logIns_.clear();
    logOuts_ = 0;
    graphs_.clear();
}

int FacebookStandIn::loginManagersMade() const {
    std::lock_guard lock(mutex_);
    return loginManagers_;
}

std::vector<FacebookStandIn::LogIn> FacebookStandIn::logIns() const {
    std::lock_guard lock(mutex_);
    return logIns_;
}

int FacebookStandIn::logOuts() const {
    std::lock_guard lock(mutex_);
    return logOuts_;
}

std::vector<FacebookStandIn::Graph> FacebookStandIn::graphRequests() const {
    std::lock_guard lock(mutex_);
    return graphs_;
}

void FacebookStandIn::recordLoginManager() {
    std::lock_guard lock(mutex_);
    ++loginManagers_;
}

void FacebookStandIn::logIn(const std::vector<std::string>& permissions,
                            const std::shared_ptr<ViewController>& from, LoginManager::LoginHandler handler) {
    FacebookLoginAnswer answer;
    {
        std::lock_guard lock(mutex_);
        logIns_.push_back({permissions, from, currentThreadName()});
        // The reply works on this copy, so changing the answer later affects only later logins,
        // even when this reply is still queued.
        answer = loginAnswer_;
    }
    replies_.send([answer, permissions, handler = std::move(handler)] {
        switch (answer.kind) {
            case FacebookLoginAnswer::Kind::Grant: {
                auto result = std::make_shared<LoginManagerLoginResult>();
                // An empty set that is present means nothing was granted; only an absent one falls
                // back to the request, where duplicates collapse.
                result->grantedPermissions =
                    answer.granted ? *answer.granted
                                   : std::set<std::string>(permissions.begin(), permissions.end());
                result->token = std::make_shared<AccessToken>("token-" + answer.userId, answer.userId,
                                                              result->grantedPermissions,
                                                              Clock::nowMs() + answer.tokenLifetimeMs);
                // Set before the handler runs, so the handler already finds the new token as the
                // current one.
                AccessToken::setCurrent(result->token);
                handler(result, std::nullopt);
                return;
            }
            case FacebookLoginAnswer::Kind::Cancel: {
                auto result = std::make_shared<LoginManagerLoginResult>();
                result->isCancelled = true;
                handler(result, std::nullopt);
                return;
            }
            case FacebookLoginAnswer::Kind::Error:
                handler(nullptr, SdkError{308, "login failed"});
                return;
            case FacebookLoginAnswer::Kind::Nothing:
                handler(nullptr, std::nullopt);
                return;
        }
    });
}

void FacebookStandIn::logOut() {
    bool keep = false;
    {
        std::lock_guard lock(mutex_);
        ++logOuts_;
        keep = logoutKeepsToken_;
    }
    if (!keep) AccessToken::setCurrent(nullptr);
}

void FacebookStandIn::start(const GraphRequest& request, GraphRequest::Completion completion) {
    const auto token = AccessToken::current();
    GraphAnswer answer;
    {
        std::lock_guard lock(mutex_);
        // Validity is only recorded; the scripted answer goes out the same with an expired token
        // or none.
        graphs_.push_back({request.graphPath(), request.parameters(), request.httpMethod(),
                           token && !token->isExpired(), currentThreadName()});
        answer = graphAnswer_;
    }
    replies_.send([answer, completion = std::move(completion)] {
        // One object serves every request and lives for the process, so a completion may keep the
        // pointer.
        static NoDestructor<const GraphRequestConnection> connection;
        if (answer.kind == GraphAnswer::Kind::Error) {
            completion(connection.get(), answer.result, SdkError{190, "graph request failed"});
        } else {
            completion(connection.get(), answer.result, std::nullopt);
        }
    });
}

}  // namespace VornPlatform
