// Fuzzes the reader of the downloaded tracking filter config: any text handed to the download
// callback must be applied, skipped or refused without a crash or a sanitizer report, and the
// condition map it leaves must be safe to match events against and to write back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FilterFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FilterFuzz::MemoryFiles& files = FilterFuzz::sdk();
    files.clear();
    {
        VornCore::TrackingFiltration filter;
        filter.createTrFilterConfigMap(std::string(reinterpret_cast<const char*>(data), size), nullptr);
        FilterFuzz::matchSomeEvents(filter);
        filter.updateCountry("DE");
        FilterFuzz::matchSomeEvents(filter);
    }
    FilterFuzz::settle();
    return 0;
}
