// The consent routes through the channel, with the shipped consent facade over the consent SDK
// stand-in and the fallback display: per method name and arguments, the reply kind (none for
// every known command, nil otherwise), the log lines, the events and what reached the facade.
#include "BridgeState.h"
#include "ComplianceBridge.h"
#include "ComplianceRouter.h"
#include "ConsentChannelFixture.h"
#include "client/ComplianceBridgePlugin.h"
#include "core/compliance/CompliancePlugin.h"

using namespace VornFlutterBridge;
using VornPlatform::EncodableList;
using VornPlatform::EncodableMap;
using VornPlatform::EncodableValue;
using VornPlatform::ReplyKind;

namespace {

// Adds two observations to the fixture: the log reduced to the consent components, and the
// facade's identifiers as one text. Each row of the table is checked against both.
class ConsentRoutesTest : public BridgeTest::ConsentChannelFixture {
  protected:
    // The lines of the consent router, the base router and the consent plug-in.
    std::vector<std::string> consentLines() const {
        // Every log level is on, so other components may log too. Comparing only these lines, in
        // their order, keeps the expectations independent of them.
        std::vector<std::string> out;
        for (const auto& l : log.lines()) {
            // rfind with position 0 can match only at the start of the line, so this is a prefix
            // test; a tag quoted later in a message does not count.
            if (l.rfind("[Vorn>vorn.ComplianceBridge]", 0) == 0 ||
                l.rfind("[Vorn>vorn.BaseRouter]", 0) == 0 || l.rfind("[Vorn>vorn.compliancePlugin]", 0) == 0)
                out.push_back(l);
        }
        return out;
    }
    // "<settingsId>|<ruleSetId>" of the facade, "no facade" before it is made.
    static std::string facadeIds() {
        // instance() only looks the facade up and does not make it, so asking after each row
        // leaves the state for the next row untouched.
        auto facade = VornCore::ComplianceBridgePlugin::instance();
        if (!facade) return "no facade";
        // The separator shows which identifier is set: "settings-1|" or "|rules-1". A lone "|" is
        // a facade with neither, which is not the same as "no facade".
        return facade->compliancePlugin()->settingsId() + "|" + facade->compliancePlugin()->ruleSetId();
    }
};

// The pieces are the method name split at its dots with empty pieces dropped, so
// "ComplianceBridge..showCMPFirstLayer" is logged as ["ComplianceBridge", "showCMPFirstLayer"].
std::string routed(const std::string& piecesText) {
    return "[Vorn>vorn.ComplianceBridge] => Vorn Inside ComplianceRouter.handleRoute with method : " +
           piecesText;
}

// Takes the full name as it was sent, not its pieces: "ComplianceBridge." keeps its trailing dot
// here.
std::string invalid(const std::string& method) {
    return "[Vorn>vorn.BaseRouter] => called with invalid method : " + method;
}

// The parameters are EncodableValue rather than text so that a row can also pass the wrong type,
// such as 5 or true.
EncodableValue ids(EncodableValue sI, EncodableValue rI) {
    return EncodableMap{{"sI", std::move(sI)}, {"rI", std::move(rI)}};
}

}  // namespace

// The rows run in order on the one facade of the process, as a game would send them.
TEST_F(ConsentRoutesTest, EachCommandGetsItsReplyLogLinesAndEvents) {
    // The facade and initialised fields describe state carried over from earlier rows, so a row's
    // expectation depends on all those before it. Moving or inserting an initialise row means
    // rechecking the rows that follow.
    struct Case {
        std::string name;
        std::string method;
        // An empty optional sends the call with no arguments at all.
        std::optional<EncodableValue> args;
        ReplyKind kind;
        std::vector<std::string> lines;
        // Only the method names of the events, in order; their payloads are not compared in this
        // table.
        std::vector<std::string> events;
        std::string facade;  // facadeIds() afterwards
        // Turns true with the first initialise that is accepted, before any initialiseCMP has run,
        // and stays true even when a later initialise passes two empty texts.
        bool initialised;    // ComplianceBridge::isCMPInitialised() afterwards
    };
    // Shared by all initialise rows: the routing line is logged whether or not the arguments turn
    // out to be usable.
    const std::string init = R"(["ComplianceBridge", "initialise"])";
    // The early initialise rows lack a key, hold a value that is not text or pass no map; they
    // make no facade, yet still reply None because the command is known. Unknown names reply Nil
    // and log a second line. Pieces after the command are ignored, as in "initialiseCMP.now". Each
    // accepted initialise replaces both identifiers, so the facade goes from "settings-1|" to "|"
    // and then "|rules-1". With neither set, initialiseCMP logs its refusal and sends no event.
    const std::vector<Case> cases = {
        {"showCMPIfNeeded touches nothing",
         "ComplianceBridge.showCMPIfNeeded",
         std::nullopt,
         ReplyKind::None,
         {routed(R"(["ComplianceBridge", "showCMPIfNeeded"])")},
         {},
         "no facade",
         false},
        {"initialise with sI only",
         "ComplianceBridge.initialise",
         EncodableMap{{"sI", "settings-1"}},
         ReplyKind::None,
         {routed(init)},
         {},
         "no facade",
         false},
        {"initialise with a number as rI",
         "ComplianceBridge.initialise",
         ids("settings-1", 5),
         ReplyKind::None,
         {routed(init)},
         {},
         "no facade",
         false},
        {"initialise with an int64 as sI",
         "ComplianceBridge.initialise",
         ids(int64_t{1}, ""),
         ReplyKind::None,
         {routed(init)},
         {},
         "no facade",
         false},
        {"initialise with a Boolean as sI",
         "ComplianceBridge.initialise",
         ids(true, ""),
         ReplyKind::None,
         {routed(init)},
         {},
         "no facade",
         false},
        {"initialise with a map as rI",
         "ComplianceBridge.initialise",
         ids("s", EncodableMap{{"rI", "r"}}),
         ReplyKind::None,
         {routed(init)},
         {},
         "no facade",
         false},
        {"initialise without arguments",
         "ComplianceBridge.initialise",
         std::nullopt,
         ReplyKind::None,
         {routed(init)},
         {},
         "no facade",
         false},
        {"initialise with a list",
         "ComplianceBridge.initialise",
         EncodableList{"settings-1", ""},
         ReplyKind::None,
         {routed(init)},
         {},
         "no facade",
         false},
        {"no command",
         "ComplianceBridge.",
         std::nullopt,
         ReplyKind::Nil,
         {routed(R"(["ComplianceBridge"])"), invalid("ComplianceBridge.")},
         {},
         "no facade",
         false},
        {"unknown command",
         "ComplianceBridge.showCMP",
         std::nullopt,
         ReplyKind::Nil,
         {routed(R"(["ComplianceBridge", "showCMP"])"), invalid("ComplianceBridge.showCMP")},
         {},
         "no facade",
         false},
        {"commands are case-sensitive",
         "ComplianceBridge.InitialiseCMP",
         std::nullopt,
         ReplyKind::Nil,
         {routed(R"(["ComplianceBridge", "InitialiseCMP"])"), invalid("ComplianceBridge.InitialiseCMP")},
         {},
         "no facade",
         false},
        {"initialise with a settings identifier",
         "ComplianceBridge.initialise",
         ids("settings-1", ""),
         ReplyKind::None,
         {routed(init), "[Vorn>vorn.compliancePlugin] => Init usercentrics settingsID : settings-1"},
         {},
         "settings-1|",
         true},
        {"initialiseCMP with a further piece",
         "ComplianceBridge.initialiseCMP.now",
         std::nullopt,
         ReplyKind::None,
         {routed(R"(["ComplianceBridge", "initialiseCMP", "now"])")},
         {"vorn.compliance.onCMPInitialisedCallback"},
         "settings-1|",
         true},
        {"first layer, doubled dot",
         "ComplianceBridge..showCMPFirstLayer",
         std::nullopt,
         ReplyKind::None,
         {routed(R"(["ComplianceBridge", "showCMPFirstLayer"])")},
         {"vorn.compliance.onCMPResponseCallback"},
         "settings-1|",
         true},
        {"second layer",
         "ComplianceBridge.showCMPSecondLayer",
         std::nullopt,
         ReplyKind::None,
         {routed(R"(["ComplianceBridge", "showCMPSecondLayer"])")},
         {"vorn.compliance.onCMPResponseCallback"},
         "settings-1|",
         true},
        {"TC string",
         "ComplianceBridge.getTCStringInCallback",
         EncodableMap{{"ignored", 1}},
         ReplyKind::None,
         {routed(R"(["ComplianceBridge", "getTCStringInCallback"])")},
         {"vorn.compliance.onTCStringResponseCallback"},
         "settings-1|",
         true},
        {"initialise with two empty texts",
         "ComplianceBridge.initialise",
         ids("", ""),
         ReplyKind::None,
         {routed(init)},
         {},
         "|",
         true},
        {"initialiseCMP without an identifier",
         "ComplianceBridge.initialiseCMP",
         std::nullopt,
         ReplyKind::None,
         {routed(R"(["ComplianceBridge", "initialiseCMP"])"),
          "[Vorn>vorn.compliancePlugin] => settingsId and ruleSetId both are unset. Returning ... ruleSetId "
          "=>   : "
          "settingsId => "},
         {},
         "|",
         true},
        {"initialise with a rule-set identifier",
         "ComplianceBridge.initialise",
         ids("", "rules-1"),
         ReplyKind::None,
         {routed(init), "[Vorn>vorn.compliancePlugin] => Init usercentrics ruleSetID : rules-1"},
         {},
         "|rules-1",
         true},
        {"showCMPIfNeeded after the start",
         "ComplianceBridge.showCMPIfNeeded.x",
         std::nullopt,
         ReplyKind::None,
         {routed(R"(["ComplianceBridge", "showCMPIfNeeded", "x"])")},
         {},
         "|rules-1",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Log and events start empty for each row, while the facade is deliberately left alone.
        log.clear();
        engine.clearEvents();
        // The pointer refers to the value inside the case, which outlives the call; null stands
        // for no arguments.
        auto reply = call(c.method, c.args ? &*c.args : nullptr);
        // Lets an answer that is still on its way land before the log and the events are read.
        Control::waitIdle();
        EXPECT_EQ(reply->kind(), c.kind) << VornPlatform::replyKindName(reply->kind());
        // An upper bound, so that the one check suits the None and the Nil rows alike while still
        // catching a second reply.
        EXPECT_LE(reply->replyCount(), 1);
        EXPECT_EQ(consentLines(), c.lines);
        std::vector<std::string> events;
        for (const auto& e : engine.events()) events.push_back(e.method);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(facadeIds(), c.facade);
        EXPECT_EQ(ComplianceBridge::isCMPInitialised(), c.initialised);
    }
}

// Both lookups must give the same router. Its tags matter beyond this test, because they form the
// line prefixes that consentLines() filters on.
TEST_F(ConsentRoutesTest, TheRouterIsBuiltOnceWithItsNames) {
    auto router = BridgeState::complianceRouterAs<ComplianceRouter>();
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router, BridgeState::complianceRouterAs<ComplianceRouter>());
    // The class route equals the first piece of the method names, the part before the first dot.
    EXPECT_EQ(router->classRoute(), "ComplianceBridge");
    // Two tags on one object: this one marks the routing line, while tag() marks the line about an
    // invalid method.
    EXPECT_EQ(router->logTag(), "vorn.ComplianceBridge");
    EXPECT_EQ(router->tag(), "vorn.BaseRouter");
}
