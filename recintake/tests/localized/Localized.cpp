// A German resource library for recintake, found beside it when the language is German.
extern "C" int RecintakeLocalizedAnchor() { return 1; }
