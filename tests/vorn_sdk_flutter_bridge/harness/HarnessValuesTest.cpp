// The harness's reading of JSON as Dart values (with the kind marks) and its writing back.
#include <gtest/gtest.h>

#include "HarnessValues.h"

using namespace VornHarness;
using VornPlatform::EncodableList;
using VornPlatform::EncodableMap;
using VornPlatform::EncodableValue;

namespace {

// Checks the two readers the harness relies on: toValue, which turns JSON into Dart-side values,
// with toJson as its way back, and toConfiguration, which turns a JSON object into a module
// configuration. Each table row is read, compared with the expected value, then written out and
// read again, so a kind lost in writing shows up as well.
TEST(HarnessValuesTest, ReadsJsonAsDartWouldSendIt) {
    struct Case {
        const char* json;
        EncodableValue value;
    };
    // A plain whole number takes the smallest kind that holds it: -2147483648 still fits 32 bits,
    // while 2147483648 is one too large and becomes int64_t. A "$" mark overrides this, so a
    // marked 7 becomes int64_t and a marked 2 becomes 2.0.
    const std::vector<Case> cases = {
        {"null", EncodableValue()},
        {"true", EncodableValue(true)},
        {"7", EncodableValue(int32_t{7})},
        {"-2147483648", EncodableValue(int32_t{-2147483647 - 1})},
        {"2147483648", EncodableValue(int64_t{2147483648})},
        {"1.5", EncodableValue(1.5)},
        {R"({"$int64": 7})", EncodableValue(int64_t{7})},
        {R"({"$double": 2})", EncodableValue(2.0)},
        {R"({"$int32": 3})", EncodableValue(int32_t{3})},
        {R"({"$bytes": [1, 255]})", EncodableValue(std::vector<uint8_t>{1, 255})},
        {R"({"$int32list": [1]})", EncodableValue(std::vector<int32_t>{1})},
        {R"({"$int64list": [1]})", EncodableValue(std::vector<int64_t>{1})},
        {R"({"$float64list": [0.5]})", EncodableValue(std::vector<double>{0.5})},
        {R"({"$map": [[1, "a"]]})", EncodableValue(EncodableMap{{int32_t{1}, "a"}})},
        {R"({"z": 1, "a": [true, "x"]})",
         EncodableValue(EncodableMap{{"z", int32_t{1}}, {"a", EncodableList{true, "x"}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const Json json = Json::parse(c.json);
        const EncodableValue value = toValue(json);
        EXPECT_EQ(value, c.value) << VornPlatform::describe(value);
        EXPECT_EQ(toValue(toJson(value)), value);  // what the harness writes it reads back alike
    }
    // A mark is never bent to fit: 1.5 is not whole, 4294967296 needs more than 32 bits, and an
    // unknown mark is refused and not read as an ordinary map key.
    EXPECT_THROW(toValue(Json::parse(R"({"$int32": 1.5})")), std::invalid_argument);
    EXPECT_THROW(toValue(Json::parse(R"({"$int32": 4294967296})")), std::invalid_argument);
    EXPECT_THROW(toValue(Json::parse(R"({"$what": 1})")), std::invalid_argument);
}

TEST(HarnessValuesTest, ReadsAModuleConfiguration) {
    auto config = toConfiguration(Json::parse(
        R"({"vitals": {"tracking": {"enabled": true, "trFilterEnable": true}, "runtimes": {"enabled": false}},
            "users": {"enabled": true, "usersAuth": {"loginMethods": {"apple": true}}}})"));
    // Guards the dereferences below. Parts that the JSON leaves out stay null, as the experiments
    // record does, while a login method that is not named reads as false.
    ASSERT_NE(config->vitals(), nullptr);
    EXPECT_TRUE(config->vitals()->tracking()->trFilterEnable());
    EXPECT_EQ(config->vitals()->experiments(), nullptr);
    EXPECT_EQ(config->vitals()->runtimes()->runtimeConfigs().size(), 2u);  // the default map
    EXPECT_TRUE(config->users()->usersAuth()->loginMethods()->apple());
    EXPECT_FALSE(config->users()->usersAuth()->loginMethods()->facebook());
    auto empty = toConfiguration(Json::object());
    EXPECT_EQ(empty->vitals(), nullptr);
    EXPECT_EQ(empty->users(), nullptr);
}

}  // namespace
