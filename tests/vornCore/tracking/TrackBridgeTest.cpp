// The host facade: building and cleaning entries, lists of events, calls from other threads, and
// the commands it passes on.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "TrackingTest.h"
#include "core/utils/Utf8.h"
#include "dispatch/MainQueue.h"

using VornCore::TrackBridge;
using VornTest::drainAll;
using VornTest::runMainUntil;
using VornTest::TrackingTest;

namespace {

// Colons separate the fields of a record, so a whole record of 13 fields has 12 of them. A higher
// count means that game text has added a field.
size_t colons(const std::string& s) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), ':'));
}

// The record of an event that carries only k and p.
std::string bareRecord(const std::string& refId, const std::string& k, const std::string& p) {
    // The cc is 0 and the build is empty, which is also what an event without those keys gets, so
    // the results can be compared with stored records directly.
    return VornCore::TrackingEntry(k, p, "", "", "", "", "", "", "", 0, "", 0, "", "")
        .getCompressedEntryWithRefId(refId);
}

}  // namespace

// Shows the cleaning rules case by case. ":" and "^" become "-" because they separate fields and
// records, "\n" is removed and "\r" stays. A cc is read only if the whole text is a number that
// fits: "+7" gives 7 and "-5" gives -5, while "12x", " 5" and twenty nines give 0.
TEST_F(TrackingTest, TheFacadeCleansTextFieldsAndReadsNumbersLeniently) {
    makeBridge();
    struct Case {
        TrackBridge::TrackingMap map;
        std::string k, p, c, co, oppId, b, rid;
        int64_t cc;
    } cases[] = {
        {{{"k", "a:b\n"},
          {"p", "x^y"},
          {"c", "1\r2"},
          {"co", "c:o"},
          {"oppId", "o^p"},
          {"b", "1:2^3"},
          {"rid", "r:^"},
          {"cc", "12x"}},
         "a-b",
         "x-y",
         "1\r2",
         "c-o",
         "o-p",
         "1-2-3",
         "r--",
         0},
        {{{"k", "\n"}, {"cc", "+7"}, {"t", "99"}}, "", "", "", "", "", "", "", 7},  // a "k" of line feeds
                                                                                    // passes
        {{{"k", "lvl"}, {"cc", "-5"}}, "lvl", "", "", "", "", "", "", -5},
        {{{"k", "lvl"}, {"cc", "99999999999999999999"}}, "lvl", "", "", "", "", "", "", 0},
        {{{"k", "lvl"}, {"cc", " 5"}, {"unknown", "x"}}, "lvl", "", "", "", "", "", "", 0},
    };
    // Serves both as the expected queue length and as the expected event number, as each case adds
    // one event.
    int32_t number = 0;
    for (const auto& c : cases) {
        facade().trackEntry(c.map);
        ASSERT_EQ(engine().pendingTracking().size(), static_cast<size_t>(++number));
        const auto& e = *engine().pendingTracking().back();
        EXPECT_EQ(e.k(), c.k);
        EXPECT_EQ(e.p(), c.p);
        EXPECT_EQ(e.c(), c.c);
        EXPECT_EQ(e.co(), c.co);
        EXPECT_EQ(e.oppId(), c.oppId);
        EXPECT_EQ(e.b(), c.b);
        EXPECT_EQ(e.rid(), c.rid);
        EXPECT_EQ(e.cc(), c.cc);
        // Only the filter fills in tfv, and it is off here.
        EXPECT_EQ(e.tfv(), "");
        EXPECT_EQ(e.t(), number);  // the engine numbers every event, whatever "t" held
    }
}

TEST_F(TrackingTest, EventsWithoutKAreIgnoredSilently) {
    makeBridge();
    facade().trackEntry(event("", "x"));
    // Covers the ways k can be missing: empty text, no such key, an empty map and no map. None of
    // them uses up an event number.
    facade().trackEntry(TrackBridge::TrackingMap{{"p", "x"}});
    facade().trackEntry(TrackBridge::TrackingMap{});
    facade().trackEntry(std::nullopt);
    drainAll();
    EXPECT_TRUE(engine().pendingTracking().empty());
    EXPECT_EQ(engine().trackingIndex(), 0);
    EXPECT_TRUE(log.matching("[Vorn>vorn.track.TrackBridge]").empty());
}

TEST_F(TrackingTest, GameTextCannotSplitOrForgeARecord) {
    makeBridge();
    // Each text carries separators that would end a field or start a second record if they got
    // through.
    facade().trackEntry(
        event("a^b", "x:y", {{"co", "fake^rid:k:p"}, {"oppId", "o\n^"}, {"rid", "r^1:2"}, {"b", "1^2:3"}}));
    uploadEverything();
    const auto received = receivedRecords();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(colons(received[0]), 12u);
    // The "\n" in "o\n^" disappears and the "^" turns into "-", which gives "o-". The forged
    // "fake^rid:k:p" stays inside its one field as "fake-rid-k-p".
    EXPECT_EQ(received[0], "r-1-2:a-b:x-y::::::1-2-3:0:o-:fake-rid-k-p:^");
}

TEST_F(TrackingTest, AListOfEventsIsTrackedInOrderThenSavedOnce) {
    makeBridge();
    // The flag asks for a save after the list, but with no list or an empty one there is nothing
    // to save and the result is 0.
    EXPECT_EQ(facade().trackEntries(std::nullopt, true), 0);
    EXPECT_EQ(facade().trackEntries(std::vector<TrackBridge::TrackingMap>{}, true), 0);
    drainAll();
    EXPECT_TRUE(log.matching("updateTrackingMetadata 1:").empty());  // no save

    const std::vector<TrackBridge::TrackingMap> list = {event("one"), TrackBridge::TrackingMap{{"p", "noK"}},
                                                        event("two")};
    // The result is the length of the list, not the number of events tracked: the entry without k
    // is counted here but is neither stored nor numbered.
    EXPECT_EQ(facade().trackEntries(list, true), 3);
    drainAll();
    EXPECT_EQ(log.matching("updateTrackingMetadata 1:").size(), 1u);
    EXPECT_EQ(storedRecords(),
              (std::vector<std::string>{bareRecord("", "one", ""), bareRecord("", "two", "")}));
    EXPECT_EQ(engine().trackingIndex(), 2);
}

// The channel's form of the list: views of texts that live only for the call. The entries keep
// copies, so texts changed after the call change nothing that is stored.
TEST_F(TrackingTest, AListOfViewedEventsIsTrackedLikeAListOfMaps) {
    makeBridge();
    EXPECT_EQ(facade().trackEntries(std::span<const VornCore::TextMapView>(), true), 0);
    drainAll();
    EXPECT_TRUE(log.matching("updateTrackingMetadata 1:").empty());  // no save

    // These strings own the characters that the entries and maps below merely point to, as pairs
    // of key and value.
    std::string texts[] = {"k", "one", "p", "noK", "k", "two", "p", "two:p"};
    using Entry = VornCore::TextMapView::value_type;
    const Entry entries[] = {
        {texts[0], texts[1]}, {texts[2], texts[3]}, {texts[4], texts[5]}, {texts[6], texts[7]}};
    // Cuts the four pairs into three maps of 1, 1 and 2 pairs. The second has only a "p" and is
    // skipped.
    const VornCore::TextMapView maps[] = {VornCore::TextMapView(std::span(entries, 1)),
                                          VornCore::TextMapView(std::span(entries + 1, 1)),
                                          VornCore::TextMapView(std::span(entries + 2, 2))};
    EXPECT_EQ(facade().trackEntries(maps, true), 3);
    // Overwrites the characters in place before the main queue runs. If the engine still held
    // views by then, "#" would turn up in the stored records.
    for (std::string& text : texts) text.assign(text.size(), '#');
    drainAll();
    EXPECT_EQ(log.matching("updateTrackingMetadata 1:").size(), 1u);
    EXPECT_EQ(storedRecords(),
              (std::vector<std::string>{bareRecord("", "one", ""), bareRecord("", "two", "two-p")}));
    EXPECT_EQ(engine().trackingIndex(), 2);
}

TEST_F(TrackingTest, CallsFromAnotherThreadReachTheEngineOnTheMainThreadInOrder) {
    makeBridge();
    std::atomic<bool> tracked{false};
    std::thread host([&] {
        for (int i = 0; i < 100; ++i) facade().trackEntry(event("bg", std::to_string(i)));
        tracked = true;
    });
    while (!tracked) std::this_thread::yield();
    host.join();
    EXPECT_TRUE(engine().pendingTracking().empty());  // handed over, not run on the caller's thread
    drainAll();
    ASSERT_EQ(engine().pendingTracking().size(), 100u);
    for (size_t i = 0; i < 100; ++i) {
        EXPECT_EQ(engine().pendingTracking()[i]->p(), std::to_string(i));
        // Numbers are given in the order of the calls, so event 0 has number 1 and event 99 has
        // number 100.
        EXPECT_EQ(engine().pendingTracking()[i]->t(), static_cast<int>(i) + 1);
    }

    // A text wanted on another thread is built on the main thread while that thread waits.
    auto text = std::async(std::launch::async, [&] { return facade().getLastNTrackingStr(kRefId); });
    // The main thread has to keep running its queue while it polls. Calling get() right away would
    // block it, and the other thread would wait for it without end.
    runMainUntil([&] { return text.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const std::string last = text.get();
    // Each record ends in one "^", so 100 of them mean 100 records. The first is the oldest event,
    // with the refId in place of its missing rid.
    EXPECT_EQ(std::count(last.begin(), last.end(), '^'), 100);
    EXPECT_EQ(last.substr(0, last.find('^') + 1), bareRecord(kRefId, "bg", "0"));
}

TEST_F(TrackingTest, SyncCommandsArePassedOnWithTheirLogLines) {
    makeBridge();
    facade().syncTracking(true, false, "", "");
    drainAll();
    EXPECT_TRUE(log.contains(
        "[Vorn>vorn.track.TrackBridge] => vorn.track.TrackBridge.syncTracking : fromServerAck => true : "
        "force => false : refId =>  : qvId => "));
    EXPECT_EQ(engine().syncSkipCount(), 1);  // no refId and no force: refused

    trackMany(3);
    facade().save(true);
    drainAll();
    std::atomic<int> completions{0};
    // Starts out as a real exception, so that a null value at the end proves the callback ran and
    // reported success.
    std::exception_ptr failure = std::make_exception_ptr(std::runtime_error("not called"));
    facade().syncTrackingUsingWorkManagerAwait(kRefId, kQvId, [&](std::exception_ptr e) {
        EXPECT_TRUE(VornPlatform::MainQueue::shared().isMainThread());
        failure = e;
        ++completions;
    });
    // The callback runs on the main thread, which is still busy with this test, so it cannot have
    // run yet.
    EXPECT_EQ(completions, 0);  // returns at once
    runMainUntil([&] { return completions > 0; });
    drainAll();
    // Checked again after a further drain, to catch a callback that runs twice.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(failure, nullptr);
    EXPECT_EQ(receivedRecords().size(), 3u);
    EXPECT_TRUE(rowIds().empty());
    EXPECT_TRUE(log.contains(
        "[Vorn>vorn.track.TrackBridge] => syncTrackingUsingWorkManagerAwait: refId => REF1 : qvId => QV1"));
    EXPECT_TRUE(
        log.contains("[Vorn>vorn.track.TrackBridge] => syncTrackingUsingWorkManagerAwait: Process Done"));
}

TEST_F(TrackingTest, ASecondFacadeUsesTheEngineThatExists) {
    makeBridge();
    TrackBridge second(true);
    EXPECT_EQ(second.track(), facade().track());
    EXPECT_EQ(log.matching("a tracking engine exists in this process").size(), 1u);
    // Alternates between the facades: odd numbers go through the second, even ones through the
    // first. All 300 land in the one shared queue, so a save through either facade stores them
    // all.
    for (int i = 0; i < 300; ++i) {
        (i % 2 ? second : facade())
            .trackEntry(event("two", std::to_string(i), {{"rid", "rid1"}, {"b", "100"}}));
    }
    second.save(true);
    runMainUntil([&] { return engine().pendingTracking().empty(); });
    drainAll();
    EXPECT_EQ(storedRecords().size(), 300u);
}

TEST_F(TrackingTest, InvalidUtf8InRidOrBuildIsRepairedAtIntake) {
    makeBridge();
    // "\xff" and "\xfe" can never occur in UTF-8, and "\xc3" begins a two-byte character whose
    // second byte is missing.
    facade().trackEntry(event("u", "1", {{"rid", std::string("r\xff\xfe:1")}, {"b", std::string("7\xc3")}}));
    facade().save(true);
    runMainUntil([&] { return engine().pendingTracking().empty(); });
    drainAll();
    const auto stored = storedRecords();
    ASSERT_EQ(stored.size(), 1u);
    // Each bad byte becomes one replacement character, EF BF BD, and the ":" becomes "-" as usual.
    // The check of the whole record below covers the build as well.
    EXPECT_EQ(stored[0].substr(0, stored[0].find(':')), "r\xEF\xBF\xBD\xEF\xBF\xBD-1");
    EXPECT_TRUE(VornCore::Utf8::isValid(stored[0]));
}
