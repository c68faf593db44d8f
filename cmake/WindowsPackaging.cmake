# The Windows distributable: filled in by the Windows build.
