#include "client/Vorn.h"

#include <atomic>
#include <stdexcept>

#include "core/utils/FailureText.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"
#include "core/vitals/SessionContextBinder.h"

namespace VornCore {
namespace {
std::atomic<std::shared_ptr<Vorn>> gInstance;
}  // namespace

Vorn::Vorn(std::string gameId, std::string cli, std::shared_ptr<IVornBridgeSpecific> bridgeSpecific)
    : gameId_(std::move(gameId)), cli_(std::move(cli)), bridgeSpecific_(std::move(bridgeSpecific)) {}

std::shared_ptr<Vorn> Vorn::create(const std::string& gameId, const std::string& cli,
                                   std::shared_ptr<IVornBridgeSpecific> bridgeSpecific, const std::string& env) {
    try {
        std::shared_ptr<Vorn> vorn(new Vorn(gameId, cli, std::move(bridgeSpecific)));
        vorn->constants_.load(env);
        gInstance.store(vorn);
        SessionContextBinder::initCrossDependency();
        return vorn;
    } catch (const std::exception& e) {
        logMessage(LoggerConstants::ERROR, "Vorn construction failed: " + failureText(e), "vorn");
        return nullptr;
    }
}

std::shared_ptr<Vorn> Vorn::instance() noexcept {
    auto v = gInstance.load();
    if (!v) {
        logMessage(LoggerConstants::ERROR,
                   "UninitializedPropertyAccessException: lateinit property instance has not been initialized",
                   "vorn");
    }
    return v;
}

void Vorn::setInstance(std::shared_ptr<Vorn> vorn) noexcept { gInstance.store(std::move(vorn)); }

std::shared_ptr<Vorn> Vorn::requireInstance() {
    auto v = gInstance.load();
    if (!v) throw std::logic_error("lateinit property instance has not been initialized");
    return v;
}

std::string Vorn::gameId() const {
    std::lock_guard lock(mutex_);
    return gameId_;
}
void Vorn::setGameId(const std::string& gameId) {
    std::lock_guard lock(mutex_);
    gameId_ = gameId;
}
std::string Vorn::cli() const {
    std::lock_guard lock(mutex_);
    return cli_;
}
void Vorn::setCli(const std::string& cli) {
    std::lock_guard lock(mutex_);
    cli_ = cli;
}
std::shared_ptr<IVornBridgeSpecific> Vorn::bridgeSpecific() const {
    std::lock_guard lock(mutex_);
    return bridgeSpecific_;
}
void Vorn::setBridgeSpecific(std::shared_ptr<IVornBridgeSpecific> bridgeSpecific) {
    std::lock_guard lock(mutex_);
    bridgeSpecific_ = std::move(bridgeSpecific);
}
std::any Vorn::getContext() const {
    std::lock_guard lock(mutex_);
    return context_;
}
void Vorn::setContext(std::any c) {
    std::lock_guard lock(mutex_);
    context_ = std::move(c);
}

}  // namespace VornCore
