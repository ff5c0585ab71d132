/*
 * Identity operations for the two-kind sink holder: comparison, hash and text rest on the sink's
 * address, never on its content.
 */
#include "core/user/auth/AuthCallbacks.h"

#include <functional>
#include <sstream>

namespace VornCore {
namespace {

// One of the two kinds is held at a time, so when asFacebook() is null asApple() is not.
const void* sinkOf(const AuthCallbacks& callbacks) noexcept {
    if (const auto* facebook = callbacks.asFacebook()) return facebook->callback.get();
    return callbacks.asApple()->callback.get();
}

}  // namespace

bool AuthCallbacks::operator==(const AuthCallbacks& other) const noexcept {
    // The kind is compared too, since a null Facebook sink and a null Apple sink have equal
    // addresses.
    return value_.index() == other.value_.index() && sinkOf(*this) == sinkOf(other);
}

std::size_t AuthCallbacks::hash() const noexcept {
    return std::hash<const void*>{}(sinkOf(*this));
}

std::string AuthCallbacks::toString() const {
    std::ostringstream out;
    out << (asFacebook() ? "Facebook" : "Apple") << "(callback=";
    if (const void* sink = sinkOf(*this)) {
        out << sink;
    } else {
        out << "null";
    }
    out << ")";
    return out.str();
}

}  // namespace VornCore
