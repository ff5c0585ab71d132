/*
 * Empty bodies let sign-in and sign-out calls return without effect.
 */
#include "core/providers/DefaultAppleProvider.h"

namespace VornCore {

void DefaultAppleProvider::login(const std::string&) {}

void DefaultAppleProvider::logout() {}

}  // namespace VornCore
