/*
 * Turns a request's fields into a posted form and brings the answer back to the request's own
 * hooks. sendRequest() gets the form from requestMessage(), gives it to the transport with two
 * callbacks and returns; the callbacks lead to handleReply() or handleFailure(), which log, pause
 * if a delay is set, and call onSuccess() or onError(). The "ts" field ties the two directions
 * together.
 */
#include "core/vitals/requestHandler/BaseWebRequest.h"

#include <atomic>
#include <thread>

#include "core/providers/ProviderRegistry.h"
#include "core/utils/BodyExcerpt.h"
#include "core/utils/FailureText.h"
#include "core/utils/TimeUtils.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/DependencyProvider.h"
#include "core/vitals/requestHandler/IosNsRequestHandler.h"

namespace VornCore {
namespace {

// A request that cannot be handed to the transport is logged and told to the host.
constexpr ModuleLogger kLog{"vorn.baseWebRequest"};

std::atomic<int64_t> gHandOffDelayMs{0};

void pauseBeforeHandOff() {
    const int64_t delay = gHandOffDelayMs.load(std::memory_order_relaxed);
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

}  // namespace

BaseWebRequest::BaseWebRequest()
    : requestCryptoProvider_(DependencyProvider::getInstanceAsSingle<IRequestCryptoManager>()) {}

void BaseWebRequest::onError(std::exception_ptr) {}

void BaseWebRequest::onSuccess(const std::string&, const MetaData&) {}

FormFields BaseWebRequest::requestMessage() {
    // A reference to the request's own map: entries put there earlier are sent along, and a second
    // call overwrites "c", "a" and "d" instead of adding to them.
    DataMap& message = map();
    message["c"] = controller();
    message["a"] = action();
    message["d"] = requestCryptoProvider_->formatData(dataObj());
    std::string text = requestCryptoProvider_->convertMapToJson(message);
    // Read once, because the same number must go into the encryption and into the "ts" field that
    // handleReply() reads back.
    auto ts = static_cast<int32_t>(getCurrentTimeStamp());
    if (shouldEncrypt()) {
        // Never let the plain text leave the device under an envelope that claims it is encrypted.
        if (!ProviderRegistry::shared().hasCryptoProvider())
            throw RequestEncryptionError("no crypto provider is registered to encrypt the request");
        text = requestCryptoProvider_->getEncryptedMessage(text, ts);
        // A prefix test: rfind with position 0 matches "Error: x" but not "an Error".
        if (text.rfind("Error", 0) == 0)
            throw RequestEncryptionError("the request could not be encrypted: " + text);
    }
    FormFields fields;
    fields["msg"] = std::move(text);
    fields["ts"] = std::to_string(ts);
    fields["e"] = requestCryptoProvider_->getHEngine();
    return fields;
}

void BaseWebRequest::sendRequest() {
    FormFields fields;
    try {
        fields = requestMessage();
    } catch (const RequestEncryptionError&) {
        // Runs on the caller's thread, so onError() has returned before sendRequest() does.
        handleFailure(std::current_exception());
        return;
    }
    // shared_from_this() throws std::bad_weak_ptr for a request that no shared_ptr owns; inside
    // this try that is logged like a failed hand-over.
    try {
        auto self = shared_from_this();  // keeps the request alive until its reply is handled
        sendWebRequest().sendHttpRequest(
            url(), fields, header(),
            [self, fields](const std::string& text) { self->handleReply(fields, text); },
            [self](std::exception_ptr error) { self->handleFailure(error); }, tag(), maxRetries());
    } catch (...) {
        kLog.failure("sendRequest Error " + url() + " : ", std::current_exception());
    }
}

void BaseWebRequest::handleReply(const FormFields& fields, std::string text) {
    if (shouldEncrypt()) {
        // An override of requestMessage() must still supply a decimal "ts" when shouldEncrypt() is
        // true, as at() throws without it. shouldEncrypt() must also answer as it did when the
        // form was built.
        auto ts = static_cast<int32_t>(std::stol(fields.at("ts")));
        text = requestCryptoProvider_->getDecryptedMessage(text, ts);
    }
    kLog.info("Request successful " + bodyExcerpt(text));
    pauseBeforeHandOff();
    onSuccess(text, metadata());
}

void BaseWebRequest::setHandOffDelay(std::chrono::milliseconds delay) noexcept {
    // A negative delay is stored as 0, so -5 ms pauses nothing.
    gHandOffDelayMs.store(delay.count() > 0 ? delay.count() : 0, std::memory_order_relaxed);
}

void BaseWebRequest::handleFailure(std::exception_ptr error) {
    kLog.info("Request unsuccessful " + (error ? failureText(error) : std::string("null")));
    pauseBeforeHandOff();
    onError(error);
}

}  // namespace VornCore
