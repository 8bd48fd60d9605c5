// A module with a string table for the tests of lmutil's string loading: built twice, as a
// library with its own (English) texts and as its localized resource library.
extern "C" int LmutilTestStringsAnchor() { return 1; }
