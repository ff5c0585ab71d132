#!/usr/bin/env bash
# Checks the dynamic symbol table of the shipped libvorn_sdk_flutter_bridge.so: every defined
# symbol belongs to namespace VornFlutterBridge and the public entry points are there.
#   check_exports.sh path/to/libvorn_sdk_flutter_bridge.so
set -euo pipefail
lib="$1"
args=(
  -r 'VornFlutterBridge::VornSdkFlutterBridgePlugin::registerWithRegistrar('
  -r 'VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::registerWith('
  -r 'VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::initialise('
  -r 'VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter('
  -r 'VornFlutterBridge::BaseRouter::logInvalidMethodError('
  -r 'VornFlutterBridge::BridgeState::installVitalsRouterFactory('
  -r 'VornFlutterBridge::RuntimesConfigs::RuntimesConfigs('
  -r 'typeinfo for VornFlutterBridge::IRouteHandler'
  -r 'typeinfo for VornFlutterBridge::AppleCallback'
  -r 'typeinfo for VornFlutterBridge::RuntimesCallbacks'
)
exec bash "$(dirname "$0")/../../support/check_exports.sh" VornFlutterBridge "$lib" "${args[@]}"
