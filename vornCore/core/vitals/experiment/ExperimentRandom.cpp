#include "core/vitals/experiment/ExperimentRandom.h"

#include "core/utils/UnitDrawSource.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {

UnitDrawSource<double>& draws() {
    static VornPlatform::NoDestructor<UnitDrawSource<double>>
        source;  // never destroyed: a draw may come at exit
    return *source;
}

}  // namespace

double ExperimentRandom::next() {
    return draws().next();
}

void ExperimentRandom::setSource(Source source) {
    draws().setSource(std::move(source));
}

}  // namespace VornCore
