// A module with localized resource libraries beside it, for the lmlang tests.
extern "C" int LmlangTestHostAnchor() { return 1; }
