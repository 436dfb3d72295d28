// Test plug-in that loads but exports no DllRegisterServer.
extern "C" __attribute__((visibility("default"))) int SomethingElse() { return 1; }
