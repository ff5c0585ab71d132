/*
 * Implements the value record of one service consent: construction, copying with new values, a
 * Java-style hash and a text form. The hash covers the same fields as the equality operator, so
 * equal records have equal hashes.
 */
#include "core/providers/ConsentData.h"

#include <utility>

#include "core/utils/JavaHash.h"

namespace VornCore {

ConsentData::ConsentData(std::string dataProcessor, bool isEssential, bool status, std::string templateId,
                         std::string version)
    : dataProcessor_(std::move(dataProcessor)),
      isEssential_(isEssential),
      status_(status),
      templateId_(std::move(templateId)),
      version_(std::move(version)) {}

// Takes nothing from this object: a caller that wants to change one field must pass the current
// values of the others.
ConsentData ConsentData::copy(std::string dataProcessor, bool isEssential, bool status,
                              std::string templateId, std::string version) const {
    return ConsentData(std::move(dataProcessor), isEssential, status, std::move(templateId),
                       std::move(version));
}

int32_t ConsentData::hashCode() const noexcept {
    // Unsigned arithmetic wraps modulo 2^32 as Java's int does, whereas overflow of a signed int
    // is undefined in C++.
    uint32_t h = static_cast<uint32_t>(javaStringHash(dataProcessor_));
    h = 31 * h + static_cast<uint32_t>(javaBooleanHash(isEssential_));
    h = 31 * h + static_cast<uint32_t>(javaBooleanHash(status_));
    h = 31 * h + static_cast<uint32_t>(javaStringHash(templateId_));
    h = 31 * h + static_cast<uint32_t>(javaStringHash(version_));
    return static_cast<int32_t>(h);
}

std::string ConsentData::toString() const {
    return "ConsentData(dataProcessor=" + dataProcessor_ +
           ", isEssential=" + (isEssential_ ? "true" : "false") + ", status=" + (status_ ? "true" : "false") +
           ", templateId=" + templateId_ + ", version=" + version_ + ")";
}

}  // namespace VornCore
