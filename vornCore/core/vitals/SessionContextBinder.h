#pragma once

namespace VornCore {

// Finishes the entry object's construction: constructs the core services and binds each into the
// DependencyProvider under its interface type, in a fixed order.
class SessionContextBinder {
  public:
    static void initCrossDependency();
};

}  // namespace VornCore
