/*
 * Both reads share one connection, opened on first need; a failed read keeps the error text, drops
 * the connection and returns no value, so the next read starts afresh.
 */
#include "StoreView.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace VornDemo {

StoreView::StoreView(std::string path) : path_(std::move(path)) {}

VornTest::SqliteFileReader& StoreView::open() {
    if (path_.empty()) throw std::runtime_error("the SDK names no database path");
    if (!reader_) reader_ = std::make_unique<VornTest::SqliteFileReader>(path_);
    return *reader_;
}

bool StoreView::notMadeYet() const {
    std::error_code ec;
    (void)std::filesystem::status(path_, ec);
    // Only a missing file or folder counts as not made yet; after another error the read goes on
    // to open().
    return ec == std::errc::no_such_file_or_directory;
}

std::optional<long> StoreView::rows() {
    try {
        if (!reader_ && notMadeYet()) return 0;
        const auto count = open().integer(
            "SELECT (SELECT COUNT(*) FROM tracking_data) + (SELECT COUNT(*) FROM filtered_tracking)");
        return static_cast<long>(count.value_or(0));
    } catch (const std::exception& e) {
        reader_.reset();
        // A later read that succeeds leaves this text in place.
        error_ = e.what();
        return std::nullopt;
    }
}

std::optional<std::string> StoreView::head() {
    try {
        if (!reader_ && notMadeYet()) return std::string("/");
        auto& db = open();
        const auto a = db.integer("SELECT MIN(id) FROM tracking_data");
        const auto b = db.integer("SELECT MIN(id) FROM filtered_tracking");
        // With lowest id 5 in the first table and the second one empty this gives "5/"; two empty
        // tables give "/", which empty() looks for.
        return (a ? std::to_string(*a) : "") + "/" + (b ? std::to_string(*b) : "");
    } catch (const std::exception& e) {
        reader_.reset();
        error_ = e.what();
        return std::nullopt;
    }
}

}  // namespace VornDemo
