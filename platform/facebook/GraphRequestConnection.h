#pragma once

namespace VornPlatform {

// The connection a Graph request ran on (opaque).
class GraphRequestConnection {};

}  // namespace VornPlatform
