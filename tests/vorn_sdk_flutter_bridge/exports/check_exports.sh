#!/usr/bin/env bash
# Checks the dynamic symbol table of the shipped libvorn_sdk_flutter_bridge.so: every defined
# symbol belongs to namespace VornFlutterBridge and the public entry points are there.
#   check_exports.sh path/to/libvorn_sdk_flutter_bridge.so
set -euo pipefail
lib="$1"
symbols="$(nm -D --defined-only -C "$lib" | cut -d' ' -f3-)"
[ -n "$symbols" ] || { echo "FAIL: $lib exports nothing"; exit 1; }

allowed='^((typeinfo|typeinfo name|vtable|VTT|guard variable) for |(non-)?virtual thunk to )?VornFlutterBridge::'
foreign="$(grep -Ev "$allowed" <<<"$symbols" || true)"
status=0
if [ -n "$foreign" ]; then
  echo "FAIL: symbols outside namespace VornFlutterBridge:"; echo "$foreign" | head -50; status=1
fi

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
for s in "${required[@]}"; do
  grep -qF "$s" <<<"$symbols" || { echo "FAIL: missing export: $s"; status=1; }
done

[ "$status" -eq 0 ] && echo "OK: $(wc -l <<<"$symbols") symbols, all in namespace VornFlutterBridge"
exit "$status"
