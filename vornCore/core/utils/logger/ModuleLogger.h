#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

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
//
// A line whose text is costly to build (a whole document, a map's text form) takes the text as a
// callable, which runs only when the line's level is written:
//
//   kLog.debug([&] { return "loadGameExperiments called " + content; });
// Core-internal: not exported from the shipped library.
class ModuleLogger {
  public:
    constexpr explicit ModuleLogger(std::string_view tag) noexcept : tag_(tag) {}

    std::string_view tag() const noexcept { return tag_; }

    void debug(std::string_view msg) const noexcept;
    void info(std::string_view msg) const noexcept;

    // Whether a line of `level` (LoggerConstants) is written now.
    static bool enabled(int32_t level) noexcept;
    // The lines built by `build` (a callable returning the text), which runs only when the level
    // is written. A text that cannot be built loses only its line.
    template <class Build>
    requires std::is_invocable_r_v<std::string, Build&>
    void debug(Build&& build) const noexcept { lazy(kDebugLevel, build); }
    template <class Build>
    requires std::is_invocable_r_v<std::string, Build&>
    void info(Build&& build) const noexcept { lazy(kInfoLevel, build); }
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
    // LoggerConstants::DEBUGGING and INFO, kept here so that the header stays light.
    static constexpr int32_t kDebugLevel = 3;
    static constexpr int32_t kInfoLevel = 4;

    void writeLine(int32_t level, std::string_view msg) const noexcept;
    template <class Build>
    void lazy(int32_t level, Build& build) const noexcept {
        if (!enabled(level)) return;
        try {
            const std::string text = build();
            writeLine(level, text);
        } catch (...) {
            // Out of memory, or a text that cannot be built: only this line is lost.
        }
    }

    std::string_view tag_;
};

// Hands a caught failure to IVornBridgeSpecific::analyticsLogException of Vorn::instance().
// Without an entry object or host there is nobody to tell and nothing happens; a sink that fails
// is logged under the tag "vorn" and otherwise ignored.
void reportToHost(const std::exception_ptr& e) noexcept;

}  // namespace VornCore
