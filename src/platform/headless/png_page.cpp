// The page's headless machine has no PNG writer (the page's build has no
// libpng): what it draws is handed over as pixels (screen_picture).
#include "platform/headless/screenshot.h"

namespace pc::sim {

bool write_png(const std::string& path, const picture&, std::string* error) {
    *error = "cannot write " + path + ": the page writes no PNG files";
    return false;
}

}  // namespace pc::sim
