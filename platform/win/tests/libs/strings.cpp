// A test library that carries a string table (strings.tsv) and nothing else of note.
extern "C" int WinTestStringsMarker() { return 3; }
