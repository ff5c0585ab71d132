#pragma once

// Marks the classes and functions that plovaCode exports; everything else is hidden.
#define PLOVA_CODE_API __attribute__((visibility("default")))
