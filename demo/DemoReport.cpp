/*
 * Judges a finished demo run from the facts gathered about it, prints them, and returns the exit
 * status. Two separate verdicts decide that status: delivered() for the events and
 * missingModules() for the modules. The sections go to out_, the failure messages to err_. Counts
 * that could not be read stay absent throughout, so they are printed with their reason and never
 * pass for zero.
 */
#include "DemoReport.h"

#include <vector>

namespace VornDemo {

namespace {

// The first path is listed even when it received nothing; print code relies on it being at index
// 0.
constexpr const char* kTrackingPaths[] = {"/tracking/rest", "/tracking/neglected_tracking"};

// A row count, or why there is none.
std::string countText(const std::optional<long>& count, const std::string& error) {
    if (count) return std::to_string(*count);
    return "database unreadable: " + (error.empty() ? std::string("unknown error") : error);
}

// The rows left at the end, or why they are not known.
std::string leftText(const DemoReport::Facts& f) {
    return f.left ? std::to_string(*f.left) + " rows stored" : countText(f.left, f.storeError);
}

}  // namespace

// What was stored after the intake minus what is left: 10050 rows then and 50 now make 10000
// acknowledged. Absent if either count could not be read.
std::optional<long> DemoReport::acknowledged(const Facts& f) {
    if (!f.afterIntake || !f.left) return std::nullopt;
    return *f.afterIntake - *f.left;
}

// An unreadable count or unfinished syncs mean "not delivered", since nothing then proves that the
// events arrived.
bool DemoReport::delivered(const Facts& f) {
    if (!f.syncsDone || !f.before || !f.afterIntake || !f.left) return false;
    // Besides the game's events the SDK tracks its own counter events (the experiment module's
    // "allocate" events among them), so at least every event of the game must be stored.
    const long stored = *f.afterIntake - *f.before;
    // With 20 rows before, 10070 after the intake and 10000 tracked, 10050 were stored, which
    // covers the game's events. If there is a server record, it must hold at least 10020 distinct
    // records, because the rows of the earlier run had to be uploaded too. Distinct ones are
    // compared, so a repeated upload cannot stand in for a lost record.
    return *f.left == 0 && f.queued == 0 && f.dropped == 0 && stored >= f.tracked &&
           (!f.record || f.record->distinctRecords() >= *f.before + f.tracked);
}

// Returns 0 only if both verdicts are good. The second is checked even after the first has failed,
// so one run reports both problems.
int DemoReport::print(const Facts& f, const std::string& title) const {
    std::fprintf(out_, "%s\n", title.c_str());
    std::fprintf(out_, "  servers:            %s%s\n", f.servers.c_str(),
                 f.embedded ? " (embedded loopback server)" : "");
    std::fprintf(out_, "  game:               %s\n", f.game.c_str());
    if (f.filter) std::fprintf(out_, "  sampling filter:    on\n");
    printTracking(f);
    printModules(f);
    printTimes(f);
    if (f.keptRoot) {
        std::fprintf(out_, "  app folder (kept):  %s\n", f.keptRoot->c_str());
        std::fprintf(out_, "  database:           %s\n", f.databasePath.c_str());
        std::fprintf(out_, "  sdk log:            %s\n", f.logPath.c_str());
    }
    int rc = 0;
    if (!delivered(f)) {
        std::fprintf(err_,
                     "vorn_demo: not every event was delivered (left: %s, %ld events queued, %ld dropped)\n",
                     leftText(f).c_str(), f.queued, f.dropped);
        rc = 1;
    } else {
        std::fprintf(out_, "every event acknowledged\n");
    }
    const std::string missing = missingModules(f);
    if (!missing.empty()) {
        std::fprintf(err_, "vorn_demo: no result, or a failed one, from: %s\n", missing.c_str());
        rc = 1;
    } else {
        std::fprintf(out_, "every module answered\n");
    }
    // Pushes the report out of the buffer before the caller goes on, for instance to exit.
    std::fflush(out_);
    return rc;
}

void DemoReport::printTracking(const Facts& f) const {
    std::fprintf(out_, "tracking\n");
    if (f.before && *f.before > 0)
        std::fprintf(out_, "  picked up:          %ld rows stored by an earlier run\n", *f.before);
    std::fprintf(out_, "  events tracked:     %ld (through Vitals.track.trackEntries)\n", f.tracked);
    // Needs both counts. If one is absent, the line below prints the store error in place of a
    // number.
    const std::optional<long> stored =
        f.before && f.afterIntake ? std::optional<long>(*f.afterIntake - *f.before) : std::nullopt;
    // The string built here is a temporary that lives until fprintf returns; its c_str() must not
    // be kept in a variable beyond this statement.
    std::fprintf(
        out_, "  rows stored:        %s\n",
        stored ? (std::to_string(*stored) + " (the game's events and the SDK's own counter events)").c_str()
               : countText(stored, f.storeError).c_str());
    const std::optional<long> acked = acknowledged(f);
    std::fprintf(out_, "  rows acknowledged:  %s\n",
                 acked ? (std::to_string(*acked) + " (deleted after acknowledgements)").c_str()
                       : countText(acked, f.storeError).c_str());
    std::fprintf(out_, "  events dropped:     %ld\n", f.dropped);
    std::fprintf(out_, "  left:               %s, %ld events queued\n", leftText(f).c_str(), f.queued);
    // Without a server record, the lines on what the server received are left out, and delivered()
    // judges by the local counts alone.
    if (!f.record) return;
    // Each upload path on its own line: with the sampling filter the sampled-out events go to a
    // path of their own, and counting them with the others would hide how many went where.
    for (const char* path : kTrackingPaths) {
        const ServerRecord::PathCounts c = f.record->path(path);
        // The second path is skipped only if it received nothing and the filter is off. With the
        // filter on, its zero is worth showing.
        if (c.requests == 0 && !(f.filter || std::string(path) == kTrackingPaths[0])) continue;
        std::fprintf(out_,
                     "  server received on %s: %ld batches (%ld with a valid signature), %ld records, "
                     "%ld acknowledgements sent\n",
                     path, c.requests, c.signedRequests, c.records, c.acknowledgements);
    }
    std::fprintf(out_, "  distinct records:   %ld (over every path; a record received again counts once)\n",
                 f.record->distinctRecords());
}

void DemoReport::printModules(const Facts& f) const {
    // A module whose routes this build lacks is named as such, so a missing result is not taken
    // for a failure of the module itself.
    const auto show = [this](const char* label, const std::string& value, const std::string& evidence,
                             bool routed = true) {
        // The text alone decides between a result and MISSING; the routed flag only changes the
        // wording of the latter.
        if (!value.empty()) {
            std::fprintf(out_, "  %-19s %s (%s)\n", label, value.c_str(), evidence.c_str());
        } else {
            std::fprintf(out_, "  %-19s %s\n", label,
                         routed ? "MISSING" : "MISSING (no router for these routes in this build)");
        }
    };
    const ModuleResults& r = f.results;
    std::fprintf(out_, "experiments\n");
    // Shown only when variants exist but no worker reply was applied, to tell why the client had
    // to allocate them itself.
    const std::string failure = f.experimentsFailure.empty() ? "none logged" : f.experimentsFailure;
    show("player's variants:", r.variants,
         r.workerReplyApplied
             ? "the worker's reply applied: vorn.experiments.postExperimentsFetchCallback came"
             : "local allocation only: no reply of the worker was applied; last failure: " + failure);
    if (f.workerHolds) std::fprintf(out_, "  %-19s %s\n", "worker holds:", f.workerHolds->c_str());
    std::fprintf(out_, "runtimes\n");
    // Without keys an empty text is passed, so that show() prints MISSING and not "0 ()".
    show("keys received:",
         r.runtimeKeys.empty() ? "" : std::to_string(r.runtimeKeyCount) + " (" + r.runtimeKeys + ")",
         "vorn.runtime.updateRuntimeMap");
    std::fprintf(out_, "sign-in\n");
    show("Apple:", r.appleSignIn, "vorn.userAuth.apple.postSignInCallback", f.signInRoutes);
    std::fprintf(out_, "  %-19s %ld (calls of the app's Firebase step)\n",
                 "Firebase hand-offs:", f.firebaseHandOffs);
    show("Facebook:", r.facebookSignIn, "vorn.userAuth.facebook.postSignInCallback", f.signInRoutes);
    std::fprintf(out_, "consent\n");
    show("result:", r.consent, "vorn.compliance.onCMPInitialisedCallback and onCMPResponseCallback",
         f.consentRoutes);
}

void DemoReport::printTimes(const Facts& f) const {
    std::fprintf(out_, "time\n");
    std::fprintf(out_, "  time taken:         %.2f s (first Dart call to the end of the syncs)\n", f.seconds);
    std::fprintf(
        out_, "  tracking:           %.2f s (first event to the end of the syncs; intake and save %.2f s)\n",
        f.trackingSeconds, f.intakeSeconds);
    // Rates only over what was delivered: a run that lost or kept events has no rate of the game's
    // events, only of the rows the server acknowledged.
    const std::optional<long> acked = acknowledged(f);
    // Both figures come from the same time: 10000 events in 4 s give 2500 events per second and
    // 400 microseconds each. The test for a positive time guards the divisions here and in the
    // next branch.
    if (delivered(f) && f.tracked > 0 && f.trackingSeconds > 0) {
        std::fprintf(out_, "  events per second:  %.0f\n",
                     static_cast<double>(f.tracked) / f.trackingSeconds);
        std::fprintf(out_, "  microseconds/event: %.2f\n",
                     f.trackingSeconds * 1e6 / static_cast<double>(f.tracked));
    } else if (acked && *acked > 0 && f.trackingSeconds > 0) {
        std::fprintf(out_, "  rows acknowledged per second: %.0f (not every event was delivered)\n",
                     static_cast<double>(*acked) / f.trackingSeconds);
    } else {
        std::fprintf(out_, "  rates:              none (nothing was acknowledged)\n");
    }
}

// An empty list means that every module answered, and print() takes it as success. Variants that
// the client allocated itself still count as a failure, since they do not show that the worker was
// reached.
std::string DemoReport::missingModules(const Facts& f) {
    const ModuleResults& r = f.results;
    std::vector<std::string> missing;
    if (r.variants.empty()) {
        missing.push_back("experiments");
    } else if (!r.workerReplyApplied) {
        missing.push_back("experiments (local allocation only, the worker's reply was not applied)");
    }
    if (r.runtimeKeys.empty()) missing.push_back("runtimes");
    if (r.appleSignIn.empty()) missing.push_back("Apple sign-in");
    if (r.facebookSignIn.empty()) missing.push_back("Facebook sign-in");
    if (r.consent.empty()) missing.push_back("consent");
    // Tested only when a result came, so a sign-in is listed either as missing or as failed, not
    // as both.
    if (!r.appleSignIn.empty() && !r.appleSignedIn) missing.push_back("Apple sign-in (it failed)");
    if (!r.facebookSignIn.empty() && !r.facebookSignedIn) missing.push_back("Facebook sign-in (it failed)");
    std::string list;
    // The separator goes before each entry but the first, as in "runtimes, consent".
    for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
    return list;
}

}  // namespace VornDemo
