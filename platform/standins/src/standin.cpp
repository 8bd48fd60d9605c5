// The whole of an empty stand-in library: it exists so that a library the Java bridge loads by
// name is there to load. It defines nothing and does nothing when loaded or freed.
