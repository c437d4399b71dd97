// The one translation unit that compiles stb_truetype's functions; a header-only library
// of others, so built without our warnings.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
