/* A library that is not the plug-in, for the host's --list and --version:
 * it exports one entry point the host has a command for and one it has
 * none for, and lacks all the others. */
__attribute__((visibility("default"))) void AutoACE(unsigned char* inImageData, void* inBmapInfo) {
  (void)inImageData;
  (void)inBmapInfo;
}

__attribute__((visibility("default"))) int doSomethingNew(void) { return 0; }
