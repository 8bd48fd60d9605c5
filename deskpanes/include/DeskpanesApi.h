// The export mark of deskpanes' class interface: every class and function the desktop client
// (or a test) calls from outside the library carries it.
#pragma once

#define DESKPANES_API __attribute__((visibility("default")))
