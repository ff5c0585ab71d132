// The link of ExperimentManager with the experiment worker: sending the "fe" and "ue" requests
// and handling their replies. The requests are sent from the main thread; the request layer hands
// the replies over on its network thread, and nothing here touches the manager's state there: the
// reply is posted to the main queue whole, and read and applied when it runs.

#include <atomic>
#include <stdexcept>
#include <vector>

#include "client/Vorn.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/CoRoutineHelper.h"
#include "core/utils/SplitText.h"
#include "core/utils/StrictNumbers.h"
#include "core/utils/TextUtils.h"
#include "core/utils/ThreadRules.h"
#include "core/utils/TimeUtils.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/experiment/BaseExperimentRequestHandler.h"
#include "core/vitals/experiment/ExperimentManager.h"
#include "core/vitals/experiment/ExperimentManagerSupport.h"
#include "core/vitals/experiment/ExperimentWebResponse.h"

namespace VornCore {
namespace {

using Json = nlohmann::ordered_json;
using namespace ExperimentManagerSupport;

// The assignments of an "fe" reply: d["userExp"] is the JSON text of an object of texts.
Json readUserExp(const std::string& text) {
    Json object = Json::parse(text);
    if (!object.is_object()) throw std::invalid_argument("userExp is not a JSON object");
    for (const auto& item : object.items())
        if (!item.value().is_string())
            throw std::invalid_argument("userExp holds a value that is not a text at key '" + item.key() +
                                        "'");
    return object;
}

}  // namespace

void ExperimentManager::sendWorkerRequest(const std::string& action, Json data, MetaData metadata) {
    VORN_ASSERT_MAIN_THREAD();
    if (!workerConfigured_ || workerURL_.empty()) {
        kLog.debug("Experiments- worker request " + action +
                   " not sent: module not initialised from a configuration or workerURL empty");
        return;
    }
    // Fetches are numbered when they go out; a fetch not sent leaves the latest one open.
    uint64_t fetchNumber = 0;
    if (action == ACTION_FETCH) {
        fetchNumber = ++latestFetch_;
        latestFetchAnswered_ = false;
    }
    auto request = std::make_shared<BaseExperimentRequestHandler>();
    request->setUrl(workerURL_);
    request->setAction(action);
    request->setController(WORKER_CONTROLLER);
    request->setMetadata(metadata);
    request->setDataObj(std::move(data));
    // Both run on the network thread, perhaps after the manager is gone: they only post.
    std::weak_ptr<int> alive = lifeToken_;
    request->setResponseHandler([this, alive, fetchNumber](const std::string& response, const MetaData& md) {
        postSyncReply(this, alive, response, md, fetchNumber);
    });
    if (fetchNumber != 0) {
        request->setErrorHandler([this, alive, fetchNumber, metadata](std::exception_ptr) {
            guardReporting(kLog.tag(), "Error in experimentsSyncRespHandler : ", [&] {
                CoRoutineHelper::runInCoRoutineMain([this, alive, fetchNumber, metadata] {
                    if (!alive.expired()) handleFetchFailure(fetchNumber, metadata);
                });
            });
        });
    }
    reportWorkerEvent();
    request->sendRequest();
}

void ExperimentManager::reportWorkerEvent() {
    auto host = Vorn::requireInstance()->bridgeSpecific();
    if (!host) throw std::logic_error("no host callbacks to report the event to");
    host->trackCounter("debug", "experiment", "userExp_fetch", "", "", "", "", "0", "");
}

void ExperimentManager::experimentsSyncRespHandler(const std::string& response,
                                                   const MetaData& metadata) noexcept {
    postSyncReply(this, lifeToken_, response, metadata, 0);
}

void ExperimentManager::experimentsSyncRespHandler(const std::string& response, const MetaData& metadata,
                                                   uint64_t fetchNumber) noexcept {
    postSyncReply(this, lifeToken_, response, metadata, fetchNumber);
}

void ExperimentManager::postSyncReply(ExperimentManager* self, const std::weak_ptr<int>& alive,
                                      const std::string& response, const MetaData& metadata,
                                      uint64_t fetchNumber) noexcept {
    guardReporting(kLog.tag(), "Error in experimentsSyncRespHandler : ", [&] {
        CoRoutineHelper::runInCoRoutineMain([self, alive, response, metadata, fetchNumber] {
            if (alive.expired()) return;
            self->handleSyncReply(response, metadata, fetchNumber);
        });
    });
}

bool ExperimentManager::takeFetchAnswer(uint64_t fetchNumber) {
    if (fetchNumber == 0) return true;
    if (fetchNumber != latestFetch_ || latestFetchAnswered_) return false;
    latestFetchAnswered_ = true;
    return true;
}

void ExperimentManager::handleFetchFailure(uint64_t fetchNumber, const MetaData& metadata) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    if (!takeFetchAnswer(fetchNumber)) return;  // an earlier fetch's failure: nothing waits on it
    runAwaitedReconciliation(metadata);
}

uint64_t ExperimentManager::nextObjectNumber() noexcept {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
}

void ExperimentManager::handleSyncReply(const std::string& response, const MetaData& metadata,
                                        uint64_t fetchNumber) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    // The latest fetch had its answer here: a reconciliation that waits on it runs at the end
    // unless the assignments were applied (which ends the waiting on its own).
    bool closedFetch = false;
    try {
        kLog.info([&] { return "experiment response " + response; });
        std::optional<ExperimentWebResponse> decoded;
        try {
            decoded = ExperimentWebResponse::decode(response);
        } catch (...) {
            // Unreadable: only the request tells that it answered a fetch.
            closedFetch = fetchNumber != 0 && takeFetchAnswer(fetchNumber);
            throw;
        }
        const ExperimentWebResponse& reply = *decoded;
        kLog.info([&] {
            return std::to_string(objectNumber_) + " : experimentsSyncRespHandler success, action, data :  " +
                   std::string(boolText(reply.s())) + ", " + reply.a() + ", " +
                   BaseWebResponse::dataText(reply.d());
        });
        if (reply.a() == ACTION_FETCH) {
            if (!takeFetchAnswer(fetchNumber)) {
                ++droppedFetchReplies_;
                kLog.info("Experiments- fe reply dropped: it answers fetch " + std::to_string(fetchNumber) +
                          ", the latest fetch sent is " + std::to_string(latestFetch_) +
                          (fetchNumber == latestFetch_ ? ", which has had its answer" : ""));
                return;
            }
            closedFetch = true;
            auto userExpText = reply.d().find("userExp");
            if (reply.s() && userExpText != reply.d().end()) {
                std::optional<Json> userExp;
                try {
                    userExp = readUserExp(userExpText->second);
                } catch (...) {
                    kLog.failure("Error while reading userExp map from JSON in respHandler: ",
                                 std::current_exception());
                }
                if (userExp) applyAssignmentsReply(*userExp, metadata);
            }
        } else if (reply.a() == ACTION_UPDATE) {
            const auto now = narrowToInt32(getCurrentTimeStamp());
            if (!now) throw std::out_of_range("the current time does not fit the 32-bit sync time");
            lastUserExperimentsSync_ = *now;
            saveUserExperiments();
        }
    } catch (...) {
        kLog.failure("Error in experimentsSyncRespHandler : ", std::current_exception());
    }
    if (closedFetch) runAwaitedReconciliation(metadata);
}

void ExperimentManager::applyAssignmentsReply(const Json& userExp, const MetaData& metadata) {
    std::optional<std::string> serverSyncId;
    if (userExp.contains("s")) serverSyncId = userExp["s"].get<std::string>();
    VariantsMap assignments;
    // An absent "e" reads as the text "null": no item with three fields.
    const std::string items = userExp.contains("e") ? userExp["e"].get<std::string>() : "null";
    if (!items.empty()) {
        for (const std::string& item : splitKeepingEmpty(items, ',')) {
            const std::vector<std::string> fields = splitKeepingEmpty(item, ':');
            if (fields.size() < 3) continue;
            const auto variant = parseInt32Strict(fields[2]);
            if (!variant) {
                // What was read before the bad item stays, as with any failure half-way.
                if (serverSyncId) serverSyncId_ = *serverSyncId;
                experimentsVariantsMap_ = std::move(assignments);
                throw std::invalid_argument("the variant of the assignment \"" + item +
                                            "\" is not a decimal integer");
            }
            assignments.put(fields[0] + "_" + fields[1], *variant);
        }
    }
    applyFetchedAssignments(serverSyncId, std::move(assignments), metadata);
}

}  // namespace VornCore
