// Part of every program of the sanitizer build (cmake/Sanitizers.cmake): dlclose leaves each library loaded.
// A library unloaded before exit takes its globals with it, and LeakSanitizer then reports whatever they held
// as leaks from an unknown module, which no suppression can name: Mesa's driver is unloaded when Filament closes
// its X display, with objects still held by the driver's own globals. Kept loaded, that memory stays reachable
// and every frame of a real report keeps the name of its library.
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
