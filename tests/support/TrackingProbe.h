#pragma once

#include <cstdint>
#include <string>

namespace VornTest {

// What a host in tests and the main job reads to account for its events, in one place, so that it
// does not reach the tracking engine through the plug-in's routers: the path of the SDK's tracking
// database (for a connection of the host's own, see SqliteFileReader), the events the engine holds
// in memory and has not stored yet, the events it dropped, and a count of the store's writes. The engine is
// the process's first one (Track::instance()). Main thread: the engine's queues live there.
class TrackingProbe {
  public:
    TrackingProbe() = delete;

    // A tracking engine is running.
    static bool running() noexcept;
    // Where the SDK keeps its tracking database; "" when the app's folders are not known.
    static std::string databasePath() noexcept;
    // Events queued in memory, not stored yet (both tables); 0 without an engine.
    static uint64_t queuedEvents() noexcept;
    // Events the engine dropped since it started (both tables); 0 without an engine.
    static uint64_t droppedEvents() noexcept;

    // Starts counting the commits that write either tracking table (a save, a delete of
    // acknowledged rows), so that a host can wait for what the store did rather than poll it. Each
    // such commit also wakes the main queue, so a MainQueue::runUntil that waits on writes() sees
    // it at once. The first call registers; later ones do nothing. False when the tracking
    // database is not open.
    static bool watchWrites() noexcept;
    // The commits counted since watchWrites(); any thread.
    static uint64_t writes() noexcept;
};

}  // namespace VornTest
