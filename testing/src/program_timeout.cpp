// The time limits of one test program, compiled into each program from lumarc_test's TIMEOUT and
// TEST_TIMEOUTS so that the program keeps them when a developer runs it directly.
extern const int kLumarcTestTimeoutSeconds = LUMARC_TEST_TIMEOUT;
extern const char *const kLumarcTestTimeouts = LUMARC_TEST_TIMEOUTS;
