// Anchor of the composition-root library.
