// The exported face of liblminetlib (built with hidden visibility so only its API and the four
// server exports are visible, and the library can unload).
#pragma once

#define LMINETLIB_API __attribute__((visibility("default")))
