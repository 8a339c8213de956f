#include "game/match/snapshot.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/app/debuglog.h"
#include "framework/image/image.h"

int paddedRowBytes(int width) { return (3 * width + 3) / 4 * 4; }

std::unique_ptr<Image> snapshotImage(const uint8_t* readRows, std::size_t byteCount, int width, int height) {
    if (!readRows || width <= 0 || height <= 0) return nullptr;
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    const std::size_t padded = static_cast<std::size_t>(paddedRowBytes(width));
    // The last row is read without its padding.
    if ((byteCount < row) || (byteCount - row) / padded < static_cast<std::size_t>(height) - 1) return nullptr;
    auto image = std::make_unique<Image>();
    image->iWidth = width;
    image->iHeight = height;
    image->iDepth = 24;
    image->iPixels24.resize(row * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Row y from the top is read-back row height - 1 - y.
        const uint8_t* from = readRows + padded * static_cast<std::size_t>(height - 1 - y);
        std::memcpy(image->iPixels24.data() + row * static_cast<std::size_t>(y), from, row);
    }
    return image;
}

SnapshotSaved saveSnapshot(Image& image) {
    std::vector<std::string> written, failed;
    // The GIF of test mode first, then the PNG; each is tried.
    for (const char* format : {"GIF", "PNG"}) {
        if (std::strcmp(format, "GIF") == 0 && !testMode) continue;
        const std::string file = std::strcmp(format, "GIF") == 0 ? "snapshot.gif" : "snapshot.png";
        std::string error;
        if (image.save(file.c_str(), format, &error)) {
            written.push_back(file);
            continue;
        }
        debugPrintfSS("ERROR: the snapshot could not be saved as %s: %s\n", file.c_str(), error.c_str());
        failed.push_back(file);
    }
    auto joined = [](const std::vector<std::string>& files) {
        std::string text;
        for (const std::string& f : files) text += (text.empty() ? "" : " and ") + f;
        return text;
    };
    SnapshotSaved saved;
    saved.ok = failed.empty();
    if (!written.empty()) saved.told = "Saved the snapshot as " + joined(written);
    if (!failed.empty())
        // The picture is whole: what fails is the writing (the log has the
        // writer's own words).
        saved.told += (saved.told.empty() ? "Cannot save the snapshot as " : "; cannot save it as ") + joined(failed) +
                      ": the file cannot be written";
    return saved;
}
