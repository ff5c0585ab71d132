#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/vitals/databaseManager/SqlDriver.h"

namespace VornCore {

// The transaction base of the database interface and of every query class: all of them share
// one driver, so a transaction opened through any of them covers statements of all.
class TransacterImpl {
  public:
    explicit TransacterImpl(std::shared_ptr<SqlDriver> driver) : driver_(std::move(driver)) {}
    virtual ~TransacterImpl() = default;

    // Runs `body` in one transaction (see SqlDriver::transaction).
    void transaction(const std::function<void()>& body) { driver_->transaction(body); }

    template <class F>
    auto transactionWithResult(F&& body) -> decltype(body()) {
        std::optional<decltype(body())> result;
        driver_->transaction([&] { result.emplace(body()); });
        return std::move(*result);
    }

    // See SqlDriver::isTransactionActive.
    bool isTransactionActive() const { return driver_->isTransactionActive(); }
    // See SqlDriver::isDamaged and SqlDriver::reclaimSpace.
    bool isDamaged() const noexcept { return driver_->isDamaged(); }
    void reclaimSpace(int64_t minFreePages = SqlDriver::kReclaimFreePages) {
        driver_->reclaimSpace(minFreePages);
    }
    // See SqlDriver::ensureOpen and SqlDriver::fileGeneration.
    void ensureOpen() { driver_->ensureOpen(); }
    uint64_t fileGeneration() const noexcept { return driver_->fileGeneration(); }

    const std::shared_ptr<SqlDriver>& driver() const noexcept { return driver_; }

  private:
    std::shared_ptr<SqlDriver> driver_;
};

}  // namespace VornCore
