// BridgeSpecific's key/value store: files "<Documents>/vorn/<key>.json", the user-defaults
// fallback of a load, whole replacement, and the keys it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "BridgeSpecific.h"
#include "SdkTest.h"
#include "appdirs/AppDirectories.h"
#include "core/vitals/fileManager/PlatformFileFunctions.h"
#include "userdefaults/UserDefaults.h"

namespace {

namespace fs = std::filesystem;
using VornFlutterBridge::BridgeSpecific;

class LocalStorageTest : public VornTest::SdkTest {
  protected:
    // Dereferences the documents directory, so it may be called only while one is available.
    fs::path dir() const { return fs::path(*VornPlatform::AppDirectories::documents()) / "vorn"; }
    // Reads the bytes unconverted. A missing file gives an empty text too, so a test that must
    // tell the two apart also checks that the file exists.
    std::string fileText(const std::string& key) const {
        std::ifstream in(dir() / (key + ".json"), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // With the error code, a directory that does not exist gives an empty list instead of an
    // exception. The order of the names is unspecified.
    std::vector<std::string> dirEntries() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir(), ec)) names.push_back(e.path().filename().string());
        return names;
    }

    BridgeSpecific specific{"g1"};
};

TEST_F(LocalStorageTest, RoundTripReplacesTheWholeFile) {
    // Makes sure that the first store has to create the directory itself.
    ASSERT_FALSE(fs::exists(dir()));
    specific.setToLocalStorage("progress", "{\"level\": 12, \"name\": \"K\u00e4the\"}");
    EXPECT_EQ(fileText("progress"), "{\"level\": 12, \"name\": \"K\u00e4the\"}");
    EXPECT_EQ(specific.loadFromLocalStorage("progress"), "{\"level\": 12, \"name\": \"K\u00e4the\"}");
    // Shorter than the first text, so a store that wrote over the old bytes without cutting the
    // file would leave a tail behind.
    specific.setToLocalStorage("progress", "short");
    EXPECT_EQ(specific.loadFromLocalStorage("progress"), "short");
    EXPECT_EQ(dirEntries(), std::vector<std::string>{"progress.json"});  // no temporary left behind
    EXPECT_TRUE(log.matching("Error").empty());
}

TEST_F(LocalStorageTest, EmptyTextIsStoredAndLoadedWithoutTheFallback) {
    // Gives the fallback something to return, so that treating an empty file as a missing one
    // would be noticed.
    VornPlatform::UserDefaults::standard().setString("blank", "from-defaults");
    specific.setToLocalStorage("blank", "");
    EXPECT_TRUE(fs::exists(dir() / "blank.json"));
    EXPECT_EQ(fs::file_size(dir() / "blank.json"), 0u);
    EXPECT_EQ(specific.loadFromLocalStorage("blank"), "");
    EXPECT_TRUE(log.matching("Error").empty());
}

TEST_F(LocalStorageTest, MissingFileFallsBackToUserDefaults) {
    VornPlatform::UserDefaults::standard().setString("legacy", "old value");
    // A value found in the user defaults counts as success and leaves no line. Only when both
    // places have nothing, as for "never" below, is the file error logged.
    EXPECT_EQ(specific.loadFromLocalStorage("legacy"), "old value");
    EXPECT_TRUE(log.lines().empty());
    // The fallback is read, never written.
    EXPECT_FALSE(fs::exists(dir() / "legacy.json"));

    EXPECT_EQ(specific.loadFromLocalStorage("never"), "");
    auto lines = log.matching("[Vorn>vorn.BridgeSpecific] => Error loading data: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("No such file or directory"), std::string::npos) << lines[0];
}

// Any read failure of a file that is there falls back to the user-defaults store, and is logged
// when that has nothing either.
TEST_F(LocalStorageTest, UnreadableFileFallsBack) {
    struct Case {
        std::string key;
        // Puts something unreadable at the path the key's file would have.
        std::function<void(const fs::path&)> make;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"bad",
         [](const fs::path& p) {
             // The length is 2 bytes plus the 9 characters of " not text". 0xff cannot occur in
             // UTF-8, so the check fails at the first byte.
             std::ofstream(p, std::ios::binary) << std::string("\xff\xfe not text", 11);
         },
         "is not UTF-8 text"},
        {"folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, "Is a directory"},
    };
    // The cases write into the directory directly, with no store before them that would have made
    // it.
    fs::create_directories(dir());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        c.make(dir() / (c.key + ".json"));
        log.clear();
        VornPlatform::UserDefaults::standard().setString(c.key, "rescued");
        EXPECT_EQ(specific.loadFromLocalStorage(c.key), "rescued");
        EXPECT_TRUE(log.lines().empty());
        // Second half of the case: with the default gone, the same read failure gives an empty
        // text and one line with its reason.
        VornPlatform::UserDefaults::standard().removeObject(c.key);
        EXPECT_EQ(specific.loadFromLocalStorage(c.key), "");
        auto lines = log.matching("[Vorn>vorn.BridgeSpecific] => Error loading data: ");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    }
}

// A key's file name may be as long as a file name can be; the temporary of its store is short.
TEST_F(LocalStorageTest, KeysUpToTheLongestFileNameAreStored) {
    // ".json" adds 5, so 250 gives a name of 255 bytes, the usual limit. A temporary named like
    // ".<key>.json.Qx12Zt" would add 8 more: 242 still fits with 255, 243 does not with 256.
    // Success at 243 and 250 therefore needs a shorter temporary name.
    for (size_t length : {242u, 243u, 250u}) {
        SCOPED_TRACE(length);
        const std::string key(length, 'k');
        log.clear();
        specific.setToLocalStorage(key, "long " + std::to_string(length));
        EXPECT_EQ(specific.loadFromLocalStorage(key), "long " + std::to_string(length));
        EXPECT_TRUE(log.matching("Error").empty());
    }
    EXPECT_EQ(dirEntries().size(), 3u);  // the three files, no temporary
    // One byte more and "<key>.json" itself is too long for a name.
    specific.setToLocalStorage(std::string(251, 'k'), "x");
    // 251 + 5 is 256. The log was last cleared before a store that went well, so the one line
    // found here is from this key.
    auto lines = log.matching("[Vorn>vorn.BridgeSpecific] => Error saving data: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("File name too long"), std::string::npos) << lines[0];
}

// What stores killed midway left: the key's own store replaces its temporary, the start-up
// removes all of them; the stored files stay.
TEST_F(LocalStorageTest, TemporariesOfKilledStoresAreRemoved) {
    fs::create_directories(dir());
    // Plays a store that died before its rename: writes 4096 bytes to the path the key's store
    // would use for its temporary, and returns the bare file name. It relies on temporaryPathFor
    // giving the same path for the same key.
    auto leftOver = [&](const std::string& key) {
        const std::string temp = VornCore::temporaryPathFor((dir() / (key + ".json")).string());
        std::ofstream(temp, std::ios::binary) << std::string(4096, 'h');
        return fs::path(temp).filename().string();
    };
    specific.setToLocalStorage("kept", "stored before");
    const std::string ofSaved = leftOver("saved");
    const std::string ofOther = leftOver("other");
    std::ofstream(dir() / ".legacy.json.Qx12Zt") << "half";  // the name an earlier version gave it

    // The store must cope with the file already in its way, and may touch only its own: the
    // temporary of "other" stays until the clean-up below.
    specific.setToLocalStorage("saved", "whole");
    EXPECT_EQ(fileText("saved"), "whole");
    EXPECT_FALSE(fs::exists(dir() / ofSaved));
    EXPECT_TRUE(fs::exists(dir() / ofOther));

    BridgeSpecific::removeStaleTemporaries();
    auto entries = dirEntries();
    // Directory order is unspecified, so the names are sorted before the comparison.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"kept.json", "saved.json"}));
    EXPECT_EQ(specific.loadFromLocalStorage("kept"), "stored before");
}

TEST_F(LocalStorageTest, RefusedKeysWriteNothing) {
    fs::create_directories(dir());
    // Lies exactly where the key "../outside" would lead from the store's directory, so an escape
    // would overwrite it.
    std::ofstream(fs::path(*VornPlatform::AppDirectories::documents()) / "outside.json") << "keep";
    // "x..y" is refused although it leads nowhere, so two dots in a row are enough. The explicit
    // length 7 keeps the zero byte inside the last key; without it the literal would end at "nul",
    // a plain name.
    const std::vector<std::string> refused = {"",   "a/b",        "/abs", "a\\b",
                                              "..", "../outside", "x..y", std::string("nul\0key", 7)};
    for (const auto& key : refused) {
        SCOPED_TRACE(key);
        log.clear();
        // Both directions refuse by themselves: the store logs one line and leaves the directory
        // empty, the load logs one and returns an empty text.
        specific.setToLocalStorage(key, "payload");
        EXPECT_EQ(log.matching("[Vorn>vorn.BridgeSpecific] => Error saving data: ").size(), 1u);
        EXPECT_TRUE(dirEntries().empty());
        log.clear();
        EXPECT_EQ(specific.loadFromLocalStorage(key), "");
        EXPECT_EQ(log.matching("Error loading data: ").size(), 1u);
    }
    std::ifstream kept(fs::path(*VornPlatform::AppDirectories::documents()) / "outside.json");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");
    // A refused key still reads the user-defaults store, and says it was refused.
    VornPlatform::UserDefaults::standard().setString("a/b", "defaults");
    log.clear();
    EXPECT_EQ(specific.loadFromLocalStorage("a/b"), "defaults");
    EXPECT_EQ(log.matching("Error loading data: the key is not a plain file name").size(), 1u);
    // Dots inside a name are fine.
    specific.setToLocalStorage("save.v2", "ok");
    EXPECT_EQ(specific.loadFromLocalStorage("save.v2"), "ok");
}

TEST_F(LocalStorageTest, NoDocumentsDirectory) {
    VornPlatform::UserDefaults::standard().setString("k", "defaults");
    // From here to the switch back, dir() must not be called, as there is no path to dereference.
    VornPlatform::AppDirectories::setDocumentsAvailable(false);
    specific.setToLocalStorage("k", "lost");
    EXPECT_EQ(log.matching("Error saving data: ").size(), 1u);
    // Shows that the text "lost" went nowhere and that the load still reaches the user defaults
    // without a directory.
    EXPECT_EQ(specific.loadFromLocalStorage("k"), "defaults");
    EXPECT_EQ(specific.loadFromLocalStorage("other"), "");
    VornPlatform::AppDirectories::setDocumentsAvailable(true);
    EXPECT_FALSE(fs::exists(dir() / "k.json"));
}

TEST_F(LocalStorageTest, DirectoryThatCannotBeMade) {
    fs::create_directories(*VornPlatform::AppDirectories::documents());
    // A regular file takes the name of the directory, so creating the directory fails. This has
    // its own message, different from "Error saving data".
    std::ofstream(dir()) << "a file where the directory should be";
    specific.setToLocalStorage("k", "v");
    EXPECT_EQ(log.matching("[Vorn>vorn.BridgeSpecific] => Error creating file: ").size(), 1u);
}

}  // namespace
