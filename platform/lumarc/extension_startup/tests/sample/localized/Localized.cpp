// The sample library's German resource library, found beside it when the language is German.
extern "C" int ExtensionStartupSampleLocalizedAnchor() { return 1; }
