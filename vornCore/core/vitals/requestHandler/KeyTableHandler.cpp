/*
 * Looks up request keys, IVs and signing keys in a JSON file that is read lazily and kept in
 * memory. A lookup splits its number into group and index, takes the mutex, lets currentTables
 * reload if the configured path differs from the loaded one, and copies out one text. load starts
 * from empty tables and fills in the entries that pass their check, so an unreadable or malformed
 * file shows as empty texts plus error lines.
 */
#include "core/vitals/requestHandler/KeyTableHandler.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "core/configProvider/VornSettings.h"
#include "core/utils/Base64.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"

namespace VornCore {
namespace {

struct TableKind {
    const char* name;           // the list's name in the file
    const char* entryNoun;      // how an error line names one entry
    std::size_t decodedLength;  // Base64 entries: bytes after decoding; 0 for signing keys
};
// The order is the table index: load fills tables[k] from kKinds[k], and getSecurityKeys uses 0, 1
// and 2 for the same three lists.
constexpr TableKind kKinds[3] = {{"keys", "key", 32}, {"ivs", "iv", 16}, {"formatters", "formatter", 0}};

bool isPrintableAscii(const std::string& s) {
    if (s.empty()) return false;
    for (const char c : s) {
        // Where char is signed, bytes from 0x80 up are negative and fall under the first test;
        // where it is unsigned, the second one catches them.
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

bool isValidEntry(const TableKind& kind, const std::string& value) {
    if (kind.decodedLength == 0) return isPrintableAscii(value);
    const auto bytes = Base64::decodeStrict(value);
    return bytes && bytes->size() == kind.decodedLength;
}

std::string expectation(const TableKind& kind) {
    if (kind.decodedLength == 0) return "is not a non-empty text of printable ASCII";
    return "is not the Base64 text of " + std::to_string(kind.decodedLength) + " bytes";
}

void reportError(const std::string& line) {
    logMessage(LoggerConstants::ERROR, line, KeyTableHandler::TAG);
}

}  // namespace

KeyTableHandler::KeyTableHandler(std::string engine) : engine_(std::move(engine)) {}

std::string KeyTableHandler::getSecurityKeys(int32_t keyType) noexcept {
    return guardBoundary(TAG, "getSecurityKeys", std::string(), [&]() -> std::string {
        const int32_t size = keySetSize();
        if (size <= 0) return "";
        // keyType 6 with size 4 gives group 1, index 2, so ivs[2]; -1 gives group 0 but index -1,
        // which the range check below turns away.
        const int32_t group = keyType / size;
        const int32_t index = keyType % size;
        if (index < 0 || index >= ENTRIES_PER_TABLE) return "";

        int tableIndex;
        if (group == base64Key()) {
            tableIndex = 0;
        } else if (group == base64Ivs()) {
            tableIndex = 1;
        } else if (group == msgFormatter()) {
            tableIndex = 2;
        } else {
            return "";
        }
        // Held through the file read and until the returned text is copied, since another thread's
        // lookup could replace the tables.
        MutexLock lock(mutex_);
        return currentTables()[static_cast<size_t>(tableIndex)][static_cast<size_t>(index)];
    });
}

const KeyTableHandler::Tables& KeyTableHandler::currentTables() {
    std::string path = VornSettings::keyTablePath();
    // loaded_ is needed besides the path: an unset path equals the initial loadedPath_, and
    // without the flag load would not run to report it. A load that ends with empty tables counts
    // as loaded too, so the file is not tried again until the path changes.
    if (!loaded_ || path != loadedPath_) {
        tables_ = load(path);
        loadedPath_ = std::move(path);
        loaded_ = true;
    }
    return tables_;
}

KeyTableHandler::Tables KeyTableHandler::load(const std::string& path) const {
    Tables tables;
    const std::string engineText = "engine " + engine_;
    if (path.empty()) {
        reportError("No key-table file is set (VornSettings::setKeyTablePath or VORN_KEY_TABLE); the " +
                    engineText + " table is empty");
        return tables;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (!in || in.bad()) {
        reportError("Cannot read the key-table file " + path + "; the " + engineText + " table is empty");
        return tables;
    }
    // Parse errors are not quoted: their text could repeat part of the file.
    const auto doc = nlohmann::json::parse(content.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        reportError("The key-table file " + path + " is not a JSON object; the " + engineText +
                    " table is empty");
        return tables;
    }
    const auto table = doc.find(engine_);
    if (table == doc.end() || !table->is_object()) {
        reportError("The key-table file " + path + " has no table for " + engineText);
        return tables;
    }
    for (std::size_t k = 0; k < 3; ++k) {
        const TableKind& kind = kKinds[k];
        const auto list = table->find(kind.name);
        // A bad entry leaves "" in its own slot and the loop goes on, so the others keep their
        // positions; entries past the fourth are ignored.
        for (std::size_t i = 0; i < ENTRIES_PER_TABLE; ++i) {
            const std::string place = engineText + " " + kind.entryNoun + " " + std::to_string(i);
            if (list == table->end() || !list->is_array() || i >= list->size() || !(*list)[i].is_string()) {
                reportError("Key table: " + place + " is missing");
                continue;
            }
            const auto& value = (*list)[i].get_ref<const std::string&>();
            if (!isValidEntry(kind, value)) {
                reportError("Key table: " + place + " " + expectation(kind));
                continue;
            }
            tables[k][i] = value;
        }
    }
    return tables;
}

}  // namespace VornCore
