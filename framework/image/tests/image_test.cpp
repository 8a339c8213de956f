// The image record: format detection, loading in its stated order with the
// placeholder and "msg.txt", raw textures, colour conversion and saving.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "framework/app/debuglog.h"
#include "framework/app/options.h"
#include "framework/image/gif.h"
#include "framework/image/image.h"
#include "framework/image/png.h"
#include "framework/image/tests/fixtures.h"
#include "platform/os/files.h"
#include "testing/odd_files.h"
#include "testing/options_store.h"

using namespace image_test;

namespace {

// Builds a 4x2 GIF with a two-entry colour table and a code size of 2, so the LZW clear code is 4
// and the end code is 5. The eight codes between them are literal indices, 0 1 2 3 then 3 2 1 0,
// and the load test expects them back unchanged, row by row, as iPixels8.
Bytes smallGif() {
    CodePacker p(2);
    p.codes({4, 0, 1, 2, 3, 3, 2, 1, 0, 5});
    GifBuilder b;
    b.header().screen(4, 2, 2, true).colorTable(2).image(4, 2).data(2, p.bytes()).trailer();
    return b.bytes();
}

// Checks the fallback picture a failed load leaves behind. It is 256x256 with one index byte and
// one alpha byte per pixel, 65,536 of each, and has no true-colour plane at all.
void expectPlaceholder(const Image& image) {
    EXPECT_EQ(image.iWidth, 256);
    EXPECT_EQ(image.iHeight, 256);
    ASSERT_EQ(image.iPixels8.size(), 256u * 256);
    ASSERT_EQ(image.iAlpha.size(), 256u * 256);
    EXPECT_TRUE(image.iPixels24.empty());
}

}  // namespace

// Table lines read "offset type value token description". Shorts compare big-endian: "0x8950"
// matches the bytes 0x89 0x50, and the decimal 258 is 0x0102, which matches bytes 1 and 2 at
// offset 2. Only the first 512 bytes count. A short at 510 reads bytes 510 and 511, but one at 511
// would need byte 512. "ABC" at 510 would also need byte 512, so it never matches.
TEST(DetectFileFormat, TableOfLines) {
    testing_support::ProgramFolder folder;
    struct Case {
        const char* name;
        std::string table;
        Bytes file;
        std::string token, description;
    } cases[] = {
        {"string at 0", "0 string GIF89a GIF GIF image\n", {'G', 'I', 'F', '8', '9', 'a', 0}, "GIF", "GIF image"},
        {"CR LF line ends", "0 string XY T1 first\r\n0 string AB T2 second\r\n", {'A', 'B'}, "T2", "second"},
        {"first match wins", "0 string AB T1 one\n0 string A T2 two\n", {'A', 'B'}, "T1", "one"},
        {"hex short", "0 short 0x8950 PNG png\n", {0x89, 0x50, 0x4E}, "PNG", "png"},
        {"decimal short", "2 short 258 S dec\n", {0, 0, 1, 2}, "S", "dec"},
        {"description loses leading blanks and tabs",
         "0 string A T \t  spaced words  \n",
         {'A'},
         "T",
         "spaced words  "},
        {"negative offset skipped", "-1 string A T1 skip\n0 string A T2 keep\n", {'A'}, "T2", "keep"},
        {"string beyond the bytes read", "0 string GIF89a GIF g\n", {'G', 'I', 'F'}, "", "unknown"},
        {"short beyond the bytes read", "3 short 0x4142 S s\n", {0, 0, 0, 'A'}, "", "unknown"},
        {"short offset above 510", "511 short 0 S s\n", Bytes(600, 0), "", "unknown"},
        {"short offset 510", "510 short 0x0102 S s\n",
         [] {
             // Puts 1 and 2 in the last two bytes inside the 512-byte window, so the big-endian
             // short 0x0102 matches there.
             Bytes b(600, 0);
             b[510] = 1, b[511] = 2;
             return b;
         }(),
         "S", "s"},
        {"string ending past 512", "510 string ABC S s\n", Bytes(600, 'A'), "", "unknown"},
        {"malformed lines skipped", "hello\n0\n0 string\n0 string A\n\n0 string A T ok\n", {'A'}, "T", "ok"},
        {"unknown type", "0 long 1 L l\n", {0, 0, 0, 1}, "", "unknown"},
        {"last line without a line end", "0 string A T end", {'A'}, "T", "end"},
    };
    // The table and the sample are rewritten for every case, so each lookup sees only its own line
    // set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("system/mformats", c.table);
        writeFile("f.bin", c.file);
        std::string description;
        // When no line matches, the token is empty and the description is set to "unknown".
        EXPECT_EQ(detectFileFormat("f.bin", &description), c.token);
        EXPECT_EQ(description, c.description);
    }
}

// The description starts as "x" so the test can see it replaced with "unknown" even when there is
// no table file at all.
TEST(DetectFileFormat, MissingFileOrTable) {
    testing_support::ProgramFolder folder;
    std::string description = "x";
    writeFile("f.bin", {'G', 'I', 'F'});
    EXPECT_EQ(detectFileFormat("f.bin", &description), "");  // no table
    EXPECT_EQ(description, "unknown");
    installFormatTable(folder);
    // With the table in place, a file that does not exist still yields an empty token.
    EXPECT_EQ(detectFileFormat("missing.bin", &description), "");
    folder.write("user/mformats", "0 string GIF USER user copy\n");  // the user's copy wins
    EXPECT_EQ(detectFileFormat("f.bin", &description), "USER");
}

// The shipped table tells GIF87a and GIF89a from GIF88a, so it matches the whole six-byte version
// string and not only "GIF". A null description pointer is accepted when only the token is wanted.
TEST(DetectFileFormat, ShippedTableKnowsGifAndPng) {
    testing_support::ProgramFolder folder;
    installFormatTable(folder);
    struct Case {
        Bytes head;
        std::string token;
    } cases[] = {{{'G', 'I', 'F', '8', '7', 'a'}, "GIF"},
                 {{'G', 'I', 'F', '8', '9', 'a'}, "GIF"},
                 {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "PNG"},
                 {{'G', 'I', 'F', '8', '8', 'a'}, ""},
                 {{'B', 'M'}, ""}};
    for (const Case& c : cases) {
        writeFile("f.bin", c.head);
        EXPECT_EQ(detectFileFormat("f.bin", nullptr), c.token);
    }
}

TEST(ImageLoad, GifGetsAnOpaqueAlphaPlane) {
    testing_support::ProgramFolder folder;
    installFormatTable(folder);
    Bytes gif = smallGif();
    writeFile("a.gif", gif);
    // initImage and deleteImage form a pair, so the record is released through deleteImage and
    // never through delete.
    std::unique_ptr<Image, void (*)(Image*)> image(initImage(), deleteImage);
    EXPECT_EQ(image->iQuality, 100);
    // loadFile returns 1 on success and 0 on failure.
    ASSERT_EQ(image->loadFile("a.gif"), 1);
    EXPECT_EQ(image->iWidth, 4);
    EXPECT_EQ(image->iHeight, 2);
    EXPECT_EQ(image->iDepth, 2);
    EXPECT_EQ(image->iFileSize, int(gif.size()));
    EXPECT_EQ(image->iPixels8, (Bytes{0, 1, 2, 3, 3, 2, 1, 0}));
    // A GIF carries no alpha of its own, so the loader adds one opaque 255 byte per pixel.
    EXPECT_EQ(image->iAlpha, Bytes(8, 255));
    EXPECT_EQ(image->iFileName, "a.gif");
    // A successful load writes no msg.txt.
    EXPECT_FALSE(folder.exists("msg.txt"));
}

// Each failing load overwrites msg.txt with one "Load error message" line. The exact comparison on
// each case shows that nothing from an earlier case is left in the file.
TEST(ImageLoad, FailuresWriteMsgTxt) {
    testing_support::ProgramFolder folder;
    installFormatTable(folder);
    CodePacker shortStream(2);
    shortStream.codes({4, 0, 1, 2});
    GifBuilder shortGif;
    // The stream stops after the clear code and three literals, with no end code and no trailer,
    // so only pixels 0, 1 and 2 get decoded.
    shortGif.header().screen(4, 2, 2, true).colorTable(2).image(4, 2).data(2, shortStream.bytes());
    writeFile("short.gif", shortGif.bytes());
    writeFile("text.bin", {'h', 'e', 'l', 'l', 'o'});
    // Carries a valid GIF version string, so detection succeeds and the failure comes from the
    // reader.
    writeFile("bad.gif", {'G', 'I', 'F', '8', '9', 'a', 1});
    // Gets past detection, since its error differs from "Unknown file format", and then fails
    // inside the PNG reader.
    writeFile("bad.png", {0x89, 'P', 'N', 'G', 0, 0, 0, 0});

    struct Case {
        const char* file;
        std::string error;
        bool placeholder;
    } cases[] = {{"text.bin", "Unknown file format", true},
                 {"missing.gif", "Unknown file format", true},
                 {"bad.gif", "Invalid image header", true},
                 {"bad.png", "Could not read file", true},
                 {"short.gif", "Image short", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Image image;
        EXPECT_EQ(image.loadFile(c.file), 0);
        EXPECT_EQ(folder.read("msg.txt"), "Load error message: " + c.error + "\n");
        if (c.placeholder) {
            expectPlaceholder(image);
        } else {
            // The pixels decoded so far stay, with the palette, without alpha.
            EXPECT_EQ(image.iPixels8, (Bytes{0, 1, 2, 0, 0, 0, 0, 0}));
            EXPECT_EQ(image.iPalette.size(), 768u);
            EXPECT_TRUE(image.iAlpha.empty());
        }
    }
}

// A small file that claims a picture too large to decode is refused before
// anything is allocated for it, with an "ERROR" line; one within the bound
// fails only for its missing data.
TEST(ImageLoad, PicturesTooLargeOnceDecodedAreRefused) {
    // The pixel counts are worked out as follows: 16384x4096 and 8192x8192 are both 67,108,864
    // pixels and are refused, while 2048x2048 is 4,194,304 pixels and is accepted. The 0x40 flag
    // sets the interlace bit of the GIF image descriptor.
    testing_support::ProgramFolder folder;
    installFormatTable(folder);
    folder.write("test.env", "");
    debugLogResetForTests();
    struct Case {
        const char* file;
        Bytes bytes;
        bool tooLarge;
    };
    auto png = [](uint32_t w, uint32_t h, uint8_t depth, uint8_t type) {
        Bytes b = pngWithHeader(w, h, depth, type);
        // The picture data is tiny, so the file stays small while its header claims a large
        // picture.
        putChunk(&b, "IDAT", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
        putChunk(&b, "IEND", {});
        return b;
    };
    auto gif = [](int w, int h, int flags = 0) {
        GifBuilder b;
        b.header().screen(w, h, 1, true).colorTable(1).image(w, h, flags).data(2, {0x44, 0x01}).trailer();
        return b.bytes();
    };
    const Case cases[] = {
        {"rgba16.png", png(16384, 4096, 16, 6), true},  // 1.1 GB once decoded
        {"grey.png", png(8192, 8192, 8, 0), true},
        {"rgb8.png", png(2048, 2048, 8, 2), false},
        {"wide.gif", gif(16384, 4096), true},
        {"small.gif", gif(2048, 2048), false},
        // 25 million pixels: within the bound as indices and alpha, beyond
        // it with the row buffer an interlaced picture also needs.
        {"plain.gif", gif(5000, 5000), false},
        {"interlaced.gif", gif(5000, 5000, 0x40), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(c.file, c.bytes);
        Image image;
        // A picture within the bound is not required to load, because its data is missing. Only
        // the presence or absence of the "too large" line is checked.
        const bool loaded = image.loadFile(c.file) == 1;
        debugLogResetForTests();
        std::string errors = folder.read("error.txt");
        EXPECT_EQ(errors.find("too large once decoded") != std::string::npos, c.tooLarge) << errors;
        if (c.tooLarge) {
            EXPECT_FALSE(loaded);
            expectPlaceholder(image);
        }
        // error.txt is emptied so that the next case sees only its own lines.
        folder.write("error.txt", "");
    }
}

// A picture, or the format table, that is a pipe or a link to a device is
// refused at once, as a missing file would be: the placeholder, an "ERROR"
// line naming the file, and next to nothing read.
TEST(ImageLoad, PicturesThatAreNoRegularFilesAreRefusedAtOnce) {
    // The first two cases make the picture itself odd. The third makes the format table odd while
    // a real GIF is loaded, so detection has to refuse the table before it reads it.
    struct Case {
        const char* odd;      // the file that is no regular file
        const char* picture;  // what is loaded
    } cases[] = {
        {"system/icons/vurn.gif", "system/icons/vurn.gif"},
        {"pictures/grey.TXR", "pictures/grey.TXR"},
        {"system/mformats", "a.gif"},
    };
    for (const Case& c : cases)
        for (testing_support::OddFile kind : testing_support::kOddFiles) {
            SCOPED_TRACE(std::string(c.odd) + " as " + testing_support::oddFileName(kind));
            // A fresh program folder is used for each kind, because placeOddFile puts a pipe or
            // link at a path an earlier case may already have used.
            testing_support::ProgramFolder folder;
            installFormatTable(folder);
            folder.write("test.env", "");
            debugLogResetForTests();
            writeFile("a.gif", smallGif());
            testing_support::placeOddFile(folder.path() + "/" + c.odd, kind);
            Image image;
            {
                testing_support::RunawayGuard guard("loading a picture");
                EXPECT_EQ(image.loadFile(c.picture), 0);
                // The load is bounded to under 1,048,576 bytes read, so a device that never ends
                // cannot keep it reading.
                EXPECT_LT(guard.bytesRead(), 1u << 20);
            }
            expectPlaceholder(image);
            debugLogResetForTests();
            const std::string errors = folder.read("error.txt");
            EXPECT_NE(errors.find(std::string("ERROR: ") + c.odd + " is not a regular file"), std::string::npos)
                << errors;
        }
}

// Every error line of the readers stands on a line of its own, in the log
// and in "error.txt".
TEST(ImageLoad, ErrorLinesEndWithALineFeed) {
    testing_support::ProgramFolder folder;
    installFormatTable(folder);
    folder.write("test.env", "");
    debugLogResetForTests();
    CodePacker shortStream(2);
    shortStream.codes({4, 0, 1, 2});
    GifBuilder shortGif;
    // This builds the same truncated stream as in FailuresWriteMsgTxt.
    shortGif.header().screen(4, 2, 2, true).colorTable(2).image(4, 2).data(2, shortStream.bytes());
    writeFile("short.gif", shortGif.bytes());
    writeFile("bad.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    // The short GIF is loaded twice around a failing PNG, so messages from two readers interleave
    // in the log.
    for (const char* file : {"short.gif", "bad.png", "short.gif"}) {
        Image image;
        EXPECT_EQ(image.loadFile(file), 0) << file;
    }
    debugLogResetForTests();
    const std::string errors = folder.read("error.txt");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), '\n');
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        // Each line must start with "ERROR" and hold it only once, which shows that no two
        // messages were run together on one line.
        EXPECT_EQ(line.rfind("ERROR", 0), 0u) << line;
        EXPECT_EQ(line.find("ERROR", 1), std::string::npos) << line;
    }
    // The first line in error.txt comes from the first load, the short GIF.
    EXPECT_EQ(errors.rfind("ERROR GIF loader returned Image short\n", 0), 0u) << errors;
    const std::string log = folder.read("note.txt");
    // The searched strings begin with a line feed, so each message must start a line of its own in
    // note.txt.
    for (const char* line : {"\nload error msg=Image short\n", "\nPNG failed Could not read file\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// The cross covers both diagonals. (100,100) lies on one, and (155,100) lies on the other because
// 155 = 255 - 100. Each stroke is three pixels wide: on row 0 it covers x 0 to 2 and x 253 to 255,
// and x 3 and 252 stay at index 0.
TEST(ImageLoad, PlaceholderCross) {
    Image image;
    makeXOutImage(&image);
    expectPlaceholder(image);
    auto at = [&](int x, int y) { return int(image.iPixels8[y * 256 + x]); };
    struct Case {
        int x, y, index;
    } cases[] = {{0, 0, 1},     {255, 0, 1},   {0, 255, 1},   {255, 255, 1}, {100, 100, 1}, {155, 100, 1},
                 {102, 100, 1}, {100, 102, 1}, {103, 100, 0}, {100, 103, 0}, {128, 0, 0},   {0, 128, 0},
                 {1, 0, 1},     {2, 0, 1},     {3, 0, 0},     {253, 0, 1},   {252, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.index) << c.x << "," << c.y;
    // Alpha is opaque exactly where the index is nonzero, so only the cross shows.
    for (int i = 0; i < 256 * 256; ++i) ASSERT_EQ(image.iAlpha[i], image.iPixels8[i] ? 255 : 0);
    // The palette is planar: red is at p[i], green at p[256+i] and blue at p[512+i]. Index 0 is
    // white, 1 is dark grey and 2 is light grey.
    const Bytes& p = image.iPalette;
    EXPECT_EQ((Bytes{p[0], p[256], p[512]}), (Bytes{255, 255, 255}));
    EXPECT_EQ((Bytes{p[1], p[257], p[513]}), (Bytes{64, 64, 64}));
    EXPECT_EQ((Bytes{p[2], p[258], p[514]}), (Bytes{192, 192, 192}));
}

namespace {

// The header holds width, height and a zero as little-endian 32-bit words. After it come
// pixelBytes bytes with the pattern i*3+1, which wraps modulo 256 in the uint8_t cast.
Bytes txr(int32_t w, int32_t h, std::size_t pixelBytes) {
    Bytes b;
    for (int32_t v : {w, h, 0}) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    for (std::size_t i = 0; i < pixelBytes; ++i) b.push_back(uint8_t(i * 3 + 1));
    return b;
}

}  // namespace

TEST(ImageLoad, RawTextures) {
    testing_support::ProgramFolder folder;
    installFormatTable(folder);
    testing_support::OptionsStore store;
    setIntOption("enableHuecraftFeatures", 0);  // the load writes 1 before it tests it
    struct Case {
        const char* file;
        Bytes bytes;
        int width, height;
        std::size_t filled;  // pixels taken from the file; the rest are 0
    } cases[] = {{"a.TXR", txr(3, 2, 6), 3, 2, 6},
                 {"b.txr", txr(0, 2, 3000), 1500, 2, 3000},
                 {"c.Txr", txr(4, 1501, 10), 4, 1500, 10},
                 {"d.TXR", txr(-5, 1, 0), 1500, 1, 0},
                 {"e.TXR", Bytes{7, 0}, 1500, 1500, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(c.file, c.bytes);
        // Removing msg.txt makes the check below see only this load's write.
        std::remove("msg.txt");
        Image image;
        EXPECT_EQ(image.loadFile(c.file), 1);
        EXPECT_EQ(getIntOption("enableHuecraftFeatures"), 1);
        // The failed format detection was written down before the texture.
        EXPECT_EQ(folder.read("msg.txt"), "Load error message: Unknown file format\n");
        EXPECT_EQ(image.iWidth, c.width);
        EXPECT_EQ(image.iHeight, c.height);
        ASSERT_EQ(image.iPixels8.size(), std::size_t(c.width) * c.height);
        for (std::size_t i = 0; i < image.iPixels8.size(); ++i)
            ASSERT_EQ(image.iPixels8[i], i < c.filled ? uint8_t(i * 3 + 1) : 0) << i;
        ASSERT_EQ(image.iPalette.size(), 768u);
        // The texture palette is a grey ramp: entry i of each plane equals i.
        EXPECT_EQ(image.iPalette[77], 77);
        EXPECT_EQ(image.iPalette[256 + 200], 200);
        EXPECT_EQ(image.iAlpha.size(), image.iPixels8.size());
    }
    // A texture name needs more than its extension.
    writeFile(".TXR", txr(2, 2, 4));
    Image none;
    EXPECT_EQ(none.loadFile(".TXR"), 0);
    expectPlaceholder(none);
}

TEST(ImageLoad, SixteenBitPngKeepsItsPixels) {
    testing_support::ProgramFolder folder;
    installFormatTable(folder);
    std::vector<uint16_t> rgb48 = {0x1234, 0xABCD, 0xFF00, 0x0001, 0x8000, 0x7FFF};
    std::vector<uint16_t> alpha16 = {0xFFFF, 0x80FF};
    SaveRecord r;
    r.width = 2, r.height = 1, r.pixels48 = rgb48.data(), r.alpha16 = alpha16.data();
    // savePNG returns an empty string on success.
    ASSERT_EQ(savePNG("d.png", r, 0), "");
    Image image;
    ASSERT_EQ(image.loadFile("d.png"), 1);
    EXPECT_EQ(image.iDepth, 48);
    EXPECT_EQ(image.iPixels48, rgb48);
    EXPECT_EQ(image.iAlpha16, alpha16);
    EXPECT_EQ(image.iAlpha, (Bytes{0xFF, 0x80}));  // from the high bytes
    image.toRGB24();
    // toRGB24 keeps the high byte of each 16-bit channel, so 0x1234 becomes 0x12 and 0x7FFF
    // becomes 0x7F. It then drops iPixels48.
    EXPECT_EQ(image.iPixels24, (Bytes{0x12, 0xAB, 0xFF, 0x00, 0x80, 0x7F}));
    EXPECT_TRUE(image.iPixels48.empty());
}

TEST(ImageConvert, BetweenTheForms) {
    Image image;
    image.iWidth = 2, image.iHeight = 1;
    image.iPixels8 = {1, 0};
    image.iPalette.assign(768, 0);
    image.iPalette[1] = 10, image.iPalette[257] = 20, image.iPalette[513] = 30;
    // assure24 looks each index up in the planar palette. Index 1 becomes 10,20,30 and index 0
    // becomes black. Both the index plane and the palette are then dropped.
    image.assure24();
    EXPECT_EQ(image.iPixels24, (Bytes{10, 20, 30, 0, 0, 0}));
    EXPECT_TRUE(image.iPixels8.empty());
    EXPECT_TRUE(image.iPalette.empty());
    image.assure24();  // already 24-bit: nothing changes
    EXPECT_EQ(image.iPixels24.size(), 6u);

    image.convertTo8();
    ASSERT_EQ(image.iPixels8.size(), 2u);
    EXPECT_TRUE(image.iPixels24.empty());
    // The index convertTo8 chooses is not fixed, so the test looks up its colour rather than the
    // index.
    int i0 = image.iPixels8[0];
    EXPECT_EQ((Bytes{image.iPalette[i0], image.iPalette[256 + i0], image.iPalette[512 + i0]}), (Bytes{10, 20, 30}));
    Bytes before = image.iPixels8;
    image.convertTo8();  // 8-bit only: left alone
    EXPECT_EQ(image.iPixels8, before);

    // Both conversions do nothing on a record with no pixels.
    Image empty;
    empty.toRGB24();
    empty.convertTo8();
    EXPECT_FALSE(empty.hasPixels());
}

TEST(ImageSave, GifFromATrueColourPictureLeavesItTrueColour) {
    testing_support::ProgramFolder folder;
    installFormatTable(folder);
    testing_support::OptionsStore store;
    Image snapshot;
    snapshot.iWidth = 64, snapshot.iHeight = 64;
    Rng rng(5);
    // 4096 random colours are more than a 256-entry palette holds, so the GIF save has to reduce
    // them.
    for (int i = 0; i < 64 * 64 * 3; ++i) snapshot.iPixels24.push_back(uint8_t(rng.next()));
    Bytes original = snapshot.iPixels24;

    ASSERT_EQ(snapshot.save("snap.gif", "GIF"), 1);
    // Saving as GIF leaves the record's true-colour pixels unchanged and adds no index plane.
    EXPECT_EQ(snapshot.iPixels24, original);
    EXPECT_TRUE(snapshot.iPixels8.empty());
    ASSERT_EQ(snapshot.save("snap.png", "PNG"), 1);
    PngFacts f = pngFacts("snap.png");
    EXPECT_EQ(f.colorType, 2);  // RGB, not a palette
    Image back;
    ASSERT_EQ(back.loadFile("snap.png"), 1);
    EXPECT_EQ(back.iPixels24, original);
    Image gif;
    ASSERT_EQ(gif.loadFile("snap.gif"), 1);
    EXPECT_EQ(gif.iWidth, 64);
    EXPECT_EQ(gif.iPixels8.size(), 64u * 64);
}

TEST(ImageSave, PngInterlaceOptionAndFailures) {
    testing_support::ProgramFolder folder;
    testing_support::OptionsStore store;
    Image image;
    image.iWidth = 3, image.iHeight = 3;
    image.iPixels24.assign(27, 9);
    // The pngInterlace option is read when the file is saved, so changing it between saves changes
    // the output.
    setIntOption("pngInterlace", 1);
    ASSERT_EQ(image.save("i.png", "PNG"), 1);
    EXPECT_EQ(pngFacts("i.png").interlace, 1);
    setIntOption("pngInterlace", 0);
    ASSERT_EQ(image.save("n.png", "PNG"), 1);
    EXPECT_EQ(pngFacts("n.png").interlace, 0);

    // Each of these fails with 0: an unsupported format, a folder that does not exist, and a
    // record without pixels. The empty record creates no file.
    EXPECT_EQ(image.save("x.bmp", "BMP"), 0);
    EXPECT_EQ(image.save("no/dir/x.gif", "GIF"), 0);
    Image empty;
    EXPECT_EQ(empty.save("e.png", "PNG"), 0);
    EXPECT_FALSE(folder.exists("e.png"));
}

// A snapshot is written whole or not at all: on a full disk the last one
// stays as it was, in both formats.
TEST(ImageSave, FullDiskKeepsTheLastSnapshot) {
    testing_support::ProgramFolder folder;
    installFormatTable(folder);
    testing_support::OptionsStore store;
    Image image;
    image.iWidth = 40, image.iHeight = 30;
    Rng rng(9);
    for (int i = 0; i < 40 * 30 * 3; ++i) image.iPixels24.push_back(uint8_t(rng.next()));
    for (const char* format : {"PNG", "GIF"}) {
        SCOPED_TRACE(format);
        std::string name = std::string("snapshot.") + format;
        folder.write(name, "the last snapshot");
        // Writes that replace a file go to /dev/full, where every write fails with no space left.
        platform::redirectReplaceWritesForTests("/dev/full");
        int saved = image.save(name.c_str(), format);
        platform::redirectReplaceWritesForTests(nullptr);
        EXPECT_EQ(saved, 0);
        // The failed save leaves the earlier file byte for byte as it was.
        EXPECT_EQ(folder.read(name), "the last snapshot");
        // Once the redirection is removed, the same save succeeds and the result loads back.
        ASSERT_EQ(image.save(name.c_str(), format), 1);
        Image back;
        EXPECT_EQ(back.loadFile(name.c_str()), 1);
        EXPECT_EQ(back.iWidth, 40);
    }
}

TEST(ImageRecord, ClearAndDelete) {
    Image* image = initImage();
    image->iWidth = 1, image->iHeight = 1;
    image->iPixels24 = {1, 2, 3};
    image->iSubImage[0].reset(initImage());
    image->iSubImage[0]->iPixels8 = {1};
    // clear drops the pixels and resets each sub-image slot.
    image->clear();
    EXPECT_FALSE(image->hasPixels());
    EXPECT_FALSE(image->iSubImage[0]);
    deleteImage(image);
    // deleteImage accepts a null pointer.
    deleteImage(nullptr);
}
