#!/usr/bin/env bash
# Checks the dynamic symbol table of the shipped libvorn_sdk_flutter_bridge.so: every defined
# symbol belongs to namespace VornFlutterBridge and the public entry points are there.
#   check_exports.sh path/to/libvorn_sdk_flutter_bridge.so
set -euo pipefail
lib="$1"
source "$(dirname "$0")/../../support/export_checks.sh"
read_exports "$lib" VornFlutterBridge

required=(
  'VornFlutterBridge::VornSdkFlutterBridgePlugin::registerWithRegistrar('
  'VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::registerWith('
  'VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::initialise('
  'VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::sendDataBackToFlutter('
  'VornFlutterBridge::BaseRouter::logInvalidMethodError('
  'VornFlutterBridge::BridgeState::installVitalsRouterFactory('
  'VornFlutterBridge::RuntimesConfigs::RuntimesConfigs('
  'typeinfo for VornFlutterBridge::IRouteHandler'
  'typeinfo for VornFlutterBridge::AppleCallback'
  'typeinfo for VornFlutterBridge::RuntimesCallbacks'
)
require_exports "${required[@]}"

[ "$status" -eq 0 ] && echo "OK: $(wc -l <<<"$symbols") symbols, all in namespace VornFlutterBridge"
exit "$status"
