#pragma once

namespace VornCore {

// The consent SDK's log level as the core keeps it; mapped to the SDK's own levels when the
// platform is started.
enum class PlatformUsercentricsLoggerLevel { NONE, ERROR, WARNING, DEBUG };

}  // namespace VornCore
