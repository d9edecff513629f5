// The plain state and snapshot test programs: their runtime holds the
// compiled code of no image, so their tables have no compiled image's rows.
extern const char *const services_compiled_rom;
const char *const services_compiled_rom = nullptr;
