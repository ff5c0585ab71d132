/*
 * Supplies the experiment manager's steps with strict integer reading, a variant choice that
 * survives a bad stored record, the counter call to the host, and the packing of request metadata.
 * Text that is no integer ends in std::invalid_argument, which the caller must catch or let end
 * its step. makeMetadata and the two metadata readers depend on each other: they have to agree on
 * the keys and on the exact types stored.
 */
#include "core/vitals/experiment/ExperimentManagerSupport.h"

#include <any>
#include <cstdint>
#include <memory>

#include "client/Vorn.h"
#include "core/utils/StrictNumbers.h"
#include "core/utils/logger/ModuleLogger.h"

namespace VornCore::ExperimentManagerSupport {

// Kept apart from the throw so that dropUndefinedRecords can log the same error without raising
// it.
std::invalid_argument notANumberError(std::string_view what, std::string_view text) {
    return std::invalid_argument(std::string(what) + " is not a decimal integer: \"" + std::string(text) +
                                 "\"");
}

[[noreturn]] void notANumber(std::string_view what, std::string_view text) {
    throw notANumberError(what, text);
}

int32_t requireInt32(std::string_view what, std::string_view text) {
    const auto v = parseInt32Strict(text);
    if (!v) notANumber(what, text);
    return *v;
}

std::optional<int32_t> jsonInt32(const nlohmann::ordered_json& value) {
    // Tested first because is_number_integer also holds for unsigned values, and a huge one would
    // wrap when read as int64_t. 2147483648 gives none here.
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        return v <= INT32_MAX ? std::optional<int32_t>(static_cast<int32_t>(v)) : std::nullopt;
    }
    if (value.is_number_integer()) return narrowToInt32(value.get<int64_t>());
    return std::nullopt;
}

int32_t resplitOrDraw(Experiment& def, const Experiment& stored, std::string_view operation) {
    try {
        return def.reallocateVariant(stored);
    } catch (...) {
        kLog.failure(std::string(operation) + " could not re-split " + def.expName + ", drawing afresh : ",
                     std::current_exception());
        // A failure of this draw is not caught here and reaches the caller.
        return def.allocateVariant();
    }
}

void trackCounter(const std::string& k, const std::string& p, const std::string& c, const std::string& o,
                  const std::string& f, const std::string& g, const std::string& co) {
    auto h = Vorn::requireInstance()->bridgeSpecific();
    if (!h) throw std::logic_error("no host callbacks to report the event to");
    h->trackCounter(k, p, c, o, f, g, "", co, "");
}

std::string metadataText(const MetaData& metadata, const char* key) {
    if (!metadata) throw std::invalid_argument("no metadata");
    // any_cast wants the exact type, so the entry must have been stored as std::string, as
    // makeMetadata does; a string literal stored there would throw.
    return std::any_cast<std::string>(metadata->at(key));
}

ExperimentManager::GameUserInfo metadataInfo(const MetaData& metadata) {
    if (!metadata) throw std::invalid_argument("no metadata");
    return std::any_cast<ExperimentManager::GameUserInfo>(metadata->at("gameUserInfoHashMap"));
}

MetaData makeMetadata(const std::string& syncId, const ExperimentManager::GameUserInfo& info) {
    auto metadata = std::make_shared<MetaDataMap>();
    (*metadata)["syncId"] = syncId;
    (*metadata)["gameUserInfoHashMap"] = info;
    return metadata;
}

}  // namespace VornCore::ExperimentManagerSupport
