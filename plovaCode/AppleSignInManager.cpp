/*
 * Drives an Apple sign-in from the request to the core's provider. Starting a flow draws a nonce,
 * records the flow and performs the request; the platform answers through one of the two
 * completion methods, which first take the flow's nonce and so close it. Outcomes go through
 * sendAppleSignInCallback(), which builds the core's record. The mutex covers only the nonce and
 * flow bookkeeping and is not held while the request is performed or the core is called.
 */
#include "AppleSignInManager.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "AuthConstants.h"
#include "CryptoPrimitives.h"
#include "applesignin/AuthorizationAppleIdCredential.h"
#include "applesignin/AuthorizationAppleIdProvider.h"
#include "core/providers/ProviderRegistry.h"
#include "core/user/auth/AppleAuthProvider.h"
#include "core/user/auth/AppleUserData.h"
#include "core/utils/Utf8.h"
#include "foundation/NoDestructor.h"
#include "security/SecureRandom.h"
#include "ui/Application.h"
#include "ui/WindowScene.h"

namespace PlovaCode {
namespace {

using namespace VornPlatform;

// 64 characters: the digits, the capital letters without W, the small letters, "-", "." and "_".
constexpr std::string_view kNonceAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
// randomNonce() indexes the alphabet with byte values below its size, so 64 of the 256 possible
// values are usable.
static_assert(kNonceAlphabet.size() == 64);

constexpr int kCodeSuccess = 0;
constexpr int kCodeCancelled = 1;
constexpr int kCodeFailed = 2;

std::optional<std::string> textAt(const std::map<std::string, std::string>& map, const char* key) {
    const auto it = map.find(key);
    // A missing key gives nullopt, which keeps it distinct from an entry holding empty text.
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// Given name, then " " + middle name and " " + family name for each present and not empty.
std::string composedName(const std::optional<PersonNameComponents>& parts) {
    if (!parts) return "";
    // "Ann", an empty middle name and "Berg" give "Ann Berg", without a doubled space.
    std::string name = parts->givenName.value_or("");
    for (const auto& part : {parts->middleName, parts->familyName})
        if (part && !part->empty()) name += " " + *part;
    return name;
}

}  // namespace

std::shared_ptr<AppleSignInManager> AppleSignInManager::getInstance() noexcept {
    // Holding the manager in a shared_ptr is what makes weak_from_this() usable when a flow
    // starts; the private constructor rules out make_shared.
    static VornPlatform::NoDestructor<const std::shared_ptr<AppleSignInManager>> shared(
        new AppleSignInManager());
    return *shared;
}

void AppleSignInManager::signInWithApple() noexcept {
    try {
        getInstance()->startAppleSignInFlow();
    } catch (...) {
        sendAppleSignInCallback(std::nullopt, kCodeFailed);
    }
}

std::optional<std::string> AppleSignInManager::currentNonce() const {
    VornPlatform::MutexLock lock(mutex_);
    return currentNonce_;
}

std::size_t AppleSignInManager::openFlows() const {
    VornPlatform::MutexLock lock(mutex_);
    return openFlows_.size();
}

void AppleSignInManager::startAppleSignInFlow() {
    const std::string nonce = randomNonce(32);
    // randomNonce() returns an empty text when the generator fails, and then no request is made.
    if (nonce.size() < 32) {
        sendAppleSignInCallback(std::nullopt, kCodeFailed);
        return;
    }
    {
        VornPlatform::MutexLock lock(mutex_);
        // Stored before the window check, so a flow that fails for want of a window still replaces
        // the previous value.
        currentNonce_ = nonce;
    }
    auto request = AuthorizationAppleIdProvider().createRequest();
    request->requestedScopes = {AuthorizationAppleIdRequest::Scope::FullName,
                                AuthorizationAppleIdRequest::Scope::Email};
    request->nonce = stringBySha256HashingString(nonce);

    auto controller = std::make_shared<AuthorizationController>(
        std::vector<std::shared_ptr<AuthorizationAppleIdRequest>>{request});
    controller->setDelegate(weak_from_this());
    controller->setPresentationContextProvider(weak_from_this());
    // Without a window the sheet has nowhere to go: the flow fails here, once, instead of being
    // handed to the platform.
    if (!firstWindow()) {
        sendAppleSignInCallback(std::nullopt, kCodeFailed);
        return;
    }
    {
        VornPlatform::MutexLock lock(mutex_);
        // Without this sweep, flows whose controller died unanswered would pile up, since only a
        // completion removes an entry otherwise.
        std::erase_if(openFlows_, [](const auto& entry) { return entry.second.controller.expired(); });
        // Recorded before the request is performed, because a completion that finds no open flow
        // is dropped. The entry holds the controller weakly; the local shared_ptr keeps it alive
        // through the call below.
        openFlows_[++lastFlowId_] = Flow{controller, nonce};
    }
    // Called with the lock released, so that a completion delivered during this call can take the
    // mutex in takeNonce().
    controller->performRequests();
}

std::string AppleSignInManager::randomNonce(int length) {
    if (length < 1) return "";
    std::string result;
    int remaining = length;
    while (remaining > 0) {
        uint8_t bytes[16];
        for (auto& byte : bytes)
            if (SecureRandom::copyBytes(1, &byte) != SecureRandom::kSuccess) return "";
        for (const uint8_t byte : bytes) {
            if (remaining == 0) break;
            // Values of 64 and above are thrown away rather than wrapped round, which keeps the
            // characters equally likely for any alphabet size up to 256. Byte 10 gives "A", byte
            // 63 gives "_" and byte 64 is skipped. One byte in four passes on average, so 32
            // characters take about 128 bytes, or eight rounds of 16.
            if (byte < kNonceAlphabet.size()) {
                result += kNonceAlphabet[byte];
                --remaining;
            }
        }
    }
    return result;
}

std::string AppleSignInManager::stringBySha256HashingString(const std::string& input) {
    return CryptoPrimitives::toLowerHex(CryptoPrimitives::sha256(input));
}

std::optional<std::string> AppleSignInManager::takeNonce(const AuthorizationController* controller) {
    VornPlatform::MutexLock lock(mutex_);
    for (auto it = openFlows_.begin(); it != openFlows_.end(); ++it) {
        // An expired entry locks to null and cannot match a live controller. A stored raw address
        // could, if a new controller were allocated where an old one had been.
        if (it->second.controller.lock().get() != controller) continue;
        // Moved out first, since erasing destroys the entry. Lookup and removal share one lock, so
        // of two competing completions just one gets the nonce.
        std::string nonce = std::move(it->second.nonce);
        openFlows_.erase(it);
        return nonce;
    }
    return std::nullopt;
}

void AppleSignInManager::didCompleteWithAuthorization(
    const std::shared_ptr<AuthorizationController>& controller, const Authorization& authorization) noexcept {
    try {
        // Taken before the credential is examined, so an unusable credential also closes the flow
        // and its failure is reported once.
        const auto nonce = takeNonce(controller.get());
        if (!nonce) return;  // not an open flow: its outcome, if any, has gone out already
        const auto credential =
            std::dynamic_pointer_cast<AuthorizationAppleIdCredential>(authorization.credential);
        if (!credential || !credential->identityToken ||
            !VornCore::Utf8::isValid(*credential->identityToken)) {
            sendAppleSignInCallback(std::nullopt, kCodeFailed);
            return;
        }
        std::map<std::string, std::string> userData;
        userData["id"] = credential->user;
        // Email and name may be absent from the credential; they become empty text here, so the
        // record gets "" for them and not nullopt.
        userData["email"] = credential->email.value_or("");
        userData["name"] = composedName(credential->fullName);
        userData["idToken"] = *credential->identityToken;
        userData["nonce"] = *nonce;
        sendAppleSignInCallback(userData, kCodeSuccess);
    } catch (...) {
        sendAppleSignInCallback(std::nullopt, kCodeFailed);
    }
}

void AppleSignInManager::didCompleteWithError(const std::shared_ptr<AuthorizationController>& controller,
                                              const AuthorizationError& error) noexcept {
    try {
        // If this throws, control passes the empty handler and the error is still reported below.
        if (!takeNonce(controller.get())) return;  // not an open flow
    } catch (...) {
    }
    sendAppleSignInCallback(std::nullopt,
                            error.code == AuthorizationError::kCanceled ? kCodeCancelled : kCodeFailed);
}

std::shared_ptr<Window> AppleSignInManager::presentationAnchor(const AuthorizationController&) noexcept {
    try {
        return firstWindow();
    } catch (...) {
        return nullptr;
    }
}

std::shared_ptr<Window> AppleSignInManager::firstWindow() {
    // This is a copy of the list, so the scenes stay alive here even if another thread replaces
    // the list meanwhile.
    const auto scenes = Application::shared().connectedScenes();
    if (scenes.empty()) return nullptr;
    // Only the front scene counts: with a windowless scene first and a window scene second, the
    // result is null.
    const auto scene = std::dynamic_pointer_cast<WindowScene>(scenes.front());
    if (!scene || scene->windows().empty()) return nullptr;
    return scene->windows().front();
}

void AppleSignInManager::sendAppleSignInCallback(
    const std::optional<std::map<std::string, std::string>>& userData, int code) noexcept {
    try {
        std::optional<VornCore::AppleUserData> record;
        // Cancelled and failed both become -1, so the record does not tell the core which of the
        // two happened.
        if (code == kCodeCancelled || code == kCodeFailed) {
            record.emplace(AuthConstants::APPLE_TYPE_LOGIN, -1);
        } else if (userData) {
            record.emplace(AuthConstants::APPLE_TYPE_LOGIN, 0, textAt(*userData, "id"),
                           textAt(*userData, "name"), textAt(*userData, "email"),
                           textAt(*userData, "idToken"), textAt(*userData, "nonce"));
        } else {
            record.emplace(AuthConstants::APPLE_TYPE_LOGIN, 0);
        }
        // A provider of another type is treated like a missing one: the cast gives null and the
        // outcome is dropped.
        const auto provider = std::dynamic_pointer_cast<VornCore::AppleAuthProvider>(
            VornCore::ProviderRegistry::providerRegistry().getAppleAuthProvider());
        if (provider) provider->processAppleUserData(AuthConstants::TYPE_LOGIN, *record);
    } catch (...) {
        // Nobody to tell: the provider layer writes no log, and the core reports its own failures.
    }
}

}  // namespace PlovaCode
