#include "core/vitals/track/TrFilterRandom.h"

#include "core/utils/UnitDrawSource.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {

UnitDrawSource<float>& draws() {
    static VornPlatform::NoDestructor<UnitDrawSource<float>>
        source;  // never destroyed: a draw may come at exit
    return *source;
}

}  // namespace

float TrFilterRandom::next() {
    return draws().next();
}

void TrFilterRandom::setSource(Source source) {
    draws().setSource(std::move(source));
}

}  // namespace VornCore
