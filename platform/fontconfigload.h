// The system's font configuration is read once per process, the first time
// any text is measured: on Linux, fontconfig parses its whole set of XML
// files, some milliseconds before the first widget can be sized. Read on a
// worker thread from the start, it overlaps the building of the window
// instead of holding up the first widget that measures text.
#pragma once

// Starts reading the configuration on a worker thread; once per process.
// Call it after the application object exists, so that nothing changes the
// environment while the configuration is looked for.
void startFontConfigurationLoad();
// Waits for the reading, if one was started; call it before the first text
// is measured, or the toolkit reads the configuration a second time beside it.
void awaitFontConfigurationLoad();
