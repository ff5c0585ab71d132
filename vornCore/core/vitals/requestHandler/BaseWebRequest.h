#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "VornExport.h"
#include "core/vitals/MetaData.h"
#include "core/vitals/requestHandler/DataMap.h"
#include "core/vitals/requestHandler/IRequestCryptoManager.h"
#include "core/vitals/requestHandler/IRequestHandler.h"

namespace VornCore {

// The encrypted envelope of a request could not be built: no crypto provider is registered yet,
// or the provider answered its encryption with an error text. Such a request is not sent; its
// onError receives this failure.
class RequestEncryptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A request to the maker's servers. Subclasses supply controller, action, URL, header fields, data
// and metadata (every field is read through its virtual getter, so an override supplies what is
// sent) and override the hooks. sendRequest() signs the data map in place, builds the envelope
// ("msg", "ts", "e"; "msg" encrypted with the key of "ts" when shouldEncrypt()), posts it and
// routes the reply (decrypted with the same "ts") to onSuccess, or the transport's failure to
// onError, on the HTTP session's callback thread. Every request is sent once.
//
// Requests are made with std::make_shared: the request in flight keeps itself alive until its reply
// has been handled. Callers do not change a request while it is in flight.
class BaseWebRequest : public std::enable_shared_from_this<BaseWebRequest> {
  public:
    // Takes the IRequestCryptoManager from the DependencyProvider: fails with the locator's
    // not-bound error before the entry object has bound the core services.
    VORN_CORE_HIDDEN BaseWebRequest();
    virtual ~BaseWebRequest() = default;
    BaseWebRequest(const BaseWebRequest&) = delete;
    BaseWebRequest& operator=(const BaseWebRequest&) = delete;

    const std::shared_ptr<IRequestCryptoManager>& requestCryptoProvider() const {
        return requestCryptoProvider_;
    }

    virtual std::string action() const { return action_; }
    virtual std::string controller() const { return controller_; }
    virtual DataMap& dataObj() { return dataObj_; }
    virtual HeaderMap& header() { return header_; }
    virtual DataMap& map() { return map_; }
    virtual int32_t maxRetries() const { return 0; }
    virtual MetaData metadata() const { return metadata_; }
    virtual bool shouldEncrypt() const { return shouldEncrypt_; }
    virtual std::string tag() const { return tag_; }
    virtual std::string url() const { return url_; }

    virtual void setAction(std::string v) { action_ = std::move(v); }
    virtual void setController(std::string v) { controller_ = std::move(v); }
    virtual void setDataObj(DataMap v) { dataObj_ = std::move(v); }
    virtual void setHeader(HeaderMap v) { header_ = std::move(v); }
    virtual void setMap(DataMap v) { map_ = std::move(v); }
    virtual void setMetadata(MetaData v) { metadata_ = std::move(v); }
    virtual void setShouldEncrypt(bool v) { shouldEncrypt_ = v; }
    virtual void setTag(std::string v) { tag_ = std::move(v); }
    virtual void setUrl(std::string v) { url_ = std::move(v); }

    // The transport's failure (an HttpTransportError), a RequestEncryptionError, or null when the
    // network check failed. The base does nothing.
    virtual void onError(std::exception_ptr error);
    // The reply text (decrypted when shouldEncrypt()) and metadata(). The base does nothing.
    virtual void onSuccess(const std::string& response, const MetaData& metaData);

    // The envelope: "msg" (the JSON of map() with "c", "a" and the signed "d"), "ts", "e". Fails
    // with RequestEncryptionError when shouldEncrypt() and the text cannot be encrypted.
    VORN_CORE_HIDDEN virtual FormFields requestMessage();

    // Builds the form fields and hands them to the transport; returns before the reply. A failure
    // of requestMessage() other than a RequestEncryptionError reaches the caller; a failure of the
    // hand-over is logged ("sendRequest Error <url> : <failure>") and given to the host's exception
    // sink, and neither hook runs.
    VORN_CORE_HIDDEN virtual void sendRequest();

    // Test control: a pause between the line that logs a reply ("Request successful ...") or a
    // failure ("Request unsuccessful ...") and the hook it goes to, so that a test can show it
    // waits for the hook's effect and not for the line. Zero (the default) pauses nothing.
    VORN_CORE_HIDDEN static void setHandOffDelay(std::chrono::milliseconds delay) noexcept;

  private:
    void handleReply(const FormFields& fields, std::string text);
    void handleFailure(std::exception_ptr error);

    std::shared_ptr<IRequestCryptoManager> requestCryptoProvider_;
    std::string controller_;
    std::string action_;
    std::string url_;
    std::string tag_ = "vorn";
    DataMap map_ = DataMap::object();
    HeaderMap header_;
    DataMap dataObj_ = DataMap::object();
    MetaData metadata_ = std::make_shared<MetaDataMap>();
    bool shouldEncrypt_ = true;
};

}  // namespace VornCore
