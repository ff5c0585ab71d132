#pragma once

namespace VornFlutterBridge {

// Installs the factory of every router this library has into BridgeState, the way an app's
// generated plug-in registrant registers every plug-in: one explicit call, made by the
// plug-in's registration and by the host's start-up (which may come first), so that no link mode (a static
// link drops an object file nothing refers to, and its static initialisers with it) can lose a router. Each
// call installs the factories afresh, replacing whatever was installed before.
class RouterRegistrant {
  public:
    static void registerRouters() noexcept;
};

}  // namespace VornFlutterBridge
