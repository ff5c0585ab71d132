/*
 * Checks a store that keeps named text files in the Documents directory under a "flutter-" prefix,
 * together with the free functions that read, write and sync files at a given path. The tests
 * compare what the store answers with what the file system and the captured log show. Store calls
 * turn a failure into a log line plus a neutral value or an exception pointer, whereas the free
 * write and sync functions throw. An asynchronous write has to be followed by drainAll before its
 * outcome is looked at.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "ScopedControls.h"
#include "SdkTest.h"
#include "TestFiles.h"
#include "appdirs/AppDirectories.h"
#include "core/utils/FailureText.h"
#include "core/utils/TimeUtils.h"
#include "core/vitals/fileManager/FileManager.h"
#include "core/vitals/fileManager/PlatformFileFunctions.h"

namespace fs = std::filesystem;
using VornCore::FileManager;

namespace {

// Dereferences the result unchecked, so it may be called only while the platform names a Documents
// directory. The test that takes the directory away calls this again only after giving it back.
std::string documents() {
    return *VornPlatform::AppDirectories::documents();
}

// Files in `dir` whose names start with "." (left-over temporary files of a write).
std::vector<std::string> hiddenFiles(const fs::path& dir) {
    // The iteration does not descend, so a temporary file left in a subdirectory would not be
    // found here.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().front() == '.') out.push_back(e.path().string());
    return out;
}

class FileManagerTest : public VornTest::SdkTest {
  protected:
    FileManager files;
};

}  // namespace

TEST_F(FileManagerTest, ModuleFilesLiveInDocumentsUnderTheFlutterPrefixAndAreReplacedWhole) {
    // The long content goes first: if the second, much shorter write reused the file without
    // truncating it, a tail of x would remain. A null result means that the write succeeded.
    EXPECT_EQ(files.writeFileAsString("g1-prod-QVRuntime.json", std::string(5000, 'x')), nullptr);
    files.writeFileAsString("g1-prod-QVRuntime.json", "{\"v\":\"é\"}");
    EXPECT_EQ(VornTest::readFile(documents() + "/flutter-g1-prod-QVRuntime.json"), "{\"v\":\"é\"}");
    EXPECT_EQ(files.readFileAsString("g1-prod-QVRuntime.json"), "{\"v\":\"é\"}");

    // Existence and size are checked on disk because reading gives "" for a missing file as well,
    // so the read alone would not prove that the file was created.
    files.writeFileAsString("empty.json", "");
    EXPECT_TRUE(fs::exists(documents() + "/flutter-empty.json"));
    EXPECT_EQ(fs::file_size(documents() + "/flutter-empty.json"), 0u);
    EXPECT_EQ(files.readFileAsString("empty.json"), "");

    EXPECT_EQ(files.getAppPath(), documents());
    EXPECT_TRUE(hiddenFiles(documents()).empty()) << "a temporary file was left behind";
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FileManagerTest, ANameWithASlashCreatesTheSubdirectory) {
    // The prefix goes before the whole name, not before its last part, so the directory is called
    // flutter-state and the file in it stays one.json.
    files.writeFileAsString("state/one.json", "1");
    EXPECT_EQ(VornTest::readFile(documents() + "/flutter-state/one.json"), "1");
    EXPECT_EQ(files.readFileAsString("state/one.json"), "1");
}

// A missing file is an ordinary state, as on a first start, so the store answers with neutral
// values and logs nothing.
TEST_F(FileManagerTest, AMissingFileReadsEmptyWithModificationTimeZeroAndNoLogLine) {
    EXPECT_EQ(files.readFileAsString("never-written.json"), "");
    EXPECT_EQ(files.getLastModified("never-written.json"), 0);
    EXPECT_EQ(files.readFileAtPath(documents() + "/nothing-here"), "");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FileManagerTest, LastModifiedIsTheWriteTimeInMilliseconds) {
    files.writeFileAsString("t.json", "x");
    int64_t now = VornCore::getCurrentTimeStampMs();
    int64_t modified = files.getLastModified("t.json");
    // The absolute difference is used because the file system's stamp and the clock read here need
    // not agree exactly.
    EXPECT_LE(std::llabs(now - modified), 1000);
    EXPECT_GT(modified, 1'600'000'000'000);  // milliseconds, not seconds
}

TEST_F(FileManagerTest, BytesThatAreNotUtf8ReadAsEmpty) {
    // 0xC3 opens a two-byte sequence, but 0x28 is a plain "(" and cannot continue it, so the whole
    // file is rejected, including the valid "ok" before it.
    VornTest::writeFile(documents() + "/flutter-bad.json", "ok\xC3\x28");
    EXPECT_EQ(files.readFileAsString("bad.json"), "");
    EXPECT_EQ(files.readFileAtPath(documents() + "/flutter-bad.json"), "");
}

TEST(FileBytes, AreTextOnlyWhenTheyAreUtf8) {
    // 0xC3 0xA9 is the two-byte form of é.
    EXPECT_EQ(VornCore::string({'c', 'a', 'f', 0xC3, 0xA9}), std::optional<std::string>("caf\xC3\xA9"));
    // No bytes make a valid empty text, which callers must keep apart from nullopt, the answer for
    // bytes that are not text.
    EXPECT_EQ(VornCore::string({}), std::optional<std::string>(""));
    // A lone 0xE9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence that never comes.
    EXPECT_EQ(VornCore::string({'c', 'a', 'f', 0xE9}), std::nullopt);
    EXPECT_EQ(VornCore::nsData("a+b"), (std::vector<uint8_t>{'a', '+', 'b'}));
}

TEST_F(FileManagerTest, PathsHoldingAssetsAreReadFromTheFlutterAssets) {
    const std::string assets = VornPlatform::AppDirectories::flutterAssetsPath();
    VornTest::writeFile(assets + "/assets/exp/config.json", "from assets");
    // The directory name merely contains "assets", which is enough to send the path to the Flutter
    // assets.
    VornTest::writeFile(assets + "/games/myassetsdir/f.json", "inside a longer name");
    // The match is case sensitive: "Assets" does not count, so this absolute path is opened
    // unchanged. Were it redirected, the read would find nothing and give "".
    const std::string plainDir = appRoot() + "/Plain/Assets";
    VornTest::writeFile(plainDir + "/f.json", "capital A: read as it stands");

    struct Case {
        std::string path, expected;
    };
    // Paths here are as a caller passes them; the first two are relative to the assets directory
    // written to above. The last one has no file behind it and reads as empty.
    const std::vector<Case> cases = {
        {"assets/exp/config.json", "from assets"},
        {"games/myassetsdir/f.json", "inside a longer name"},
        {plainDir + "/f.json", "capital A: read as it stands"},
        {"assets/missing.json", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(files.readFileAtPath(c.path), c.expected) << c.path;
}

TEST_F(FileManagerTest, AsyncWriteReturnsAtOnceAndLandsInTheBackground) {
    files.writeFileAsStringAsync("async.json", "later");
    // Waits for the background write; without this the read could run before the file exists and
    // see "".
    VornTest::drainAll();
    EXPECT_EQ(files.readFileAsString("async.json"), "later");
}

TEST_F(FileManagerTest, WithoutDocumentsEveryOperationFailsLoggedAndNothingIsWrittenElsewhere) {
    VornPlatform::AppDirectories::setDocumentsAvailable(false);
    // getAppPath answers the text "null" when there is no directory. If a write used that text as
    // a folder, its file would land in null/ below the working directory.
    const fs::path cwdNull = fs::current_path() / "null";
    // Noted beforehand, so that a null/ entry which was already there does not fail the check at
    // the end.
    const bool nullExisted = fs::exists(cwdNull);

    files.writeFileAsString("x.json", "data");
    files.writeFileAsStringAsync("y.json", "data");
    EXPECT_EQ(files.readFileAsString("x.json"), "");
    EXPECT_EQ(files.getLastModified("x.json"), 0);
    EXPECT_EQ(files.getAppPath(), "null");
    VornTest::drainAll();

    const std::string why = "std::runtime_error: the platform names no Documents directory";
    // Order matters in this comparison. The asynchronous write's line stands before those of the
    // reads called after it, so its missing directory has to be reported during the call and not
    // later from the background. getAppPath adds no line of its own.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[Vorn>vorn.fileManager] => writeFileAsString : " + why,
                               "[Vorn>vorn.fileManager] => writeFileAsStringAsync : " + why,
                               "[Vorn>vorn.fileManager] => error in readFileAsString : " + why,
                               "[Vorn>vorn.fileManager] => getLastModified : " + why,
                           }));
    EXPECT_EQ(fs::exists(cwdNull), nullExisted) << "wrote below a relative null/ path";

    // Once the platform names the directory again the store uses it.
    VornPlatform::AppDirectories::setDocumentsAvailable(true);
    // The same store object works again, so it must look the directory up for each operation and
    // not remember the earlier failure.
    files.writeFileAsString("x.json", "data");
    EXPECT_EQ(VornTest::readFile(documents() + "/flutter-x.json"), "data");
}

TEST_F(FileManagerTest, AFailedWriteIsLoggedLeavesNoTemporaryFileAndKeepsTheOldContent) {
    fs::create_directories(documents() + "/flutter-blocked");  // a directory where the file should go
    EXPECT_NE(files.writeFileAsString("blocked", "data"), nullptr) << "the failure is returned";
    files.writeFileAsStringAsync("blocked", "data");
    VornTest::drainAll();
    // Fatal on a mismatch, because the lines are indexed right below.
    ASSERT_EQ(log.lines().size(), 2u);
    // rfind with position 0 tests for a prefix; the rest of the line depends on the path and the
    // system's wording.
    EXPECT_EQ(log.lines()[0].rfind(
                  "[Vorn>vorn.fileManager] => writeFileAsString : std::system_error: cannot replace ", 0),
              0u)
        << log.lines()[0];
    EXPECT_EQ(
        log.lines()[1].rfind("[Vorn>vorn.fileManager] => writeFileAsStringAsync : std::system_error: ", 0),
        0u)
        << log.lines()[1];
    // The failed writes must leave the obstacle as it was, not delete it to make room.
    EXPECT_TRUE(fs::is_directory(documents() + "/flutter-blocked"));
    EXPECT_TRUE(hiddenFiles(documents()).empty());
}

TEST_F(FileManagerTest, ConcurrentWritesAreAtomicForReaders) {
    // The two contents differ in both length and letter, so a truncated file, or one mixed from
    // two writes, equals neither.
    const std::string a(200'000, 'a');
    const std::string b(50'000, 'b');
    // The file has to exist before the reader starts, since a missing file reads as "" and would
    // look like a torn write.
    files.writeFileAsString("shared.json", a);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w] {
            // The writers run in opposite phase: at i = 0 writer 0 writes b and writer 1 writes a,
            // and at i = 1 they swap. Different contents therefore compete for the file
            // throughout.
            for (int i = 0; i < 40; ++i) files.writeFileAsString("shared.json", (i + w) % 2 ? a : b);
        });
    }
    std::thread reader([&] {
        while (!stop) {
            std::string seen = files.readFileAsString("shared.json");
            // A failed ASSERT returns from this lambda only, so the reader ends early but can
            // still be joined below.
            ASSERT_TRUE(seen == a || seen == b)
                << "a reader saw a partial or mixed file of " << seen.size() << " bytes";
        }
    });
    // The writers are joined before stop is set, which keeps the reader going for as long as files
    // are being replaced.
    for (auto& t : writers) t.join();
    stop = true;
    reader.join();
    EXPECT_TRUE(hiddenFiles(documents()).empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FileManagerTest, FreeFunctionsWorkOnAnyPath) {
    const std::string path = appRoot() + "/deep/er/file.txt";
    // Neither deep nor er exists yet, so the write has to create the missing parent directories.
    VornCore::writeAsString(path, "free");
    EXPECT_EQ(VornCore::readAsString(path), "free");
    EXPECT_GT(VornCore::lastModified(path), 0);
    EXPECT_EQ(VornCore::lastModified(appRoot() + "/absent"), 0);
    EXPECT_EQ(VornCore::getModifiedFileName("QVRuntime.json"), "flutter-QVRuntime.json");
    // The free function throws, where the member of the store hands its failure back as an
    // exception pointer.
    EXPECT_THROW(VornCore::writeAsString(appRoot() + "/deep", "over a directory"), std::system_error);
}

// Every name the store is given stays below Documents; only readFileAtPath takes any path.
TEST_F(FileManagerTest, NamesThatWouldLeaveTheDocumentsFolderAreRefusedAndNothingIsWritten) {
    const std::string outside = VornTest::makeTempDir("vorn-outside");
    // Any ".." component is refused, even where the path would not climb above Documents: "a/.."
    // leads back to Documents itself. Absolute names are refused too, although the prefix would
    // make them relative.
    const std::vector<std::string> refused = {
        "sub/../../../../escaped.json", "../escaped.json", "..", "a/..", "a/../../escaped.json",
        outside + "/escaped.json",      "/escaped.json",
    };
    for (const auto& name : refused) {
        SCOPED_TRACE(name);
        // Cleared for each name, so the comparison below sees exactly the four lines of this
        // round.
        log.clear();
        files.writeFileAsString(name, "data");
        files.writeFileAsStringAsync(name, "data");
        EXPECT_EQ(files.readFileAsString(name), "");
        EXPECT_EQ(files.getLastModified(name), 0);
        VornTest::drainAll();
        const std::string reason = "std::invalid_argument: the file name \"" + name +
                                   "\" is refused: it must be relative and hold no \"..\"";
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "[Vorn>vorn.fileManager] => writeFileAsString : " + reason,
                                   "[Vorn>vorn.fileManager] => writeFileAsStringAsync : " + reason,
                                   "[Vorn>vorn.fileManager] => error in readFileAsString : " + reason,
                                   "[Vorn>vorn.fileManager] => getLastModified : " + reason,
                               }));
    }
    EXPECT_TRUE(fs::is_empty(outside));
    // The refused names climb by different amounts, so every level from Documents upwards is
    // searched. The loop stops before the root, which the check of the parent covers.
    for (fs::path dir = documents(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        EXPECT_FALSE(fs::exists(dir / "escaped.json")) << dir;
        EXPECT_FALSE(fs::exists(dir.parent_path() / "escaped.json")) << dir;
    }

    // Names that only look alike stay inside and are written.
    for (const std::string name : {"a..b.json", "..hidden/x.json", "sub/./x..json"}) {
        // The rule looks at whole path components: dots inside a longer name such as "a..b.json"
        // are fine, and so is a single "." component.
        files.writeFileAsString(name, "kept");
        EXPECT_EQ(VornTest::readFile(documents() + "/flutter-" + name), "kept") << name;
    }

    // readFileAtPath reads any path, as it always did.
    VornTest::writeFile(outside + "/readable.json", "outside");
    EXPECT_EQ(files.readFileAtPath(outside + "/readable.json"), "outside");
    fs::remove_all(outside);
}

// What is at a module file's path decides between a first start (no failure) and damage.
TEST_F(FileManagerTest, TheCheckedReadTellsADamagedFileFromAMissingOne) {
    struct Case {
        std::string name;
        // Puts at the given path whatever the case needs, from nothing at all to a directory or a
        // pipe.
        std::function<void(const std::string& path)> make;
        std::string text;     // what is read
        std::string failure;  // part of the failure's text; "" for none
    };
    const std::vector<Case> cases = {
        {"missing", [](const std::string&) {}, "", ""},
        {"empty", [](const std::string& p) { VornTest::writeFile(p, ""); }, "", ""},
        {"text", [](const std::string& p) { VornTest::writeFile(p, "{\"v\":\"\xC3\xA9\"}"); },
         "{\"v\":\"\xC3\xA9\"}", ""},
        {"one invalid byte", [](const std::string& p) { VornTest::writeFile(p, "{\"arr\":[\xE9]}"); }, "",
         "is not UTF-8 text"},
        {"directory", [](const std::string& p) { fs::create_directories(p); }, "", "Is a directory"},
        // Refused at once, not waited on for a writer.
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "",
         "Invalid argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the index from the address of c, which works only because the loop binds c by
        // reference. The missing file becomes case-0.json and the pipe case-5.json, so no case
        // finds another's file.
        const std::string name = "case-" + std::to_string(&c - cases.data()) + ".json";
        c.make(documents() + "/flutter-" + name);
        log.clear();
        // A value no case expects: the checked read must overwrite its output even when it fails,
        // or old text would pass for the file's content.
        std::string text = "stale";
        std::exception_ptr failure = files.readFileChecked(name, text);
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(log.lines().empty()) << "the checked read leaves the logging to its caller";
        if (c.failure.empty()) {
            EXPECT_EQ(failure, nullptr) << VornCore::failureText(failure);
        } else {
            ASSERT_NE(failure, nullptr);
            EXPECT_NE(VornCore::failureText(failure).find(c.failure), std::string::npos)
                << VornCore::failureText(failure);
        }
        // The plain read answers the same text and logs what is damaged, never what is missing.
        EXPECT_EQ(files.readFileAsString(name), c.text);
        // The log was empty after the checked read, so a line counted here comes from the plain
        // read.
        EXPECT_EQ(log.matching("error in readFileAsString : ").size(), c.failure.empty() ? 0u : 1u);
    }
}

TEST_F(FileManagerTest, AFileSetAsideKeepsItsBytesUnderANameSayingWhyAndWhen) {
    // The clock is pinned because the new name contains the time down to the millisecond.
    VornTest::ScopedClock clock(1'700'000'000'000);  // 2023-11-14T22:13:20.000Z
    const std::string base = documents() + "/flutter-u.json";
    VornTest::writeFile(base, "first \xE9");
    // Returns the full new path: the old one, then a dot, the reason, a dash and the UTC time. The
    // bytes are moved as they are, even though they are not valid UTF-8.
    EXPECT_EQ(files.setFileAside("u.json", "unreadable"), base + ".unreadable-20231114T221320.000Z");
    EXPECT_FALSE(fs::exists(base));
    EXPECT_EQ(VornTest::readFile(base + ".unreadable-20231114T221320.000Z"), "first \xE9");

    // The same moment again: the earlier copy is kept too.
    VornTest::writeFile(base, "second");
    // The first name is taken, so "-2" is added. Without it the second move would overwrite the
    // earlier copy.
    EXPECT_EQ(files.setFileAside("u.json", "unreadable"), base + ".unreadable-20231114T221320.000Z-2");
    EXPECT_EQ(VornTest::readFile(base + ".unreadable-20231114T221320.000Z"), "first \xE9");
    EXPECT_EQ(VornTest::readFile(base + ".unreadable-20231114T221320.000Z-2"), "second");
    EXPECT_TRUE(log.lines().empty());

    // Nothing there, or no file: nothing moves, and the store says why.
    fs::create_directories(documents() + "/flutter-d.json");
    // u.json was moved away just above and d.json is a directory; both give an empty path and one
    // log line.
    EXPECT_EQ(files.setFileAside("u.json", "unreadable"), "");
    EXPECT_EQ(files.setFileAside("d.json", "unreadable"), "");
    EXPECT_TRUE(fs::is_directory(documents() + "/flutter-d.json"));
    EXPECT_EQ(
        log.matching("[Vorn>vorn.fileManager] => setFileAside : std::system_error: cannot set aside ").size(),
        2u);
}

TEST(WholeFileWrites, ATemporaryLeftByAKilledWriteIsReplacedByTheNextWriteOfItsFile) {
    const std::string dir = VornTest::makeTempDir();
    const std::string target = dir + "/" + std::string(250, 'k') + ".json";  // 255 bytes: the longest name
    const std::string temp = VornCore::temporaryPathFor(target);
    EXPECT_EQ(fs::path(temp).parent_path(), fs::path(dir));
    // The target's name already has the full 255 bytes, so a temporary name made by adding to it
    // would be too long. The limit of 13 fits a short fixed form such as ".0123abcd.tmp".
    EXPECT_LE(fs::path(temp).filename().string().size(), 13u);
    // Different targets need different temporaries, or writes of two files in one directory could
    // overwrite each other's data.
    EXPECT_NE(VornCore::temporaryPathFor(dir + "/other.json"), temp);

    // Placed exactly where the next write puts its temporary, and much longer than the new
    // content, so leftover bytes would show up in the target.
    VornTest::writeFile(temp, std::string(100'000, 'h'));  // half a write, its process killed
    VornCore::writeAsString(target, "whole");
    EXPECT_EQ(VornTest::readFile(target), "whole");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{fs::path(target).filename().string()});
    fs::remove_all(dir);
}

TEST(WholeFileWrites, StaleTemporariesAreRemovedAndNothingElse) {
    const std::string dir = VornTest::makeTempDir();
    // Taken from the real naming function, so this entry follows if the form of the name changes.
    const std::string ours = fs::path(VornCore::temporaryPathFor(dir + "/k.json")).filename().string();
    struct Entry {
        std::string name;
        bool directory;
        bool removed;
    };
    // The kept files are near misses: ".k.json.Ab12" ends in four characters instead of six,
    // ".k.txt.Ab12Cd" does not belong to a .json file, and the X in ".0123abcX.tmp" is not a hex
    // digit.
    const std::vector<Entry> entries = {
        {ours, false, true},
        {".k.json.Ab12Cd", false, true},  // the temporary of an earlier form of the write
        {"k.json", false, false},
        {".profile", false, false},
        {".k.json.Ab12", false, false},
        {".k.txt.Ab12Cd", false, false},
        {".0123abcd.tmp", true, false},  // a directory is nobody's temporary
        {".0123abcX.tmp", false, false},
    };
    for (const auto& e : entries) {
        if (e.directory) {
            fs::create_directories(dir + "/" + e.name);
        } else {
            VornTest::writeFile(dir + "/" + e.name, "x");
        }
    }
    // Two entries are marked as removed, the current form and the earlier one.
    EXPECT_EQ(VornCore::removeStaleTemporaries(dir), 2u);
    for (const auto& e : entries) EXPECT_EQ(fs::exists(dir + "/" + e.name), !e.removed) << e.name;
    // A directory that does not exist has nothing to remove; it counts as 0 and does not throw.
    EXPECT_EQ(VornCore::removeStaleTemporaries(dir + "/absent"), 0u);
    fs::remove_all(dir);
}

TEST(WholeFileWrites, TheDirectorySyncFailsOnlyWhereThereIsNoDirectory) {
    const std::string dir = VornTest::makeTempDir();
    EXPECT_NO_THROW(VornCore::syncDirectory(dir));
    VornTest::writeFile(dir + "/f", "x");
    // An existing path is not enough: a regular file must be rejected as well.
    EXPECT_THROW(VornCore::syncDirectory(dir + "/f"), std::system_error);
    EXPECT_THROW(VornCore::syncDirectory(dir + "/absent"), std::system_error);
    fs::remove_all(dir);
}
