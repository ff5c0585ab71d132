/*
 * Supplies the filter tests with fakes for file storage and downloads, and with builders for the
 * configurations and events they feed in. SetUp binds the fakes before it starts the core, so code
 * that asks the dependency provider finds them. A test then steers them from outside: a gate holds
 * writes midway, flags make reads or writes fail, and a download is answered at once or by a later
 * respond(). rule() and config() must agree on the column order, because rows carry values without
 * names.
 */
#include "FilterTestSupport.h"

#include <stdexcept>

#include "clock/Clock.h"
#include "core/vitals/DependencyProvider.h"
#include "core/vitals/track/TrFilterRandom.h"

using VornCore::DependencyProvider;
using VornCore::IDownloadManager;
using VornCore::IFileManager;

namespace VornTest {

// A missing file reads as "", while a simulated disk failure throws; readFileChecked relies on
// that to tell the two apart.
std::string InMemoryFileManager::readFileAsString(const std::string& fileName) {
    std::lock_guard lock(mutex_);
    if (failReads_) throw std::runtime_error("disk unreadable");
    auto it = files_.find(fileName);
    return it == files_.end() ? "" : it->second;
}

std::exception_ptr InMemoryFileManager::readFileChecked(const std::string& fileName, std::string& text) {
    try {
        text = readFileAsString(fileName);
        return nullptr;
    } catch (...) {
        // Empties the output so that a caller who ignores the failure does not go on with old
        // text.
        text.clear();
        return std::current_exception();
    }
}

std::exception_ptr InMemoryFileManager::writeFileAsString(const std::string& fileName,
                                                          const std::string& data) {
    std::unique_lock lock(mutex_);
    // Counted and announced before the gate, so a test can tell that a write is under way while it
    // is still held.
    ++started_;
    cv_.notify_all();
    // Releases the mutex while waiting, so other calls on this object keep working. There is no
    // timeout: a write stays here until openGate().
    cv_.wait(lock, [&] { return !gateClosed_; });
    // Read after the gate, so a test can decide the outcome while the write is held. A failed
    // write keeps the old content and counts as started but not as written.
    if (failWrites_) return std::make_exception_ptr(std::runtime_error("disk full"));
    files_[fileName] = data;
    ++writes_;
    return nullptr;
}

std::string InMemoryFileManager::setFileAside(const std::string& fileName, const std::string& why) {
    std::lock_guard lock(mutex_);
    auto it = files_.find(fileName);
    if (it == files_.end()) return "";
    // The new name holds no time, so setting a file aside twice for the same reason keeps only the
    // later copy.
    files_[fileName + "." + why] = std::move(it->second);
    files_.erase(fileName);
    return fileName + "." + why;
}

void InMemoryFileManager::put(const std::string& fileName, const std::string& data) {
    std::lock_guard lock(mutex_);
    files_[fileName] = data;
}

// Unlike a read through the interface, this tells a missing file (nullopt) from an empty one and
// ignores failReads.
std::optional<std::string> InMemoryFileManager::content(const std::string& fileName) const {
    std::lock_guard lock(mutex_);
    auto it = files_.find(fileName);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

int InMemoryFileManager::writeCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

void InMemoryFileManager::clear() {
    std::lock_guard lock(mutex_);
    // Drops the files only; the counters, the failure flags and the gate keep their state.
    files_.clear();
}

void InMemoryFileManager::failReads(bool fail) {
    std::lock_guard lock(mutex_);
    failReads_ = fail;
}

void InMemoryFileManager::failWrites(bool fail) {
    std::lock_guard lock(mutex_);
    failWrites_ = fail;
}

void InMemoryFileManager::closeGate() {
    std::lock_guard lock(mutex_);
    gateClosed_ = true;
}

void InMemoryFileManager::openGate() {
    std::lock_guard lock(mutex_);
    gateClosed_ = false;
    cv_.notify_all();
}

int InMemoryFileManager::writesStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void ScriptedDownloadManager::fetchFile(const std::string& url, const std::string& fileName,
                                        const std::string& directory, Callback callBack,
                                        VornCore::MetaData metaData) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back({url, fileName, directory, callBack, metaData});
    }
    // Called after the lock is released, because the callback may itself ask for another download
    // or list the requests, which would deadlock on the held mutex.
    if (answerAtOnce) callBack(*answerAtOnce, metaData);
}

std::vector<ScriptedDownloadManager::Request> ScriptedDownloadManager::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Answers the most recent request, which stays in the list, so a second call answers the same one
// again. Throws if nothing was requested, which exposes a test that expected a download too early.
void ScriptedDownloadManager::respond(const std::string& content) {
    Request latest;
    {
        std::lock_guard lock(mutex_);
        if (requests_.empty()) throw std::logic_error("no download was requested");
        latest = requests_.back();
    }
    latest.callBack(content, latest.metaData);
}

// The order is that of the condition columns in a row, so it must match the keys passed to
// config().
const std::vector<std::string> FilterTest::kKeys = {"cl", "cn", "b", "k", "p", "c", "o", "f", "g", "s"};

void FilterTest::SetUp() {
    SdkTest::SetUp();
    // Run together in one process (outside CTest) the cases must not see each other's fakes.
    if (DependencyProvider::tryGetInstanceAsSingle<IFileManager>()) {
        DependencyProvider::unbindInstanceAsSingle<IFileManager>();
    }
    if (DependencyProvider::tryGetInstanceAsSingle<IDownloadManager>()) {
        DependencyProvider::unbindInstanceAsSingle<IDownloadManager>();
    }
    // Bound before startCore, so that anything resolved during the start already gets the fakes.
    DependencyProvider::bindInstanceAsSingle<IFileManager>(files);
    DependencyProvider::bindInstanceAsSingle<IDownloadManager>(downloads);
    startCore("vorn_staging", "g1", "7");
    setNow(kNow);
}

void FilterTest::TearDown() {
    // Comes first: a write still held at the gate would otherwise stay blocked during the rest of
    // the teardown.
    files->openGate();
    // Removes the source set by drawAlways, which holds a pointer to this fixture and must not
    // outlive it.
    VornCore::TrFilterRandom::setSource({});
    SdkTest::TearDown();
}

std::unique_ptr<VornCore::TrackingFiltration> FilterTest::makeFilter() {
    return std::make_unique<VornCore::TrackingFiltration>();
}

void FilterTest::freshInstall() {
    // Pending writes have to finish first, or one of them could put its file back after the clear.
    drainAll();
    files->clear();
}

// Every draw gives r and is counted in draws, so a test can also check whether chance was
// consulted at all.
void FilterTest::drawAlways(float r) {
    VornCore::TrFilterRandom::setSource([this, r] {
        ++draws;
        return r;
    });
}

void FilterTest::setNow(int64_t seconds) {
    VornPlatform::Clock::setOverrideMs(seconds * 1000);
}

// Builds one row of 15 cells: tid, version, the ten conditions in kKeys order, weight, sync and
// keepShare. A condition not given becomes "*"; one for "k" alone lands at index 5 with "*" in the
// other nine. A key that is not in kKeys is dropped silently.
nlohmann::json FilterTest::rule(int tid, int version, const std::map<std::string, nlohmann::json>& conditions,
                                int weight, int sync, nlohmann::json keepShare) {
    nlohmann::json row = nlohmann::json::array({tid, version});
    for (const auto& key : kKeys) {
        auto it = conditions.find(key);
        row.push_back(it == conditions.end() ? nlohmann::json("*") : it->second);
    }
    row.push_back(weight);
    row.push_back(sync);
    row.push_back(std::move(keepShare));
    return row;
}

// Names the columns of the rows by position. With the keys of kKeys the name "p" occurs twice, at
// index 6 for the condition and at index 14 for the last cell, so a lookup by name alone is
// ambiguous.
std::string FilterTest::config(int lu, const std::vector<nlohmann::json>& rows,
                               const std::vector<std::string>& keys) {
    nlohmann::json schema = nlohmann::json::array({{{"k", "tid"}}, {{"k", "version"}}});
    for (const auto& key : keys) schema.push_back({{"k", key}});
    schema.push_back({{"k", "weight"}});
    schema.push_back({{"k", "sync"}});
    schema.push_back({{"k", "p"}});
    return nlohmann::json{{"lu", lu}, {"schema", schema}, {"config", rows}, {"other", "ignored"}}.dump();
}

// Fields left out become empty strings, and the two numeric arguments are fixed at 0. Keys that
// are not read below have no effect.
std::unique_ptr<VornCore::TrackingEntry> FilterTest::event(const std::map<std::string, std::string>& fields) {
    auto get = [&](const char* key) {
        auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    };
    return std::make_unique<VornCore::TrackingEntry>(get("k"), get("p"), get("c"), get("o"), get("f"),
                                                     get("g"), get("s"), get("co"), get("oppId"), 0, get("b"),
                                                     0, get("rid"), get("tfv"));
}

bool FilterTest::logged(const std::string& message) const {
    return log.contains(std::string("[Vorn>") + VornCore::TrackingFiltration::TAG + "] => " + message);
}

std::vector<std::string> FilterTest::loggedStartingWith(const std::string& prefix) const {
    const std::string head = std::string("[Vorn>") + VornCore::TrackingFiltration::TAG + "] => " + prefix;
    std::vector<std::string> out;
    for (const auto& line : log.lines()) {
        // Matches at the start of the line only and returns the whole line, including the tag.
        if (line.rfind(head, 0) == 0) out.push_back(line);
    }
    return out;
}

}  // namespace VornTest
