#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "IRouteHandler.h"
#include "flutter/EncodableValue.h"

namespace VornFlutterBridge {

// The base of the consent, vitals, tracking, experiment and runtime routers: the two logging
// operations every router uses for a name or arguments it cannot serve. Both log under TAG
// whatever the subclass, at debug level, through the bridge's logger.
class BaseRouter {
  public:
    static constexpr const char* TAG = "vorn.BaseRouter";

    BaseRouter() = default;
    virtual ~BaseRouter() = default;

    const std::string& tag() const noexcept { return tag_; }

    // "called with invalid method : " + method; no reply (for the routes that answer nothing).
    virtual void logInvalidMethodError(const std::string& method) const noexcept;
    // The same line, then the reply nil.
    virtual void logInvalidMethodError(const std::string& method, const FlutterResult& result) const noexcept;
    // "called with invalid argument: " + the native type name of `arguments`, or "nil" when
    // there are none; the method name is not part of the line. No reply.
    virtual void logInvalidArguments(const std::string& method,
                                     const VornPlatform::EncodableValue* arguments) const noexcept;
    // The same line, then the reply nil.
    virtual void logInvalidArguments(const std::string& method, const VornPlatform::EncodableValue* arguments,
                                     const FlutterResult& result) const noexcept;

  protected:
    // A borrowed reference to a command's handler (a callable without arguments), neither copied
    // nor allocated; the handler must outlive the dispatch that runs it.
    class RouteHandler {
      public:
        template <class F>
        requires(!std::is_same_v<F, RouteHandler>) RouteHandler(const F& handler)
        noexcept  // NOLINT(google-explicit-constructor)
            : handler_(&handler), run_([](const void* h) { (*static_cast<const F*>(h))(); }) {}
        void operator()() const { run_(handler_); }

      private:
        const void* handler_;
        void (*run_)(const void*);
    };
    // A router's command table: the command's name (the last piece of the method name) and its
    // handler.
    using Routes = std::initializer_list<std::pair<std::string_view, RouteHandler>>;
    // Runs the handler of `name` in `routes`; false when there is none, for the router's own
    // invalid-method answer.
    static bool dispatch(std::string_view name, Routes routes) {
        for (const auto& [routeName, handler] : routes) {
            if (routeName != name) continue;
            handler();
            return true;
        }
        return false;
    }

  private:
    std::string tag_ = TAG;
};

}  // namespace VornFlutterBridge
