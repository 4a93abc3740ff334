// Anchor of the line backends library; the backends live beside it.
