#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "DartGame.h"
#include "ServerRecord.h"

namespace VornDemo {

// The main job's report: it accounts for every event (tracked, stored, acknowledged, dropped,
// left; with the embedded server what each path received) and gives each module's result with the
// evidence it rests on, then says whether every event was delivered and every module answered.
// Nothing is claimed that the figures do not show: a count the database could not give is named
// as such, rates are given only for what was acknowledged, and variants the client allocated
// itself are not taken for the worker's answer.
class DemoReport {
  public:
    struct Facts {
        std::string servers;    // the servers' base URL
        bool embedded = false;  // the demo's own loopback server
        std::string game;       // "built-in" or the script's path
        bool filter = false;

        // Rows of the database at the start, after the intake and at the end; absent when the
        // database could not be read then (storeError says why).
        std::optional<long> before, afterIntake, left;
        std::string storeError;
        long tracked = 0;  // events the game handed over and the routes accepted
        long queued = 0;   // events still in memory at the end
        long dropped = 0;
        bool syncsDone = false;  // the database and the queues ran empty

        const ServerRecord* record = nullptr;    // the embedded server's record
        std::optional<std::string> workerHolds;  // what the embedded worker keeps for the player
        ModuleResults results;
        std::string experimentsFailure;  // the last failure logged about experiments
        long firebaseHandOffs = 0;
        bool signInRoutes = true, consentRoutes = true;  // the build has these routers

        double seconds = 0, trackingSeconds = 0, intakeSeconds = 0;
        std::optional<std::string> keptRoot;  // set when the app's folder is kept
        std::string databasePath, logPath;
    };

    DemoReport(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

    // Prints the report; the demo's exit status: 0 when every event was delivered and every module
    // answered, else 1.
    int print(const Facts& facts, const std::string& title) const;

  private:
    // Every event delivered (stored, acknowledged, nothing left or lost, and with the embedded
    // server every record received).
    static bool delivered(const Facts& facts);
    // The acknowledged rows; absent when the database could not be read.
    static std::optional<long> acknowledged(const Facts& facts);

    void printTracking(const Facts& facts) const;
    void printModules(const Facts& facts) const;
    void printTimes(const Facts& facts) const;
    // The modules without a result or with a failed one.
    static std::string missingModules(const Facts& facts);

    std::FILE* out_;
    std::FILE* err_;
};

}  // namespace VornDemo
