#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace VornCore {

// The one failure path of the core's modules, bound to a module's log tag.
//
//   constexpr ModuleLogger kLog{"vorn.experiment_manager"};
//   kLog.debug("loadUserExperiments called");
//   try { ... } catch (...) { kLog.failure("Error in saveUserExperiments : ", std::current_exception()); }
//
// `failure` writes the error line (prefix + the failure's text) and then hands the failure to
// the host's exception sink, the order every caught core failure follows; `logged` writes the same
// line without telling the host, for the catch sites whose failures are only logged. Nothing here
// throws: with no entry object or no host sink the report is skipped and the line still written.
// Core-internal: not exported from the shipped library.
class ModuleLogger {
  public:
    constexpr explicit ModuleLogger(std::string_view tag) noexcept : tag_(tag) {}

    std::string_view tag() const noexcept { return tag_; }

    void debug(std::string_view msg) const noexcept;
    void info(std::string_view msg) const noexcept;
    void warn(std::string_view msg) const noexcept;
    void error(std::string_view msg) const noexcept;

    // Error line "<prefix><kind>: <message>", then the host's exception sink.
    void failure(std::string_view prefix, const std::exception_ptr& e) const noexcept;
    // Error line "<prefix><message>" (the failure's own message, "null" when it has none), then
    // the host's exception sink: for the lines that name only what went wrong.
    void messageFailure(std::string_view prefix, const std::exception_ptr& e) const noexcept;
    // Error line "<prefix><kind>: <message>" only.
    void logged(std::string_view prefix, const std::exception_ptr& e) const noexcept;

  private:
    std::string_view tag_;
};

// Hands a caught failure to IVornBridgeSpecific::analyticsLogException of Vorn::instance().
// Without an entry object or host there is nobody to tell and nothing happens; a sink that fails
// is logged under the tag "vorn" and otherwise ignored.
void reportToHost(const std::exception_ptr& e) noexcept;

}  // namespace VornCore
