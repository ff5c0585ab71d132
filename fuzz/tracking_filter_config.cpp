// Fuzzes the reader of the downloaded tracking filter config: any text must be read or refused
// without a crash or a sanitizer report, and the tables it makes must write out as the state file's
// condition map. Then the same text goes through the download callback of a filter:
// applied, skipped or refused, the state it leaves must be safe to match events against.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FilterFuzzHarness.h"
#include "core/vitals/track/TrFilterConfigReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using VornCore::TrFilterConfigReader;
    using VornCore::TrFilterData;
    const std::string text(reinterpret_cast<const char*>(data), size);

    FilterFuzz::MemoryFiles& files = FilterFuzz::sdk();
    files.clear();
    try {
        const TrFilterConfigReader::Top top = TrFilterConfigReader::parseTop(text);
        (void)TrFilterConfigReader::lastUpdate(top);
        if (const auto update = TrFilterConfigReader::read(top, {})) {
            (void)TrFilterData::encodeConditionMap(update->conditions);
        }
    } catch (const std::exception&) {
        // Refused: the filter keeps what it had.
    }
    {
        VornCore::TrackingFiltration filter;
        filter.createTrFilterConfigMap(text, nullptr);
        FilterFuzz::matchSomeEvents(filter);
        filter.updateCountry("DE");
        FilterFuzz::matchSomeEvents(filter);
    }
    FilterFuzz::settle();
    return 0;
}
