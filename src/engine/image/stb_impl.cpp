// The stb image reader and PNG writer are header-only; their implementations live here, once
// for the whole program (tinygltf and the renderer use them).
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
