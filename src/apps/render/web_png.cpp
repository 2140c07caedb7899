// The browser build writes no PNG files: a page has no files to keep, and the pictures of
// `sortie shot` come from the native build.

#include "apps/render/picture.h"

namespace app::render {

std::string write_png(const Picture&, const std::filesystem::path&) {
    return "the browser build writes no PNG files; the native build's sortie shot does";
}

}  // namespace app::render
