/*
 * Connects the application's page openers to the browser services. One opener shows an about page
 * for a product. The other opens the help page of a pressed button, found from the button's own
 * picture file or, failing that, from a picture path looked up by the button's name.
 */
#include "services/browser/pageviewer.h"

#include <cstdio>

#include "framework/app/datafiles.h"
#include "framework/app/pageopeners.h"
#include "framework/core/supercore.h"
#include "services/ads/imagebuttoncore.h"
#include "services/browser/aboutcore.h"
#include "services/browser/webbrowsercore.h"

// Uses the button's default picture path when that data file can be read, and otherwise
// IconPicture's fallback for that path, so that openHelpViewer always gets a file name to read
// from.
std::string buttonPictureFile(const char* buttonName) {
    const std::string path = ImageButtonCore::defaultPicturePath(buttonName);
    return dataFileReadable(path.c_str()) ? path : IconPicture::fallbackPath(path);
}

WebBrowserCore* openButtonHelpPage(SuperCore* imageButton) {
    if (!imageButton) return nullptr;
    // An image button knows the picture file it was drawn from; any other
    // sender is looked up by its name.
    if (auto* button = dynamic_cast<ImageButtonCore*>(imageButton); button && !button->picturePath().empty())
        return openHelpViewer(button->picturePath().c_str());
    return openHelpViewer(buttonPictureFile(imageButton->getName()).c_str());
}

// Registers two callbacks. The help callback discards the viewer that openButtonHelpPage returns.
void installPageViewer() {
    setPageOpeners([](const char* productId, const char* productName,
                      const char* version) { AboutCore::open(productId, productName, version); },
                   [](SuperCore* imageButton) { openButtonHelpPage(imageButton); });
}
