/*
 * Checks the user-experiments file, first as text and then as the manager uses it. The text tests
 * turn an ExperimentData record into JSON and back, and pin down which loose forms are read and
 * which are refused. The manager tests put a file in place before start, because loading happens
 * there, then compare the snapshot, the log, the sink and the file on disk. The last ones cover
 * files that are damaged, badly named or impossible to write, where the manager must keep going
 * and leave no save marked as running.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "ExperimentTestSupport.h"
#include "TestFiles.h"
#include "appdirs/AppDirectories.h"
#include "core/utils/LenientJson.h"
#include "core/vitals/experiment/ExperimentData.h"

using VornCore::Experiment;
using VornCore::ExperimentData;
using VornCore::ParameterizedExperimentDataClass;
using VornCore::Variant;

namespace {

using VornTest::drainAll;

class UserFile : public VornTest::ExperimentTest {};

// A record in which the optional parts are filled and the numbers 5, 6 and 7 differ, so that a
// field lost or swapped on the way through the file shows up in a comparison.
ExperimentData sample() {
    ExperimentData d;
    d.arr.push_back(Experiment("a", "1", "1", 0, 1, 1, {Variant(0, 0.5), Variant(1, 0.5)}));
    Experiment pinned("h", "-2", "0", 3, 0, 1, {Variant(0, 1.0)});
    // Differs from the default tag, so it has to appear in the text; record a keeps the default
    // and is written without one.
    pinned.tag = "custom";
    d.arr.push_back(pinned);
    d.lastSyncedUser = "u1";
    d.lastGameExpUpdate = 5;
    d.lastUserExpUpdateAt = 6;
    d.lastUserExperimentsSync = 7;
    d.experimentsVariantsMap.put("a_1", 1);
    ParameterizedExperimentDataClass::Params params;
    params.put("color", {"red", "blue"});
    params.put("size", {"10", "12"});
    d.experimentParameterInfo.put("a", ParameterizedExperimentDataClass("3", params));
    // The flag is written only when it differs from its default, so false is the value that proves
    // it is stored.
    d.isFirstTimeParameterEnabled = false;
    return d;
}

TEST_F(UserFile, WritesDefaultsLeftOutAndReadsBackTheSameRecord) {
    // An empty arr, the parameter info and the first-time flag are left out, while the other five
    // keys are written even when empty or zero. The reader insists on lastSyncedUser, so leaving
    // out every default would make the file unreadable.
    EXPECT_EQ(
        ExperimentData().toJsonText(),
        R"({"lastSyncedUser":"","lastGameExpUpdate":0,"lastUserExpUpdateAt":0,"lastUserExperimentsSync":0,)"
        R"("experimentsVariantsMap":{}})");
    const ExperimentData d = sample();
    const std::string text = d.toJsonText();
    // Compared as literal text, which fixes the key order and the form of numbers, such as 1.0
    // rather than 1.
    EXPECT_EQ(
        text,
        R"({"arr":[{"expName":"a","version":"1","chosenVariant":"1","gaDim":0,"androidSwitch":1,"iosSwitch":1,)"
        R"("variant":[{"name":0,"prob":0.5},{"name":1,"prob":0.5}]},)"
        R"({"expName":"h","version":"-2","chosenVariant":"0","gaDim":3,"androidSwitch":0,"iosSwitch":1,)"
        R"("variant":[{"name":0,"prob":1.0}],"tag":"custom"}],"lastSyncedUser":"u1","lastGameExpUpdate":5,)"
        R"("lastUserExpUpdateAt":6,"lastUserExperimentsSync":7,"experimentsVariantsMap":{"a_1":1},)"
        R"("experimentParameterInfo":{"a":{"version":"3","params":{"color":["red","blue"],"size":["10","12"]}}},)"
        R"("isFirstTimeParameterEnabled":false})");
    const ExperimentData back = ExperimentData::fromJsonText(text);
    EXPECT_EQ(back, d);
    // Tags are checked one by one because comparing the records does not cover them. A tag missing
    // from the text reads back as the default.
    EXPECT_EQ(back.arr[0].tag, Experiment::DEFAULT_TAG);
    EXPECT_EQ(back.arr[1].tag, "custom");
}

TEST_F(UserFile, LenientFormsAreRead) {
    // Keys and words may lack quotes, and types may be crossed: the bare 1 of version becomes the
    // text "1", while the quoted "6" and "0.5" become numbers.
    const ExperimentData d = ExperimentData::fromJsonText(
        "{arr:[{expName:a,version:1,chosenVariant:1,gaDim:0,androidSwitch:1,iosSwitch:1,"
        "variant:[{name:0,prob:0.5},{name:1,prob:\"0.5\"}]}],lastSyncedUser:u1,lastGameExpUpdate:5,"
        "lastUserExpUpdateAt:\"6\",lastUserExperimentsSync:0,experimentsVariantsMap:{a_1:1},"
        "isFirstTimeParameterEnabled:true}");
    ASSERT_EQ(d.arr.size(), 1u);
    EXPECT_EQ(d.arr[0], Experiment("a", "1", "1", 0, 1, 1, {Variant(0, 0.5), Variant(1, 0.5)}));
    EXPECT_EQ(d.lastSyncedUser, "u1");
    EXPECT_EQ(d.lastUserExpUpdateAt, 6);
    EXPECT_EQ(d.experimentsVariantsMap.at("a_1"), 1);
    // A version written as a number keeps its text as written.
    const ExperimentData v = ExperimentData::fromJsonText(
        R"({"arr":[{"expName":"a","version":01,"chosenVariant":"0","gaDim":0,"androidSwitch":1,"iosSwitch":1,)"
        R"("variant":[]}],"lastSyncedUser":"","lastGameExpUpdate":0,"lastUserExpUpdateAt":0,)"
        R"("lastUserExperimentsSync":0,"experimentsVariantsMap":{}})");
    // The leading zero matters, because reconciliation compares versions as text first: "01" is
    // not equal to "1", so turning it into a number here would change which branch a player takes.
    EXPECT_EQ(v.arr.at(0).version, "01");
}

TEST_F(UserFile, MalformedFormsAreRejected) {
    // Holds the required keys except lastSyncedUser, so a case can supply that key, spoil it or
    // leave it out.
    const std::string tail =
        R"("lastGameExpUpdate":0,"lastUserExpUpdateAt":0,"lastUserExperimentsSync":0,"experimentsVariantsMap":{})";
    const std::string exp =
        R"({"expName":"a","version":"1","chosenVariant":"0","gaDim":0,"androidSwitch":1,"iosSwitch":1,"variant":[]})";
    // Each text has a single defect, so a failure points at one rule. The two integer cases spell
    // out their keys because the shared tail already contains lastGameExpUpdate. 2147483648 is one
    // more than a signed 32-bit integer can hold.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "{lastSyncedUser"},
        {"not an object", "[]"},
        {"missing required key", "{" + tail + "}"},
        {"unknown top-level key", R"({"lastSyncedUser":"","extra":1,)" + tail + "}"},
        {"unknown key in a record",
         R"({"arr":[{"expName":"a","version":"1","chosenVariant":"0","gaDim":0,"androidSwitch":1,"iosSwitch":1,)"
         R"("variant":[],"colour":1}],"lastSyncedUser":"",)" +
             tail + "}"},
        {"record without a required key", R"({"arr":[{"expName":"a"}],"lastSyncedUser":"",)" + tail + "}"},
        {"variant without prob",
         R"({"arr":[{"expName":"a","version":"1","chosenVariant":"0","gaDim":0,"androidSwitch":1,"iosSwitch":1,)"
         R"("variant":[{"name":0}]}],"lastSyncedUser":"",)" +
             tail + "}"},
        {"integer field holding a word",
         R"({"lastSyncedUser":"","lastGameExpUpdate":x,"lastUserExpUpdateAt":0,)"
         R"("lastUserExperimentsSync":0,"experimentsVariantsMap":{}})"},
        {"integer beyond 32 bits",
         R"({"lastSyncedUser":"","lastGameExpUpdate":2147483648,"lastUserExpUpdateAt":0,)"
         R"("lastUserExperimentsSync":0,"experimentsVariantsMap":{}})"},
        {"probability not a number",
         R"({"arr":[{"expName":"a","version":"1","chosenVariant":"0","gaDim":0,"androidSwitch":1,"iosSwitch":1,)"
         R"("variant":[{"name":0,"prob":abc}]}],"lastSyncedUser":"",)" +
             tail + "}"},
        {"Boolean holding a number",
         R"({"lastSyncedUser":"",)" + tail + R"(,"isFirstTimeParameterEnabled":5})"},
        {"arr not an array", R"({"arr":{},"lastSyncedUser":"",)" + tail + "}"},
        {"a string holding an object", R"({"lastSyncedUser":{},)" + tail + "}"},
        {"parameter values not texts",
         R"({"lastSyncedUser":"",)" + tail +
             R"(,"experimentParameterInfo":{"a":{"version":"1","params":{"k":[{}]}}}})"},
        {"trailing text", R"({"lastSyncedUser":"",)" + tail + "} x"},
    };
    // Only the throwing is required, not the type of exception. The name of the case is printed
    // when a text is wrongly accepted.
    for (const auto& [what, text] : cases) EXPECT_ANY_THROW(ExperimentData::fromJsonText(text)) << what;
    // The same building blocks without a defect must be read; otherwise the cases above could be
    // failing because of the shared tail.
    EXPECT_NO_THROW(
        ExperimentData::fromJsonText(R"({"arr":[)" + exp + R"(],"lastSyncedUser":"",)" + tail + "}"));
}

TEST_F(UserFile, WriteRestartReadGivesTheSameState) {
    const ExperimentData d = sample();
    // Must come before start, which is when the manager reads the file.
    writeUserFile(d.toJsonText());
    auto first = start();
    // Saving what was loaded and loading it again in a new manager keeps every field.
    first->saveUserExperiments();
    drainAll();
    const std::string saved = userFile();
    // Compared as records, not as text: the manager drops the custom tag of h, so the saved text
    // is not the same as the one written above.
    EXPECT_EQ(ExperimentData::fromJsonText(saved), d);
    // Ends the first manager, so that the second can have its state from nowhere but the file.
    first.reset();
    auto second = start();
    EXPECT_EQ(second->snapshot().userExperiments.size(), 2u);
    EXPECT_EQ(second->snapshot().userExperiments.at("a"), d.arr[0]);
    EXPECT_EQ(second->snapshot().lastSyncedUser, "u1");
    EXPECT_EQ(second->snapshot().lastGameExpUpdate, 5);
    EXPECT_EQ(second->snapshot().lastUserExpUpdateAt, 6);
    EXPECT_EQ(second->snapshot().lastUserExperimentsSync, 7);
    EXPECT_EQ(second->snapshot().experimentsVariantsMap, d.experimentsVariantsMap);
    EXPECT_EQ(second->snapshot().parameterInfo, d.experimentParameterInfo);
    // The default would be true, so false shows that the value came from the file.
    EXPECT_FALSE(second->snapshot().isFirstTimeParameterEnabled);
    // The loaded tag is not kept: records are rebuilt from their seven fields.
    EXPECT_EQ(second->snapshot().userExperiments.at("h").tag, Experiment::DEFAULT_TAG);
}

TEST_F(UserFile, UndecodableFileKeepsTheStartValuesAndStillReportsTheLoad) {
    // The text is valid JSON but lacks lastSyncedUser, so decoding fails although the 9 could be
    // read.
    writeUserFile(
        R"({"lastGameExpUpdate":9,"lastUserExpUpdateAt":0,"lastUserExperimentsSync":0,"experimentsVariantsMap":{}})");
    auto m = start();
    EXPECT_EQ(managerLines("error while reading userExperiment in parse ").size(), 1u);
    EXPECT_EQ(bridge->exceptions().size(), 1u);
    // Nothing is taken from a file that fails to decode, not even the fields that were fine.
    EXPECT_EQ(m->snapshot().lastGameExpUpdate, 0);
    // A file that exists but cannot be decoded is not treated as a first start.
    EXPECT_FALSE(m->snapshot().noLocalUserExperiments);
    // The game is still sent the map and the load state, so it is not left waiting for a load that
    // failed.
    EXPECT_EQ(sink->operations(), (std::vector<std::string>{"map", "load"}));
}

TEST_F(UserFile, FirstStartAndEmptyArrTakeTheirOwnPaths) {
    {
        // The inner scope destroys this manager before the file for the second half is written.
        auto m = start();
        EXPECT_TRUE(m->snapshot().noLocalUserExperiments);
        EXPECT_TRUE(sink->operations().empty());  // nothing posted on the first-start path
        // Starting without a file does not create one.
        EXPECT_EQ(userFile(), "");
    }
    sink->clear();
    writeUserFile(R"({"lastSyncedUser":"u","lastGameExpUpdate":0,"lastUserExpUpdateAt":0,)"
                  R"("lastUserExperimentsSync":0,"experimentsVariantsMap":{}})");
    auto m = start(R"([{"expname":"a","iosInfo":"1:0:1:1:[1.0]"}])");
    // A file without records sets the same flag as no file at all, but unlike that case it does
    // send the map and the load state.
    EXPECT_TRUE(m->snapshot().noLocalUserExperiments);
    EXPECT_FALSE(m->snapshot().hardCodedAllocationsDone);  // an empty "arr" skips the hard-coded experiments
    EXPECT_EQ(sink->operations(), (std::vector<std::string>{"map", "load"}));
    // localDataAvailable is true here although noLocalUserExperiments is true as well, so the two
    // must not be taken for opposites. Comparing ordered JSON objects also checks the order of the
    // keys.
    EXPECT_EQ(
        sink->deliveries()[1].d,
        nlohmann::ordered_json::parse(
            R"({"lastUserExpUpdateAt":0,"localDataAvailable":true,"lastGameExpUpdate":0,"restoreExpOnLogin":false})"));
}

TEST_F(UserFile, GameIdThatWouldLeaveTheDocumentsDirectoryNamesNoFile) {
    // Restarts the core under a game id that contains a path step. The id is part of the file's
    // name, so the save has to fail instead of following it out of the directory.
    startCore("vorn_staging", "../g1", "7");
    auto m = start();
    m->saveUserExperiments();
    drainAll();
    EXPECT_FALSE(managerLines("Experiments: Exception when writing experiments. ").empty());
    // The flag has to be cleared on failure too, because a save requested while it is set is held
    // back.
    EXPECT_FALSE(m->snapshot().saveInProgress);
    EXPECT_EQ(VornTest::readFile(appRoot() + "/flutter-..-staging-QVUserExperiment.json"), "");
}

// The files that a damaged user file was set aside as, below Documents.
std::vector<std::string> keptAside(const std::string& fileName) {
    std::vector<std::string> out;
    // The closing dot keeps the live user file itself from matching; only names with something
    // after it are collected.
    const std::string prefix = "flutter-" + fileName + ".";
    for (const auto& e : std::filesystem::directory_iterator(*VornPlatform::AppDirectories::documents())) {
        const std::string name = e.path().filename().string();
        // Matches at the start of the name only. What is returned is the rest, which begins with
        // the word for the reason, such as "unreadable-".
        if (name.rfind(prefix, 0) == 0) out.push_back(name.substr(prefix.size()));
    }
    return out;
}

// A user file that is there but damaged is no first start: it is logged, reported and set aside
// whole before the load's saves write a fresh file in its place.
TEST_F(UserFile, ADamagedFileIsKeptAsideBeforeAnythingWritesOverIt) {
    const std::string stored = sample().toJsonText();
    const std::string hardCoded = R"([{"expname":"a","iosInfo":"1:0:1:1:[1.0]"}])";
    struct Case {
        std::string name;
        std::string bytes;
        std::string line;  // the manager's error line
        std::string why;   // the word of the kept copy's name
    };
    // In the first case 0xE9 lands in the middle of a key. In UTF-8 it opens a three-byte
    // sequence, but plain letters follow, so the text is invalid before any JSON is parsed. The
    // second is valid JSON whose record lacks required keys, so it fails one step later.
    const std::vector<Case> cases = {
        {"one invalid UTF-8 byte", stored.substr(0, 30) + "\xE9" + stored.substr(30),
         "error while reading userExperiment in loadUserExperiments", "unreadable-"},
        {"not the schema", R"({"arr":[{"expName":"a"}],"lastSyncedUser":"u1"})",
         "error while reading userExperiment in parse ", "undecodable-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the copy left by the case before, so that exactly one is expected below. The
        // names are gathered first, so the directory does not change while it is being listed.
        for (const std::string& name : keptAside(kUserFile))
            std::filesystem::remove(*VornPlatform::AppDirectories::documents() + "/flutter-" + kUserFile +
                                    "." + name);
        writeUserFile(c.bytes);
        log.clear();
        const size_t reports = bridge->exceptions().size();
        // Meant for the hard-coded experiment, which is allocated during the load and brings about
        // a save over the damaged file.
        scriptDraws({0.5});
        auto m = start(hardCoded);
        EXPECT_EQ(managerLines(c.line).size(), 1u);
        EXPECT_EQ(bridge->exceptions().size(), reports + 1);
        const auto kept = keptAside(kUserFile);
        // Stops the test when no copy was made, since the lines below index into the list.
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].rfind(c.why, 0), 0u) << kept[0];
        // The copy must match byte for byte, with the invalid byte included, so that nothing of
        // the player's data is lost.
        EXPECT_EQ(VornTest::readFile(*VornPlatform::AppDirectories::documents() + "/flutter-" + kUserFile +
                                     "." + kept[0]),
                  c.bytes);
        // The live file no longer holds the damaged bytes, so the copy is the one place where they
        // remain.
        EXPECT_NE(userFile(), c.bytes);
    }
}

// With a directory in place of the user file the save fails, and says so.
TEST_F(UserFile, ASaveThatIsNotWrittenTakesTheFailureBranch) {
    // A file cannot be put in the place of a directory, which makes the write fail without
    // touching permissions.
    std::filesystem::create_directories(*VornPlatform::AppDirectories::documents() + "/flutter-" + kUserFile);
    auto m = start();
    // Drops what the start itself logged about the directory, so that only lines from the save are
    // counted.
    log.clear();
    m->saveUserExperiments();
    drainAll();
    const auto lines = managerLines("Experiments: CoRoutineHelper Exception when writing experiments. ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cannot replace"), std::string::npos) << lines[0];
    // A failed write must release the flag as a finished one does, or later saves would wait for a
    // write that is no longer running.
    EXPECT_FALSE(m->snapshot().saveInProgress);
}

}  // namespace
