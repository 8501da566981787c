// A library the loader opens without complaint, with no REALPluginMain.
extern "C" int NotAPluginEntry() { return 0; }
