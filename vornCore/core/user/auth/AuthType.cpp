/*
 * Gives the text of a sign-in kind, which log lines use.
 */
#include "core/user/auth/AuthType.h"

namespace VornCore {

std::string AuthType::name() const {
    return value_ == Apple ? "Apple" : "Facebook";
}

}  // namespace VornCore
