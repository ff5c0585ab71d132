#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "VornExport.h"
#include "core/providers/AppleProvider.h"
#include "core/providers/CryptoProvider.h"
#include "core/providers/FacebookProvider.h"
#include "core/providers/IAuthProviderInstance.h"
#include "core/providers/UserCentricsProvider.h"
#include "foundation/NoDestructor.h"

namespace VornCore {

// The process-wide holder of the host's providers, one per kind. Each of the four provider slots
// starts with its fallback (DefaultCryptoProvider, DefaultUserCentricsProvider,
// DefaultFacebookProvider, DefaultAppleProvider) and is never empty; the two auth-provider slots
// start empty and hold the sign-in subsystem's objects, which the registry never calls.
//
// Every slot is one shared reference read and replaced as a whole: a reader sees the previous or
// the new occupant, and a replaced occupant lives on while a caller still uses it. Registering
// again replaces the occupant; nothing is ever unregistered.
class VORN_CORE_API ProviderRegistry {
  public:
    static constexpr const char* TAG = "vorn.providers.providerRegistry";

    // The one registry (both accessors give the same object), made on first use.
    static ProviderRegistry& shared() noexcept;
    static ProviderRegistry& providerRegistry() noexcept;

    // Each writes its debug line, then replaces the slot. A null provider puts the slot's
    // fallback back in place, so the slot is never empty. None fails.
    void registerCryptoProvider(std::shared_ptr<CryptoProvider> provider) noexcept;
    void registerUserCentricsProvider(std::shared_ptr<UserCentricsProvider> provider) noexcept;
    void registerFacebookProvider(std::shared_ptr<FacebookProvider> provider) noexcept;
    void registerAppleProvider(std::shared_ptr<AppleProvider> provider) noexcept;
    void registerAppleAuthProvider(std::shared_ptr<IAuthProviderInstance> provider) noexcept;
    void registerFacebookAuthProvider(std::shared_ptr<IAuthProviderInstance> provider) noexcept;

    std::shared_ptr<CryptoProvider> getCryptoProvider() const noexcept;
    std::shared_ptr<UserCentricsProvider> getUserCentricsProvider() const noexcept;
    std::shared_ptr<FacebookProvider> getFacebookProvider() const noexcept;
    std::shared_ptr<AppleProvider> getAppleProvider() const noexcept;
    // The stored object, or nullptr before the first registration.
    std::shared_ptr<IAuthProviderInstance> getAppleAuthProvider() const noexcept;
    std::shared_ptr<IAuthProviderInstance> getFacebookAuthProvider() const noexcept;

    // True when the slot holds an object whose class is not exactly the slot's fallback class (a
    // fallback instance registered explicitly counts as absent, a subclass of it as present).
    bool hasCryptoProvider() const noexcept;
    bool hasUserCentricsProvider() const noexcept;
    bool hasFacebookProvider() const noexcept;
    bool hasAppleProvider() const noexcept;

    // In this order: "cryptoProvider", "userCentricsProvider", "facebookProvider",
    // "appleProvider" (as the has… checks), "appleAuthProvider", "facebookAuthProvider" (set).
    std::vector<std::pair<std::string, bool>> getRegistrationStatus() const noexcept;

    ProviderRegistry(const ProviderRegistry&) = delete;
    ProviderRegistry& operator=(const ProviderRegistry&) = delete;

    // One slot: a shared reference copied out and replaced under its own lock, held only for the
    // copy or the swap (a replaced occupant is released after the lock is let go).
    template <class T>
    class Slot {
      public:
        explicit Slot(std::shared_ptr<T> value = nullptr) : value_(std::move(value)) {}
        std::shared_ptr<T> load() const noexcept {
            std::lock_guard lock(mutex_);
            return value_;
        }
        void store(std::shared_ptr<T> value) noexcept {
            std::lock_guard lock(mutex_);
            value_.swap(value);
        }

      private:
        mutable std::mutex mutex_;
        std::shared_ptr<T> value_;
    };

  private:
    friend class VornPlatform::NoDestructor<ProviderRegistry>;  // shared() holds the one instance
    ProviderRegistry();

    Slot<CryptoProvider> cryptoProvider_;
    Slot<UserCentricsProvider> userCentricsProvider_;
    Slot<FacebookProvider> facebookProvider_;
    Slot<AppleProvider> appleProvider_;
    Slot<IAuthProviderInstance> appleAuthProvider_;
    Slot<IAuthProviderInstance> facebookAuthProvider_;
};

}  // namespace VornCore
