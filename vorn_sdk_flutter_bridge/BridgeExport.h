#pragma once

// Marks the classes that the plug-in library exports; everything else is hidden.
#define VORN_BRIDGE_API __attribute__((visibility("default")))
