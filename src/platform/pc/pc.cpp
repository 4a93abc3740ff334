// Anchor of the emulated PC library; the devices live beside it.
