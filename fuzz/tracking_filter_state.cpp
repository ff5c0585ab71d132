// Fuzzes the reader of the filter's state file: any file content must restore, partly restore or
// be refused without a crash or a sanitizer report. What the reader accepts must write back to a
// text that reads as the same state (and the embedded condition map likewise).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FilterFuzzHarness.h"
#include "core/vitals/track/TrFilterData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using VornCore::TrFilterData;
    const std::string text(reinterpret_cast<const char*>(data), size);

    try {
        const TrFilterData parsed = TrFilterData::fromJsonText(text);
        if (!(TrFilterData::fromJsonText(parsed.toJsonText()) == parsed)) std::abort();
        if (!parsed.tfConfigMap.empty()) {
            const auto map = TrFilterData::decodeConditionMap(parsed.tfConfigMap);
            if (TrFilterData::decodeConditionMap(TrFilterData::encodeConditionMap(map)) != map) std::abort();
        }
    } catch (const std::exception&) {
        // Refused: the filter then starts from the initial state.
    }

    FilterFuzz::MemoryFiles& files = FilterFuzz::sdk();
    files.clear();
    files.writeFileAsString(FilterFuzz::kStateFile, text);
    {
        VornCore::TrackingFiltration filter;
        FilterFuzz::matchSomeEvents(filter);
        filter.updateCountry("DE");
        filter.saveTrFilterData();
    }
    FilterFuzz::settle();
    return 0;
}
