#pragma once

namespace VornCore {

// A service kept in the DependencyProvider.
class IDisposable {
  public:
    virtual ~IDisposable() = default;
    virtual void dispose() = 0;
};

}  // namespace VornCore
