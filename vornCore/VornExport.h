#pragma once

// Marks the classes and functions that vornCore exports; everything else is hidden.
#if defined(VORN_CORE_BUILDING)
#define VORN_CORE_API __attribute__((visibility("default")))
#else
#define VORN_CORE_API __attribute__((visibility("default")))
#endif
#define VORN_CORE_HIDDEN __attribute__((visibility("hidden")))
