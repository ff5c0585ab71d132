/*
 * Reports the system version and a lasting vendor identifier, letting test overrides take
 * precedence over both. One mutex guards the overrides and also covers reading or creating the
 * identifier file.
 */
#include "device/Device.h"

#include <sys/utsname.h>

#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "appdirs/AppDirectories.h"
#include "foundation/NoDestructor.h"
#include "sync/ThreadAnnotations.h"

namespace VornPlatform {
namespace {
Mutex gMutex;
NoDestructor<std::optional<std::string>> gOverride VORN_GUARDED_BY(gMutex);
NoDestructor<std::optional<std::string>> gSystemVersion VORN_GUARDED_BY(gMutex);

std::string makeUuid() {
    std::random_device rd;
    std::uniform_int_distribution<int> nibble(0, 15);
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 32; ++i) {
        // Dashes go before digits 8, 12, 16 and 20, which gives groups of 8-4-4-4-12: 32 digits
        // and 4 dashes make 36 characters.
        if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
        int v = nibble(rd);
        if (i == 12) v = 4;                // version 4
        // Keeps the two low bits and sets the top one, so the digit is 8, 9, A or B; 13 becomes 9,
        // for example.
        if (i == 16) v = (v & 0x3) | 0x8;  // RFC 4122 variant
        out.push_back(hex[v]);
    }
    return out;
}
}  // namespace

std::string Device::systemVersion() {
    {
        MutexLock lock(gMutex);
        if (*gSystemVersion) return **gSystemVersion;
    }
    utsname u{};
    if (uname(&u) != 0) return "";
    return u.release;
}

std::string Device::vendorIdentifier() {
    // Held through the file work, so two threads asking for the first time cannot each create a
    // different identifier.
    MutexLock lock(gMutex);
    // Tests whether an override is set, not whether it has text, so an override of "" is returned
    // as it is.
    if (*gOverride) return **gOverride;
    const std::string path = AppDirectories::applicationSupport() + "/vendor-identifier";
    {
        std::ifstream in(path);
        std::string id;
        // getline drops the line break, leaving 36 characters. A first line of another length is
        // not accepted, and a new identifier replaces the file's content.
        if (in && std::getline(in, id) && id.size() == 36) return id;
    }
    std::string id = makeUuid();
    std::ofstream out(path, std::ios::trunc);
    out << id << '\n';
    return out ? id : "";
}

void Device::setSystemVersionOverride(std::optional<std::string> version) {
    MutexLock lock(gMutex);
    *gSystemVersion = std::move(version);
}

void Device::setVendorIdentifierOverride(std::optional<std::string> id) {
    MutexLock lock(gMutex);
    *gOverride = std::move(id);
}

}  // namespace VornPlatform
