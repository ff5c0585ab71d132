#pragma once

// Marks the classes and functions that plovaCode exports; everything else is hidden.
#define PLOVA_CODE_API __attribute__((visibility("default")))
// Marks a member of an exported class that stays inside the library (one that fails by throwing).
#define PLOVA_CODE_HIDDEN __attribute__((visibility("hidden")))
