// The glTF reader and the image decoder compiled into the fuzz targets from their Debian headers,
// so that the sanitizers check them and their branches guide the fuzzer; these definitions take
// the place of the shared libraries' copies.
#define TINYGLTF_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <tiny_gltf.h>
