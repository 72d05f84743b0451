// The stb PNG writer is header-only; its implementation lives here, once for the whole program
// (screenshots, thumbnails, generated textures). Pictures are read by libpng and libjpeg-turbo
// (untrusted_picture.h), never by stb.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
