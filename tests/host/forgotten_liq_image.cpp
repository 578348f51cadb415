// forgotten_liq_image.cpp: a libimagequant image that is never destroyed, so that the
// sanitizer build shows that its leak check still reports what the library holds.
#include <libimagequant.h>

#include <vector>

int main() {
    std::vector<unsigned char> rgba(16 * 16 * 4, 200);
    liq_attr *attr = liq_attr_create();
    if (attr == nullptr) return 2;
    liq_image *image = liq_image_create_rgba(attr, rgba.data(), 16, 16, 0.0);
    liq_attr_destroy(attr);
    // The image is forgotten here on purpose: no liq_image_destroy.
    return image != nullptr ? 0 : 2;
}
