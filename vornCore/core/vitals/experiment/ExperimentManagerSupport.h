#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/MetaData.h"
#include "core/vitals/experiment/Experiment.h"
#include "core/vitals/experiment/ExperimentManager.h"

// The steps that ExperimentManager's files share (core-internal, not exported).
namespace VornCore::ExperimentManagerSupport {

// The manager's log tag, for every one of its files.
constexpr ModuleLogger kLog{ExperimentManager::TAG};

// The failure of a text that should be a decimal integer: `what` names it.
std::invalid_argument notANumberError(std::string_view what, std::string_view text);
[[noreturn]] void notANumber(std::string_view what, std::string_view text);
// The text as a 32-bit decimal integer; fails as notANumber.
int32_t requireInt32(std::string_view what, std::string_view text);

// A JSON integer that fits 32 bits; none for any other value.
std::optional<int32_t> jsonInt32(const nlohmann::ordered_json& value);

// Moves `def` on from the player's stored record with the least movement; a stored choice the
// lists cannot place (or a move with nowhere to go) is logged, reported and replaced by a fresh
// draw, so that one bad record never stops the pass it is part of. `operation` names the caller
// in the log line.
int32_t resplitOrDraw(Experiment& def, const Experiment& stored, std::string_view operation);

// The host's counter sink with the empty "s" and "oppId" of the module's events.
void trackCounter(const std::string& k, const std::string& p, const std::string& c, const std::string& o,
                  const std::string& f, const std::string& g, const std::string& co);

// The metadata {"syncId", "gameUserInfoHashMap"} that travels with a download or a worker request.
MetaData makeMetadata(const std::string& syncId, const ExperimentManager::GameUserInfo& info);
std::string metadataText(const MetaData& metadata, const char* key);
ExperimentManager::GameUserInfo metadataInfo(const MetaData& metadata);

}  // namespace VornCore::ExperimentManagerSupport
