// The export mark of bundlemove's class interface.
#pragma once

#define BUNDLEMOVE_API __attribute__((visibility("default")))
