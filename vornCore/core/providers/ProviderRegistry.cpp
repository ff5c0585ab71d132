/*
 * Keeps one occupant per provider kind and swaps it whole under that slot's lock. The four
 * register methods with a fallback go through replaceSlot, the matching has… checks go through
 * holdsOwnProvider, and the getters hand out a share of the current occupant. The two
 * auth-provider slots have no fallback, so they bypass both helpers and are judged by a plain null
 * test. The fallback class named for a kind must be the same in the constructor, its register
 * method and its has… check.
 */
#include "core/providers/ProviderRegistry.h"

#include <typeinfo>

#include "core/providers/DefaultAppleProvider.h"
#include "core/providers/DefaultCryptoProvider.h"
#include "core/providers/DefaultFacebookProvider.h"
#include "core/providers/DefaultUserCentricsProvider.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {

// Logs `line`, then stores `provider` in `slot`, or a fresh `Fallback` when it is null.
template <class Fallback, class T>
void replaceSlot(ProviderRegistry::Slot<T>& slot, std::shared_ptr<T> provider, const char* line) noexcept {
    logMessage(LoggerConstants::DEBUGGING, line, ProviderRegistry::TAG);
    guardBoundary(ProviderRegistry::TAG, line, [&] {
        // Building the fallback is the step that can throw, and it runs before the store, so a
        // failed allocation leaves the previous occupant in the slot.
        if (!provider) provider = std::make_shared<Fallback>();
        slot.store(std::move(provider));
    });
}

template <class Fallback, class T>
bool holdsOwnProvider(const ProviderRegistry::Slot<T>& slot) noexcept {
    // The local copy keeps the occupant alive while its type is examined, even if another thread
    // replaces it meanwhile, and the slot's lock is already free again.
    const auto provider = slot.load();
    // The null test has to come first because the next operand dereferences the pointer. typeid on
    // the dereferenced object yields its run-time class, so a subclass of Fallback compares as
    // different and gives true.
    return provider && typeid(*provider) != typeid(Fallback);
}

}  // namespace

// The auth-provider slots are not listed because Slot's default argument already leaves them null.
ProviderRegistry::ProviderRegistry()
    : cryptoProvider_(std::make_shared<DefaultCryptoProvider>()),
      userCentricsProvider_(std::make_shared<DefaultUserCentricsProvider>()),
      facebookProvider_(std::make_shared<DefaultFacebookProvider>()),
      appleProvider_(std::make_shared<DefaultAppleProvider>()) {}

ProviderRegistry& ProviderRegistry::shared() noexcept {
    // A function-local static is initialised once even when several threads arrive together, so
    // callers need no setup call of their own.
    static VornPlatform::NoDestructor<ProviderRegistry> registry;
    return *registry;
}

ProviderRegistry& ProviderRegistry::providerRegistry() noexcept {
    return shared();
}

void ProviderRegistry::registerCryptoProvider(std::shared_ptr<CryptoProvider> provider) noexcept {
    // If this fallback differed from the one in hasCryptoProvider, registering null would make
    // that check report a host provider.
    replaceSlot<DefaultCryptoProvider>(cryptoProvider_, std::move(provider), "Registering crypto provider");
}

void ProviderRegistry::registerUserCentricsProvider(std::shared_ptr<UserCentricsProvider> provider) noexcept {
    replaceSlot<DefaultUserCentricsProvider>(userCentricsProvider_, std::move(provider),
                                             "Registering UserCentrics provider");
}

void ProviderRegistry::registerFacebookProvider(std::shared_ptr<FacebookProvider> provider) noexcept {
    replaceSlot<DefaultFacebookProvider>(facebookProvider_, std::move(provider),
                                         "Registering Facebook provider");
}

void ProviderRegistry::registerAppleProvider(std::shared_ptr<AppleProvider> provider) noexcept {
    replaceSlot<DefaultAppleProvider>(appleProvider_, std::move(provider), "Registering Apple provider");
}

void ProviderRegistry::registerAppleAuthProvider(std::shared_ptr<IAuthProviderInstance> provider) noexcept {
    logMessage(LoggerConstants::DEBUGGING, "Registering Apple auth provider instance", TAG);
    // Null is stored as it is here: the slot becomes empty and getRegistrationStatus lists it as
    // false.
    appleAuthProvider_.store(std::move(provider));  // moving a shared_ptr cannot fail
}

void ProviderRegistry::registerFacebookAuthProvider(
    std::shared_ptr<IAuthProviderInstance> provider) noexcept {
    logMessage(LoggerConstants::DEBUGGING, "Registering Facebook auth provider instance", TAG);
    facebookAuthProvider_.store(std::move(provider));
}

std::shared_ptr<CryptoProvider> ProviderRegistry::getCryptoProvider() const noexcept {
    // The caller gets its own share. Two calls may return different providers if a registration
    // falls between them, so a sequence that needs one provider should keep the pointer.
    return cryptoProvider_.load();
}

std::shared_ptr<UserCentricsProvider> ProviderRegistry::getUserCentricsProvider() const noexcept {
    return userCentricsProvider_.load();
}

std::shared_ptr<FacebookProvider> ProviderRegistry::getFacebookProvider() const noexcept {
    return facebookProvider_.load();
}

std::shared_ptr<AppleProvider> ProviderRegistry::getAppleProvider() const noexcept {
    return appleProvider_.load();
}

std::shared_ptr<IAuthProviderInstance> ProviderRegistry::getAppleAuthProvider() const noexcept {
    return appleAuthProvider_.load();
}

std::shared_ptr<IAuthProviderInstance> ProviderRegistry::getFacebookAuthProvider() const noexcept {
    return facebookAuthProvider_.load();
}

bool ProviderRegistry::hasCryptoProvider() const noexcept {
    return holdsOwnProvider<DefaultCryptoProvider>(cryptoProvider_);
}

bool ProviderRegistry::hasUserCentricsProvider() const noexcept {
    return holdsOwnProvider<DefaultUserCentricsProvider>(userCentricsProvider_);
}

bool ProviderRegistry::hasFacebookProvider() const noexcept {
    return holdsOwnProvider<DefaultFacebookProvider>(facebookProvider_);
}

bool ProviderRegistry::hasAppleProvider() const noexcept {
    return holdsOwnProvider<DefaultAppleProvider>(appleProvider_);
}

std::vector<std::pair<std::string, bool>> ProviderRegistry::getRegistrationStatus() const noexcept {
    using Status = std::vector<std::pair<std::string, bool>>;
    return guardBoundary(TAG, "getRegistrationStatus", Status{}, [this] {
        // Each entry locks its own slot in turn, so the list is not one snapshot: a registration
        // made during the call may or may not show.
        return Status{{"cryptoProvider", hasCryptoProvider()},
                      {"userCentricsProvider", hasUserCentricsProvider()},
                      {"facebookProvider", hasFacebookProvider()},
                      {"appleProvider", hasAppleProvider()},
                      {"appleAuthProvider", getAppleAuthProvider() != nullptr},
                      {"facebookAuthProvider", getFacebookAuthProvider() != nullptr}};
    });
}

}  // namespace VornCore
