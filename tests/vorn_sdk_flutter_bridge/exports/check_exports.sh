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
  -r 'VornFlutterBridge::BridgeState::installVitalsRouterFactory('
  -r 'VornFlutterBridge::RuntimesConfigs::RuntimesConfigs('
  -r 'typeinfo for VornFlutterBridge::IRouteHandler'
  -r 'VornFlutterBridge::VornBridge::initialise('
  -r 'typeinfo for VornFlutterBridge::IVornGameSpecific'
  # Routers, argument readers, callbacks and facades are the plug-in's own.
  -h 'VornFlutterBridge::BaseRouter::'
  -h 'VornFlutterBridge::ArgumentReader::'
  -h 'typeinfo for VornFlutterBridge::AppleCallback'
)
exec bash "$(dirname "$0")/../../support/check_exports.sh" VornFlutterBridge "$lib" "${args[@]}"
