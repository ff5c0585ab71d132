#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <type_traits>

namespace VornCore {

// A process-wide source of uniform draws in [0, 1) of the floating-point type T, replaceable by
// tests. The default draws take the mantissa's width of random bits and scale them, so 1.0 can
// never come out (a uniform distribution of the standard library may round up to it); an
// installed source's values are held to [0, 1), NaN reading as 0. Thread-safe.
template <class T>
class UnitDrawSource {
    static_assert(std::is_floating_point_v<T>);

  public:
    using Source = std::function<T()>;

    T next() {
        Source source;
        {
            std::lock_guard lock(mutex_);
            if (!source_) return defaultDraw();
            source = source_;
        }
        const T r = source();
        if (!(r > T(0))) return T(0);
        if (r >= T(1)) return std::nextafter(T(1), T(0));
        return r;
    }

    void setSource(Source source) {
        std::lock_guard lock(mutex_);
        source_ = std::move(source);
    }

  private:
    // Called with the lock held.
    T defaultDraw() {
        if constexpr (std::is_same_v<T, float>) {
            static std::mt19937 engine{std::random_device{}()};
            return static_cast<float>(engine() >> 8) * 0x1p-24f;
        } else {
            static std::mt19937_64 engine{std::random_device{}()};
            return static_cast<T>(engine() >> 11) * static_cast<T>(0x1p-53);
        }
    }

    std::mutex mutex_;
    Source source_;
};

}  // namespace VornCore
