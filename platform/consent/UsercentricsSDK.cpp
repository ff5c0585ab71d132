/*
 * Answers the SDK's data queries from ConsentSdkControl after recording each one, with planned
 * failures thrown to the caller.
 */
#include "consent/UsercentricsSDK.h"

#include <utility>

#include "consent/ConsentSdkControl.h"

namespace VornPlatform {

UsercentricsCMPData UsercentricsSDK::getCMPData() {
    ConsentSdkControl::call("getCMPData", "getCMPData");
    return ConsentSdkControl::cmpData();
}

std::string UsercentricsSDK::getControllerId() {
    ConsentSdkControl::call("getControllerId", "getControllerId");
    return ConsentSdkControl::controllerId();
}

void UsercentricsSDK::getTCFData(OnTCFData callback) {
    ConsentSdkControl::call("getTCFData", "getTCFData");
    // Copied at the time of the call, so a delayed callback gets the data that was set then, not
    // what setTCFData() stores afterwards.
    auto data = ConsentSdkControl::tcfData();
    ConsentSdkControl::deliver(ConsentSdkControl::Answer::TcfData,
                               [data = std::move(data), callback = std::move(callback)] {
                                   if (callback) callback(data);
                               });
}

}  // namespace VornPlatform
