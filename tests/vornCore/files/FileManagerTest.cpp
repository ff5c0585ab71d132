#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "SdkTest.h"
#include "TestFiles.h"
#include "appdirs/AppDirectories.h"
#include "core/utils/TimeUtils.h"
#include "core/vitals/fileManager/FileManager.h"
#include "core/vitals/fileManager/PlatformFileFunctions.h"

namespace fs = std::filesystem;
using VornCore::FileManager;

namespace {

std::string documents() {
    return *VornPlatform::AppDirectories::documents();
}

// Files in `dir` whose names start with "." (left-over temporary files of a write).
std::vector<std::string> hiddenFiles(const fs::path& dir) {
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
    files.writeFileAsString("g1-prod-QVRuntime.json", std::string(5000, 'x'));
    files.writeFileAsString("g1-prod-QVRuntime.json", "{\"v\":\"é\"}");
    EXPECT_EQ(VornTest::readFile(documents() + "/flutter-g1-prod-QVRuntime.json"), "{\"v\":\"é\"}");
    EXPECT_EQ(files.readFileAsString("g1-prod-QVRuntime.json"), "{\"v\":\"é\"}");

    files.writeFileAsString("empty.json", "");
    EXPECT_TRUE(fs::exists(documents() + "/flutter-empty.json"));
    EXPECT_EQ(fs::file_size(documents() + "/flutter-empty.json"), 0u);
    EXPECT_EQ(files.readFileAsString("empty.json"), "");

    EXPECT_EQ(files.getAppPath(), documents());
    EXPECT_TRUE(hiddenFiles(documents()).empty()) << "a temporary file was left behind";
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FileManagerTest, ANameWithASlashCreatesTheSubdirectory) {
    files.writeFileAsString("state/one.json", "1");
    EXPECT_EQ(VornTest::readFile(documents() + "/flutter-state/one.json"), "1");
    EXPECT_EQ(files.readFileAsString("state/one.json"), "1");
}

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
    EXPECT_LE(std::llabs(now - modified), 1000);
    EXPECT_GT(modified, 1'600'000'000'000);  // milliseconds, not seconds
}

TEST_F(FileManagerTest, BytesThatAreNotUtf8ReadAsEmpty) {
    VornTest::writeFile(documents() + "/flutter-bad.json", "ok\xC3\x28");
    EXPECT_EQ(files.readFileAsString("bad.json"), "");
    EXPECT_EQ(files.readFileAtPath(documents() + "/flutter-bad.json"), "");
}

TEST(FileBytes, AreTextOnlyWhenTheyAreUtf8) {
    EXPECT_EQ(VornCore::string({'c', 'a', 'f', 0xC3, 0xA9}), std::optional<std::string>("caf\xC3\xA9"));
    EXPECT_EQ(VornCore::string({}), std::optional<std::string>(""));
    EXPECT_EQ(VornCore::string({'c', 'a', 'f', 0xE9}), std::nullopt);
    EXPECT_EQ(VornCore::nsData("a+b"), (std::vector<uint8_t>{'a', '+', 'b'}));
}

TEST_F(FileManagerTest, PathsHoldingAssetsAreReadFromTheFlutterAssets) {
    const std::string assets = VornPlatform::AppDirectories::flutterAssetsPath();
    VornTest::writeFile(assets + "/assets/exp/config.json", "from assets");
    VornTest::writeFile(assets + "/games/myassetsdir/f.json", "inside a longer name");
    const std::string plainDir = appRoot() + "/Plain/Assets";
    VornTest::writeFile(plainDir + "/f.json", "capital A: read as it stands");

    struct Case {
        std::string path, expected;
    };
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
    VornTest::drainAll();
    EXPECT_EQ(files.readFileAsString("async.json"), "later");
}

TEST_F(FileManagerTest, WithoutDocumentsEveryOperationFailsLoggedAndNothingIsWrittenElsewhere) {
    VornPlatform::AppDirectories::setDocumentsAvailable(false);
    const fs::path cwdNull = fs::current_path() / "null";
    const bool nullExisted = fs::exists(cwdNull);

    files.writeFileAsString("x.json", "data");
    files.writeFileAsStringAsync("y.json", "data");
    EXPECT_EQ(files.readFileAsString("x.json"), "");
    EXPECT_EQ(files.getLastModified("x.json"), 0);
    EXPECT_EQ(files.getAppPath(), "null");
    VornTest::drainAll();

    const std::string why = "std::runtime_error: the platform names no Documents directory";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[Vorn>vorn.fileManager] => writeFileAsString : " + why,
                               "[Vorn>vorn.fileManager] => writeFileAsStringAsync : " + why,
                               "[Vorn>vorn.fileManager] => error in readFileAsString : " + why,
                               "[Vorn>vorn.fileManager] => getLastModified : " + why,
                           }));
    EXPECT_EQ(fs::exists(cwdNull), nullExisted) << "wrote below a relative null/ path";

    // Once the platform names the directory again the store uses it.
    VornPlatform::AppDirectories::setDocumentsAvailable(true);
    files.writeFileAsString("x.json", "data");
    EXPECT_EQ(VornTest::readFile(documents() + "/flutter-x.json"), "data");
}

TEST_F(FileManagerTest, AFailedWriteIsLoggedLeavesNoTemporaryFileAndKeepsTheOldContent) {
    fs::create_directories(documents() + "/flutter-blocked");  // a directory where the file should go
    files.writeFileAsString("blocked", "data");
    files.writeFileAsStringAsync("blocked", "data");
    VornTest::drainAll();
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].rfind(
                  "[Vorn>vorn.fileManager] => writeFileAsString : std::system_error: cannot replace ", 0),
              0u)
        << log.lines()[0];
    EXPECT_EQ(
        log.lines()[1].rfind("[Vorn>vorn.fileManager] => writeFileAsStringAsync : std::system_error: ", 0),
        0u)
        << log.lines()[1];
    EXPECT_TRUE(fs::is_directory(documents() + "/flutter-blocked"));
    EXPECT_TRUE(hiddenFiles(documents()).empty());
}

TEST_F(FileManagerTest, ConcurrentWritesAreAtomicForReaders) {
    const std::string a(200'000, 'a');
    const std::string b(50'000, 'b');
    files.writeFileAsString("shared.json", a);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < 40; ++i) files.writeFileAsString("shared.json", (i + w) % 2 ? a : b);
        });
    }
    std::thread reader([&] {
        while (!stop) {
            std::string seen = files.readFileAsString("shared.json");
            ASSERT_TRUE(seen == a || seen == b)
                << "a reader saw a partial or mixed file of " << seen.size() << " bytes";
        }
    });
    for (auto& t : writers) t.join();
    stop = true;
    reader.join();
    EXPECT_TRUE(hiddenFiles(documents()).empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FileManagerTest, FreeFunctionsWorkOnAnyPath) {
    const std::string path = appRoot() + "/deep/er/file.txt";
    VornCore::writeAsString(path, "free");
    EXPECT_EQ(VornCore::readAsString(path), "free");
    EXPECT_GT(VornCore::lastModified(path), 0);
    EXPECT_EQ(VornCore::lastModified(appRoot() + "/absent"), 0);
    EXPECT_EQ(VornCore::getModifiedFileName("QVRuntime.json"), "flutter-QVRuntime.json");
    EXPECT_THROW(VornCore::writeAsString(appRoot() + "/deep", "over a directory"), std::system_error);
}

// Every name the store is given stays below Documents; only readFileAtPath takes any path.
TEST_F(FileManagerTest, NamesThatWouldLeaveTheDocumentsFolderAreRefusedAndNothingIsWritten) {
    const std::string outside = VornTest::makeTempDir("vorn-outside");
    const std::vector<std::string> refused = {
        "sub/../../../../escaped.json", "../escaped.json", "..", "a/..", "a/../../escaped.json",
        outside + "/escaped.json",      "/escaped.json",
    };
    for (const auto& name : refused) {
        SCOPED_TRACE(name);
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
    for (fs::path dir = documents(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        EXPECT_FALSE(fs::exists(dir / "escaped.json")) << dir;
        EXPECT_FALSE(fs::exists(dir.parent_path() / "escaped.json")) << dir;
    }

    // Names that only look alike stay inside and are written.
    for (const std::string name : {"a..b.json", "..hidden/x.json", "sub/./x..json"}) {
        files.writeFileAsString(name, "kept");
        EXPECT_EQ(VornTest::readFile(documents() + "/flutter-" + name), "kept") << name;
    }

    // readFileAtPath reads any path, as it always did.
    VornTest::writeFile(outside + "/readable.json", "outside");
    EXPECT_EQ(files.readFileAtPath(outside + "/readable.json"), "outside");
    fs::remove_all(outside);
}
