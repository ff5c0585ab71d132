/*
 * Connects the engine to the routers held in BridgeState. Registration installs the router
 * factories, opens the method channel and points it at a new plug-in object; initialise then has
 * the vitals and users routers made. A Dart call enters at handle, goes on to dispatch, and is
 * there either answered directly or passed to a router chosen by the prefix of its name. The way
 * back, sendDataBackToFlutter, uses the channel stored at registration. The factories must
 * therefore be installed before initialise, and initialise must run before Vitals and Users calls
 * arrive.
 */
#include "PlovaVornSdkFlutterBridgePlugin.h"

#include "BaseRouter.h"
#include "BridgeState.h"
#include "RouterRegistrant.h"
#include "VornConfiguration.h"
#include "core/constants/Version.h"
#include "core/utils/BoundaryGuard.h"
#include "device/Device.h"

namespace VornFlutterBridge {

namespace {
bool startsWith(const std::string& text, const char* prefix) {
    // With position 0, rfind can match only at index 0 and does not scan the rest of the text:
    // "Users.login" with "Users." gives 0, while "MyUsers.login" gives npos.
    return text.rfind(prefix, 0) == 0;
}
}  // namespace

void PlovaVornSdkFlutterBridgePlugin::registerWithRegistrar(
    VornPlatform::PluginRegistrar* registrar) noexcept {
    registerWith(registrar);
}

void PlovaVornSdkFlutterBridgePlugin::registerWith(VornPlatform::PluginRegistrar* registrar) noexcept {
    VornCore::guardBoundary(LOG_TAG, "register", [&] {
        // Runs before the registrar check, so the factories are installed even when there is no
        // registrar or messenger to open a channel on.
        RouterRegistrant::registerRouters();
        if (!registrar || !registrar->messenger()) return;
        auto channel = std::make_shared<VornPlatform::MethodChannel>(registrar->messenger(), CHANNEL_NAME);
        auto plugin = std::make_unique<PlovaVornSdkFlutterBridgePlugin>();
        PlovaVornSdkFlutterBridgePlugin* handler = plugin.get();  // kept alive by the registrar
        channel->SetMethodCallHandler([handler](const VornPlatform::MethodCall& call,
                                                std::unique_ptr<VornPlatform::MethodResult> result) {
            handler->handle(call, FlutterResult(std::move(result)));
        });
        // Moving the unique_ptr hands over ownership but leaves the object at its address, so the
        // raw pointer captured by the handler stays valid.
        registrar->AddPlugin(std::move(plugin));
        BridgeState::setMethodChannel(std::move(channel));
    });
}

void PlovaVornSdkFlutterBridgePlugin::initialise(std::shared_ptr<VornConfiguration> vornConfigs) noexcept {
    VornCore::guardBoundary(LOG_TAG, "initialise", [&] {
        // One existing router is enough to stop here, so neither of the two is replaced.
        if (BridgeState::vitalsRouter() || BridgeState::usersRouter()) {
            BridgeState::logger().info(
                LOG_TAG, "initialise(vornConfigs:) called again: the routers made before are kept");
            return;
        }
        const VornConfiguration none(nullptr, nullptr);
        BridgeState::setVitalsRouter(BridgeState::makeVitalsRouter(vornConfigs ? *vornConfigs : none));
        BridgeState::setUsersRouter(BridgeState::makeUsersRouter());
    });
}

void PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter(const std::string& method,
                                                            const std::string& argumentsStr) noexcept {
    VornCore::guardBoundary(LOG_TAG, "sendDataBackToFlutter", [&] {
        auto channel = BridgeState::methodChannel();
        if (!channel) return;
        channel->InvokeMethod(method, std::make_unique<VornPlatform::EncodableValue>(argumentsStr));
    });
}

void PlovaVornSdkFlutterBridgePlugin::handle(const VornPlatform::MethodCall& call,
                                             FlutterResult result) noexcept {
    VornCore::guardBoundary(logTag_, "handle", [&] {
        // A caller without a reply function gets one that answers nobody.
        if (!result) result = std::make_shared<VornPlatform::MethodResult>(call.method_name(), nullptr);
        dispatch(call, result);
    });
}

void PlovaVornSdkFlutterBridgePlugin::dispatch(const VornPlatform::MethodCall& call,
                                               const FlutterResult& result) const {
    const std::string& name = call.method_name();
    if (name == "getPlatformVersion") {
        result->Success(VornPlatform::EncodableValue("iOS " + VornPlatform::Device::systemVersion()));
        return;
    }
    if (name == "getNativeSdkVersion") {
        result->Success(VornPlatform::EncodableValue(VornCore::Version::getNativeSdkVersion()));
        return;
    }
    if (startsWith(name, "ComplianceBridge.")) {
        if (auto router = BridgeState::complianceRouter()) {
            router->handleRoute(call, result);
        } else {
            // Without a consent router every consent command is one it does not know.
            BaseRouter().logInvalidMethodError(name, result);
        }
        return;
    }
    // Serves twice: it admits the call and then picks the router, so a false value at the inner
    // test means that the name began with "Users.".
    const bool vitals = startsWith(name, "Vitals.");
    if (vitals || startsWith(name, "Users.")) {
        if (auto router = vitals ? BridgeState::vitalsRouter() : BridgeState::usersRouter()) {
            router->handleRoute(call, result);
        } else {
            BridgeState::logger().error(
                logTag_, "method: " + name + ", called before PlovaVornSdkFlutterBridgePlugin.initialise.");
        }
        return;
    }
    BridgeState::logger().error(
        logTag_, "invalid method: " + name + ", called in PlovaVornSdkFlutterBridgePlugin.handle");
}

}  // namespace VornFlutterBridge
