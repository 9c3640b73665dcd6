/* stb_image, the reference the BMP and GIF decoders are timed against. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb_image.h>
