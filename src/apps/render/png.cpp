// The pictures' PNG files (libpng), for `sortie shot` and the tests that read them back.

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "apps/render/picture.h"

namespace app::render {

std::string write_png(const Picture& picture, const std::filesystem::path& path) {
    if (picture.width() <= 0 || picture.height() <= 0) return "the picture is empty";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return std::strerror(errno);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width());
    image.height = static_cast<png_uint_32>(picture.height());
    image.format = PNG_FORMAT_RGBA;
    const int ok = png_image_write_to_stdio(&image, file, 0, picture.bytes().data(), 0, nullptr);
    std::string error = ok ? std::string() : std::string(image.message);
    png_image_free(&image);
    if (std::fclose(file) != 0 && error.empty()) error = std::strerror(errno);
    if (!ok && error.empty()) error = "the PNG encoder failed";
    return error;
}

}  // namespace app::render
