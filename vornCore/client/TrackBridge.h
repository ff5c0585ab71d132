#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VornExport.h"
#include "core/utils/OrderedTextMap.h"
#include "core/utils/TextMapView.h"

namespace VornCore {

class Track;
class TrackingEntry;

// The host's door to event tracking. It turns the host's string maps into tracking entries
// (cleaning their text fields), hands them and every other tracking command to its engine, and
// holds no tracking state of its own. The host makes one per process.
//
// Threads. The engine lives on the main thread: a call made there runs inline; a call from any
// other thread (the core's own counter events come back through the host's trackCounter) is
// handed to the main thread, in call order, and returns before the engine has seen it.
// getLastNTrackingStr from another thread waits until the main thread has built the text.
//
// No failure leaves an operation: each is logged at error level under TAG.
class VORN_CORE_API TrackBridge {
  public:
    static constexpr const char* TAG = "vorn.track.TrackBridge";

    using TrackingMap = VornCore::OrderedTextMap;
    // Called once when the worker pass is done: with null, or with the failure that ended it.
    using CompletionHandler = std::function<void(std::exception_ptr error)>;

    // Builds the tracking engine (with the sampling filter when `trFilterEnable`). Main thread.
    // When the engine cannot be built the failure is logged and every operation does nothing.
    explicit TrackBridge(bool trFilterEnable) noexcept;
    ~TrackBridge();
    TrackBridge(const TrackBridge&) = delete;
    TrackBridge& operator=(const TrackBridge&) = delete;

    // One event into the engine's normal intake; ignored when the map is absent or its "k" is
    // absent or empty.
    void trackEntry(const std::optional<TrackingMap>& tracking) noexcept;
    // One event sent at once, with the map's "refId" and "qvId"; "k" may be empty.
    void trackEntryImmediate(const std::optional<TrackingMap>& tracking) noexcept;
    // trackEntry for each map in order, then save(force); the number of maps handed over (0, and
    // no save, for an absent or empty list).
    int32_t trackEntries(const std::optional<std::vector<TrackingMap>>& list, bool force) noexcept;
    // trackEntries over maps whose texts the caller holds (the channel reads them in place from
    // the message they came in): the same steps and the same answer, with each text copied only
    // into its tracking entry. The texts need to live only for the call.
    int32_t trackEntries(std::span<const TextMapView> list, bool force) noexcept;
    // The engine's sync throttle, which decides whether an upload starts.
    void syncTracking(bool fromServerAck, bool force, const std::string& refId,
                      const std::string& qvId) noexcept;
    // Runs one upload pass in the background and calls `completionHandler` on the main thread once
    // it has handed its requests over (and paused 2 s). Returns at once.
    void syncTrackingUsingWorkManagerAwait(const std::string& refId, const std::string& qvId,
                                           CompletionHandler completionHandler) noexcept;
    // The diagnostic text of the last events; blocks until the database was read. "" on failure.
    std::string getLastNTrackingStr(const std::string& refId) noexcept;
    // Posts the identity map built from the host's map (absent or empty: nothing).
    void sendUpdateToDauMapping(const std::optional<TrackingMap>& tracking) noexcept;
    // Stores the queued events; a save soon after the previous one is skipped unless `force`.
    void save(bool force) noexcept;
    // Hands the country to the sampling filter when it is on.
    void updateCountry(const std::string& country) noexcept;

    // The engine (null when it could not be built).
    std::shared_ptr<Track> track() const noexcept { return track_; }

    // The text fields of an entry as the intake keeps them: the engine's field cleaning (":" to "-",
    // line feeds removed), then every "^" to "-", so that no text can end a record.
    static std::string cleanTextField(std::string_view value) noexcept;
    // `b` and `rid` as the intake keeps them: every ":" and "^" to "-", and every byte that starts
    // no well-formed UTF-8 sequence to U+FFFD.
    static std::string cleanIdField(std::string_view value) noexcept;

  private:
    // trackEntry of a present map, owned (TrackingMap) or viewed (TextMapView).
    template <class Map>
    void intake(const Map& tracking) noexcept;
    // The loop of trackEntries over a present list, then the save.
    template <class List>
    int32_t trackEach(const List& list, bool force) noexcept;
    // Runs `work` now on the main thread, or hands it to the main thread from any other.
    static void onMain(std::function<void()> work);
    // The engine, or null after logging that `operation` cannot run without one.
    const std::shared_ptr<Track>& engineFor(std::string_view operation) const;

    std::shared_ptr<Track> track_;
};

}  // namespace VornCore
