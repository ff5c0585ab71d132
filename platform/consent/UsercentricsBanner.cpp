/*
 * Records each banner call, then passes the planned user response to the completion handler
 * through ConsentSdkControl::deliver(). Nothing is drawn; a call that is set to fail throws before
 * an answer is requested.
 */
#include "consent/UsercentricsBanner.h"

#include <utility>

#include "consent/ConsentSdkControl.h"

namespace VornPlatform {

UsercentricsBanner::UsercentricsBanner(std::optional<UsercentricsBannerSettings> bannerSettings) {
    ConsentSdkControl::call("UsercentricsBanner", std::string("UsercentricsBanner(") +
                                                      (bannerSettings ? "settings" : "none") + ")");
}

void UsercentricsBanner::showFirstLayer(Completion completionHandler) {
    ConsentSdkControl::call("showFirstLayer", "showFirstLayer");
    answer(std::move(completionHandler));
}

void UsercentricsBanner::showSecondLayer(Completion completionHandler) {
    ConsentSdkControl::call("showSecondLayer", "showSecondLayer");
    answer(std::move(completionHandler));
}

// Shares its failure name with the overload above, so one failOn("showSecondLayer") hits both. The
// records differ: a null view gives "showSecondLayer(hostView=none)", the other overload plain
// "showSecondLayer".
void UsercentricsBanner::showSecondLayer(std::shared_ptr<ViewController> hostView,
                                         Completion completionHandler) {
    ConsentSdkControl::call(
        "showSecondLayer",
        "showSecondLayer(hostView=" + (hostView ? hostView->title() : std::string("none")) + ")");
    answer(std::move(completionHandler));
}

void UsercentricsBanner::answer(Completion completionHandler) {
    auto response = ConsentSdkControl::userResponse();
    // The lambda owns the response and the handler and does not capture the banner, so the banner
    // may be destroyed before the answer arrives.
    ConsentSdkControl::deliver(
        ConsentSdkControl::Answer::Banner,
        [response = std::move(response), completionHandler = std::move(completionHandler)] {
            if (completionHandler) completionHandler(response);
        });
}

}  // namespace VornPlatform
