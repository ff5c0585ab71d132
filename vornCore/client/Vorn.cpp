/*
 * Builds the SDK's entry object, publishes it in one process-wide slot and guards its changeable
 * fields with a mutex of its own. create() fills the slot; the three readers differ in how they
 * meet an empty one: instance() logs, requireInstance() throws, instanceIfAny() stays silent. A
 * reader gets a shared_ptr, so its object stays alive even if another thread replaces the slot's
 * content meanwhile.
 */
#include "client/Vorn.h"

#include <stdexcept>

#include "core/utils/BoundaryGuard.h"
#include "core/utils/SharedSlot.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/SessionContextBinder.h"
#include "core/vitals/requestHandler/HttpSession.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {
constexpr ModuleLogger kLog{"vorn"};
constexpr const char* kUninitialised = "lateinit property instance has not been initialized";
// constinit rules out dynamic initialisation, so static constructors in other files can use the
// slot whatever order they run in.
constinit VornPlatform::NoDestructor<SharedSlot<Vorn>> gInstance;  // read and replaced whole from any thread
}  // namespace

Vorn::Vorn(std::string gameId, std::string cli, std::shared_ptr<IVornBridgeSpecific> bridgeSpecific)
    : gameId_(std::move(gameId)), cli_(std::move(cli)), bridgeSpecific_(std::move(bridgeSpecific)) {}

std::shared_ptr<Vorn> Vorn::create(const std::string& gameId, const std::string& cli,
                                   std::shared_ptr<IVornBridgeSpecific> bridgeSpecific,
                                   const std::string& env) noexcept {
    return guardBoundary(kLog.tag(), "Vorn construction", std::shared_ptr<Vorn>(), [&] {
        HttpSession::initialiseLibrary();
        // The constructor is private, which std::make_shared cannot reach, hence the plain new.
        std::shared_ptr<Vorn> vorn(new Vorn(gameId, cli, std::move(bridgeSpecific)));
        // Done before the store below, so a thread that finds the new object in the slot also
        // finds its environment already selected.
        vorn->constants_.load(env);
        // Published before the binder runs, so code reached from initCrossDependency() can already
        // obtain the object through instance().
        gInstance->store(vorn);
        SessionContextBinder::initCrossDependency();
        return vorn;
    });
}

std::shared_ptr<Vorn> Vorn::instance() noexcept {
    auto v = gInstance->load();
    if (!v) kLog.error(std::string("UninitializedPropertyAccessException: ") + kUninitialised);
    return v;
}

void Vorn::setInstance(std::shared_ptr<Vorn> vorn) noexcept {
    gInstance->store(std::move(vorn));
}

std::shared_ptr<Vorn> Vorn::instanceIfAny() noexcept {
    return gInstance->load();
}

std::shared_ptr<Vorn> Vorn::requireInstance() {
    auto v = gInstance->load();
    if (!v) throw std::logic_error(kUninitialised);
    return v;
}

std::string Vorn::gameId() const noexcept {
    return guardBoundary(kLog.tag(), "Vorn.gameId", std::string(), [&] {
        std::lock_guard lock(mutex_);
        // The copy is made while the lock is held; a reference would let a concurrent setGameId()
        // change the text under the reader.
        return gameId_;
    });
}
void Vorn::setGameId(const std::string& gameId) noexcept {
    guardBoundary(kLog.tag(), "Vorn.setGameId", [&] {
        std::lock_guard lock(mutex_);
        gameId_ = gameId;
    });
}
std::string Vorn::cli() const noexcept {
    return guardBoundary(kLog.tag(), "Vorn.cli", std::string(), [&] {
        std::lock_guard lock(mutex_);
        return cli_;
    });
}
void Vorn::setCli(const std::string& cli) noexcept {
    guardBoundary(kLog.tag(), "Vorn.setCli", [&] {
        std::lock_guard lock(mutex_);
        cli_ = cli;
    });
}
std::shared_ptr<IVornBridgeSpecific> Vorn::bridgeSpecific() const noexcept {
    std::lock_guard lock(mutex_);
    return bridgeSpecific_;
}
void Vorn::setBridgeSpecific(std::shared_ptr<IVornBridgeSpecific> bridgeSpecific) noexcept {
    std::lock_guard lock(mutex_);
    bridgeSpecific_ = std::move(bridgeSpecific);
}
std::any Vorn::getContext() const noexcept {
    return guardBoundary(kLog.tag(), "Vorn.getContext", std::any(), [&] {
        std::lock_guard lock(mutex_);
        return context_;
    });
}
void Vorn::setContext(std::any c) noexcept {
    std::lock_guard lock(mutex_);
    // The previous object is released with mutex_ held, so its destructor must not call back into
    // this Vorn: std::mutex is not recursive.
    context_ = std::move(c);
}

}  // namespace VornCore
