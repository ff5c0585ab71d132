/*
 * Fills buffers with random bytes from getrandom, or from a replacement source when one is set,
 * and counts the requests.
 */
#include "security/SecureRandom.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "foundation/NoDestructor.h"

namespace VornPlatform {
namespace {
std::mutex gMutex;
NoDestructor<std::function<std::optional<uint8_t>()>> gSource;  // guarded by gMutex
std::atomic<long> gCalls{0};

int systemBytes(std::size_t count, uint8_t* bytes) {
    std::size_t done = 0;
    while (done < count) {
        // May return fewer bytes than asked: if 256 of 300 arrive, the next pass requests 44 at
        // offset 256. A call interrupted by a signal is simply repeated.
        const ssize_t got = getrandom(bytes + done, count - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return SecureRandom::kFailure;
        }
        done += static_cast<std::size_t>(got);
    }
    return SecureRandom::kSuccess;
}
}  // namespace

int SecureRandom::copyBytes(std::size_t count, uint8_t* bytes) {
    gCalls.fetch_add(1);
    std::function<std::optional<uint8_t>()> source;
    {
        std::lock_guard lock(gMutex);
        // Copied so that the source runs outside the lock and one request keeps the same source
        // throughout.
        source = *gSource;
    }
    if (!source) return systemBytes(count, bytes);
    for (std::size_t i = 0; i < count; ++i) {
        const auto byte = source();
        if (!byte) return kFailure;
        bytes[i] = *byte;
    }
    return kSuccess;
}

void SecureRandom::setSource(std::function<std::optional<uint8_t>()> source) {
    std::lock_guard lock(gMutex);
    *gSource = std::move(source);
}

long SecureRandom::callCount() {
    return gCalls.load();
}

}  // namespace VornPlatform
