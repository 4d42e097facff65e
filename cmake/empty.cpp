// Keeps a target that has no sources yet buildable.
