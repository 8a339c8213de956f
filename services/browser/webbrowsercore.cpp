/*
 * Shows HTML pages, either in its own window or embedded in a parent's canvas. A page name becomes
 * text in one of three ways: from a help file in the product folder or the shared docs folder,
 * from a built-in blank, grey or missing page, or from text set with setHtml. That text is laid
 * out into a page image by iLayout. renderFile is the central step, reached from the constructors,
 * from onResize, from setHtml and from releases on internal links; it also limits the frame's size
 * and rebuilds the bars. Painting copies the part of the image that the bar values select. A mouse
 * press records the link under the pointer, and the next release of that button acts on it.
 */
#include "services/browser/webbrowsercore.h"

#include <algorithm>
#include <cstdio>

#include "framework/app/datafiles.h"
#include "framework/app/debuglog.h"
#include "framework/app/options.h"
#include "framework/canvas/supercanvas.h"
#include "framework/draw/font.h"
#include "framework/draw/render.h"
#include "framework/draw/view.h"
#include "framework/util/bounded.h"
#include "framework/window/superwindow.h"

namespace {

constexpr const char* kWindowName = "webBrowserWindow";
constexpr const char* kExternalScheme = "http://";
// An internal link is drawn in the pressed colour while held, and every link is drawn in the
// released colour after acting; an external link is never drawn pressed.
constexpr int kPressedColour[3] = {155, 0, 0};
constexpr int kReleasedColour[3] = {0, 0, 155};

// The colour the canvas's background is painted in.
void canvasBackground(SuperCanvas* canvas, int rgb[3]) {
    const platform::ui::Rgb c = canvas->platformCanvas()->background();
    rgb[0] = c.r, rgb[1] = c.g, rgb[2] = c.b;
}

// A first start (no saved placement) opens wide enough for a page.
int firstStartSize(const char* suffix, int size) {
    // For example, a suffix of "OW" checks for an option named "webBrowserWindowOW": if it exists
    // the result is 0, otherwise it is the first-start size.
    return getStringOption((std::string(kWindowName) + suffix).c_str()) ? 0 : size;
}

// The first 65,535 bytes of a file opened through the user/system look-up;
// false when it cannot be opened or read (a folder, a pipe or a device is
// refused).
[[nodiscard]] bool readPageFile(const std::string& path, std::string* text) {
    FILE* f = openDataFile(path.c_str(), "rb", WebBrowserCore::kMaxPageText);
    // A file that cannot be opened returns false, so pageTextFor goes on to the next folder.
    if (!f) return false;
    // The buffer holds exactly kMaxPageText bytes, so a longer file is cut at 65,535 bytes; the
    // resize below trims a shorter one to what was actually read.
    std::string buffer(WebBrowserCore::kMaxPageText, '\0');
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
    // The error flag is read before fclose, because the stream cannot be queried afterwards; after
    // a read error none of the partial text is kept.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return false;
    buffer.resize(n);
    *text = std::move(buffer);
    return true;
}

}  // namespace

// This constructor opens a standalone viewer with its own window; the sizes from firstStartSize
// are passed to SuperCore.
WebBrowserCore::WebBrowserCore(const char* pageName)
    : SuperCore(kWindowName, firstStartSize("OW", kFirstWidth), firstStartSize("OH", kFirstHeight), 0),
      iPageName(boundedText(pageName, kMaxPageName)) {
    createVisual();
}

WebBrowserCore::WebBrowserCore(SuperCore* parent, const char* pageName, int x, int y, int w, int h, int noHorizontalBar,
                               int noVerticalBar)
    : iPageName(boundedText(pageName, kMaxPageName)), iNoHBar(noHorizontalBar != 0), iNoVBar(noVerticalBar != 0) {
    // Without a parent canvas, no canvas is made, and rendering lays the page out for a 0 by 0
    // view.
    if (parent && parent->canvas()) {
        createCanvas(parent->canvas(), x, y, w, h);
        parent->canvas()->addEmbeddedCore(this);
    }
    createVisual();
}

WebBrowserCore::~WebBrowserCore() = default;

void WebBrowserCore::createVisual() {
    if (iFrame) iFrame->setTitle("Web Browser");
    renderFile(iPageName.c_str());
}

// ---------------------------------------------------------------- pages

std::string WebBrowserCore::blankPage() {
    return "<html><head><title>Blank</title></head><body bgcolor=\"#FFFFFF\"><p>"
           "Blank---------------------------------<p></body></html>";
}

// Each channel becomes two hex digits through byteToHex; for example, {10, 171, 255} gives
// #0AABFF.
std::string WebBrowserCore::greyPage(const int rgb[3]) {
    return std::string("<html><head><title>Blank</title></head><body bgcolor=\"#") + byteToHex(unsigned(rgb[0])) +
           byteToHex(unsigned(rgb[1])) + byteToHex(unsigned(rgb[2])) + "\"><p> <p></body></html>";
}

std::string WebBrowserCore::missingPage(const std::string& pageName) {
    // The requested name is quoted in the body, for example 404 - "none.html" Missing.
    return "<html><head><title>404 - Missing</title></head><body bgcolor=\"#FFFFFF\"><p>404 - \"" + pageName +
           "\" Missing---------------------------------<p></body></html>";
}

std::string WebBrowserCore::pageTextFor(const std::string& name) {
    // The built-in names are never read from files, even where a file of that name exists. The
    // comparison is case-sensitive, so "Blank" gives the missing page.
    const bool builtIn = name == "blank" || name == "gray" || name == "grey";
    std::string text;
    // Only names inside the help folders are looked up; anything else is
    // a missing page.
    if (!builtIn && isDocumentName(name) &&
        (readPageFile("system/docs/vurnorvex/" + name, &text) || readPageFile("system/docs/" + name, &text)))
        return text;
    if (name == "blank") {
        debugLog("setUrl create blank\n");
        return blankPage();
    }
    if (name == "gray" || name == "grey") {
        // Mid grey is used only when there is no canvas to take the background colour from.
        int rgb[3] = {192, 192, 192};
        if (iCanvas) canvasBackground(iCanvas, rgb);
        return greyPage(rgb);
    }
    return missingPage(name);
}

void WebBrowserCore::renderFile(const char* pageName) {
    const std::string name = boundedText(pageName, kMaxPageName);
    // While iRendering is set, onResize only records a pending resize instead of starting a
    // rendering inside this one.
    iRendering = true;
    showWaitPointer(this);
    loadFont();
    std::string text = pageTextFor(name);
    // Custom text replaces whatever the page name produced, although the name is still looked up
    // first.
    if (iCustomText) text = *iCustomText;

    // A resize that the frame's new size limits cause is taken up below.
    for (int pass = 0; pass < 3; ++pass) {
        iResizePending = false;
        const int w = iCanvas ? iCanvas->width() : 0, h = iCanvas ? iCanvas->height() : 0;
        iLayout.setView(w, h, iNoHBar, iNoVBar);
        debugPrintfI("iRenderW=%d\n", w);
        iLayout.layOut(text);
        if (iFrame && iCanvas) {
            // The frame grows no larger than the page and its bars.
            const int clientW = iLayout.imageWidth() + iLayout.verticalBarWidth() + 1;
            const int clientH = iLayout.imageHeight() + iLayout.horizontalBarHeight() + 1;
            // The frame's size minus the canvas's size is what the frame adds around its client,
            // so adding it turns a client size into a frame size. Both limits are kept at 5 or
            // more.
            const int maxW = clientW + iFrame->width() - iCanvas->width() - 1;
            const int maxH = clientH + iFrame->height() - iCanvas->height() - 1;
            iFrame->setSizeLimits(5, 5, std::max(5, maxW), std::max(5, maxH));
        }
        if (!iResizePending) break;
    }
    if (iFrame && iLayout.hasTitle()) iFrame->setTitle(("Browser - " + iLayout.title()).c_str());
    showDefaultPointer(this);
    // The bars are only rebuilt when the canvas size changed; setting the ranges then scrolls both
    // bars back to 0, so every page starts at its top-left corner.
    makeScrollBars();
    setScrollRanges();
    iRendering = false;
}

void WebBrowserCore::setHtml(const char* text) {
    if (!text) {
        iCustomText.reset();
        return;
    }
    // The custom text is bounded like a page file and shown through onResize; during a rendering,
    // that call only marks the resize as pending.
    iCustomText = boundedText(text, kMaxPageText);
    onResize(iCanvas ? iCanvas->width() : 0, iCanvas ? iCanvas->height() : 0);
}

int WebBrowserCore::onResize(int w, int h) {
    saveWindowMetrics();
    if (iRendering) {
        iResizePending = true;
        return 1;
    }
    renderFile(iPageName.c_str());
    repaintPage();
    return 1;
}

// ---------------------------------------------------------------- bars

void WebBrowserCore::makeScrollBars() {
    if (!iCanvas) return;
    const int w = iCanvas->width(), h = iCanvas->height();
    // An unchanged canvas size keeps the existing bar widgets; the size is remembered for the next
    // call.
    if (w == iLastW && h == iLastH) return;
    iLastW = w, iLastH = h;
    const int vbw = iLayout.verticalBarWidth(), hbh = iLayout.horizontalBarHeight();
    if (!iNoHBar) {
        iCanvas->deleteWidget("hb");
        // The horizontal bar runs along the bottom edge and stops short of the vertical bar's
        // width, leaving the corner free. Likewise the vertical bar stops above the horizontal
        // bar.
        iCanvas->addHorizontalScrollBar("hb", 0, h - PageLayout::kBarSize, w - vbw, PageLayout::kBarSize);
    }
    if (!iNoVBar) {
        iCanvas->deleteWidget("vb");
        iCanvas->addVerticalScrollBar("vb", w - vbw, 0, vbw, h - hbh);
    }
}

void WebBrowserCore::setScrollRanges() {
    if (!iCanvas) return;
    const int visibleW = iCanvas->width() - iLayout.verticalBarWidth();
    const int visibleH = iCanvas->height() - iLayout.horizontalBarHeight();
    if (iCanvas->getControl("hb")) {
        // The high end is never below visible - 1, so a page narrower than the view still gets a
        // valid range. For example, a 600-pixel image with 284 visible gives a high end of 599, so
        // scrolling goes up to 316.
        iCanvas->setScrollBarRange("hb", 0, std::max(iLayout.imageWidth(), visibleW) - 1, visibleW);
        iCanvas->setIntValue("hb", 0);
    }
    if (iCanvas->getControl("vb")) {
        iCanvas->setScrollBarRange("vb", 0, std::max(iLayout.imageHeight(), visibleH) - 1, visibleH);
        iCanvas->setIntValue("vb", 0);
    }
}

int WebBrowserCore::barValue(const char* name) {
    // A missing bar counts as 0, so a viewer without bars paints and hit-tests with no offset.
    return iCanvas && iCanvas->getControl(name) ? iCanvas->getIntValue(name) : 0;
}

void WebBrowserCore::setIntValue(const char* name, int value) {
    if (!name) return;
    const std::string n = name;
    // Painting reads the bar positions from the canvas, so a change of bar value only needs a
    // repaint.
    if (n == "hb" || n == "vb") repaintPage();
}

// ---------------------------------------------------------------- paint

void WebBrowserCore::repaintPage() {
    if (iCanvas) iCanvas->platformCanvas()->repaint();
}

int WebBrowserCore::paint(int, int, int, int) {
    debugLog("WebBrowserCore::onPaint\n");
    // The requested area is ignored; the large bounds are clipped in onPaint to the part left of
    // and above the bars.
    return onPaint(0, 0, 99999, 99999);
}

int WebBrowserCore::onPaint(int x0, int y0, int x1, int y1) {
    // Nothing is painted before a layout has produced an image.
    if (iHidden || !iCanvas || iLayout.imageWidth() <= 0) return 0;
    const int w = iCanvas->width(), h = iCanvas->height();
    const int vbw = iLayout.verticalBarWidth(), hbh = iLayout.horizontalBarHeight();
    if (vbw > 0 && hbh > 0) {
        // The corner between the two bars.
        int rgb[3];
        canvasBackground(iCanvas, rgb);
        // The buffer holds the corner's vbw by hbh pixels plus one more row of vbw pixels, three
        // bytes each; the bytes are written blue first.
        std::vector<uint8_t> corner(std::size_t(vbw) * hbh * 3 + std::size_t(vbw) * 3);
        for (std::size_t i = 0; i + 2 < corner.size(); i += 3)
            corner[i] = uint8_t(rgb[2]), corner[i + 1] = uint8_t(rgb[1]), corner[i + 2] = uint8_t(rgb[0]);
        renderToWindow(iCanvas, corner, vbw, w - vbw, h - hbh, vbw, hbh, {-1, 0, 0, 0});
    }
    // A canvas larger than the image plus its bars is not painted; the frame's size limits set in
    // renderFile keep the canvas from reaching that size.
    if (w > iLayout.imageWidth() + vbw || h > iLayout.imageHeight() + hbh) {
        debugPrintfII("NOTICE: WB ik too small (%d, %d); skipped.\n", iLayout.imageWidth(), iLayout.imageHeight());
        return 0;
    }
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, w - vbw), y1 = std::min(y1, h - hbh);
    const int cw = x1 - x0, ch = y1 - y0;
    if (cw <= 0 || ch <= 0) return 0;
    // The row length is rounded up to a multiple of 16; for example, a width of 284 gives a stride
    // of 288.
    const int stride = (cw + 15) / 16 * 16;
    std::vector<uint8_t> view =
        fastView(x0 + barValue("hb"), y0 + barValue("vb"), 1.0, cw, stride, ch, 1, iLayout.pageImage());
    renderToWindow(iCanvas, view, stride, x0, y0, cw, ch, {-1, 0, 0, 0});
    return 1;
}

void WebBrowserCore::hide() {
    // The canvas is moved 5000 pixels to the left only on the first call; later calls find iHidden
    // already set.
    if (!iHidden && iCanvas)
        placeWindow(iCanvas, iCanvas->x() - 5000, iCanvas->y(), iCanvas->width(), iCanvas->height());
    iHidden = true;
}

// ---------------------------------------------------------------- links

void WebBrowserCore::redrawPressedLink(const LinkRecord& link, const int colour[3], bool pressed) {
    iLayout.redrawLink(link, colour, pressed);
    repaintPage();
}

int WebBrowserCore::onMouse(int x, int y, int button, int action) {
    // A release is handled before the bounds check, so releasing button 1 anywhere ends a press.
    // The link is copied and cleared before acting, so that acting on it, which may render a new
    // page, starts with no link pressed.
    if (button == 1 && action == -1 && iPressedLink) {
        // The release acts wherever the pointer is.
        const LinkRecord link = *iPressedLink;
        iPressedLink.reset();
        if (link.target.find(kExternalScheme) != std::string::npos) {
            // The press handed it to the web browser; this page stays.
            redrawPressedLink(link, kReleasedColour, false);
        } else if (link.opensNewWindow) {
            redrawPressedLink(link, kReleasedColour, false);
            // The target opens in a new standalone viewer with its own window, while this page
            // stays.
            new WebBrowserCore(link.target.c_str());
        } else if (link.codeCall) {
            debugLog("BROWSER::CODECALL");
            redrawPressedLink(link, kReleasedColour, false);
        } else {
            // The target becomes this viewer's page; rendering it resets both bars to the top.
            iPageName = boundedText(link.target.c_str(), kMaxPageName);
            renderFile(iPageName.c_str());
            repaintPage();
        }
        return 1;
    }
    // The window point plus the bar values gives the point in the page image.
    const int px = x + barValue("hb"), py = y + barValue("vb");
    if (px < 0 || py < 0 || px >= iLayout.imageWidth() || py >= iLayout.imageHeight()) return 0;
    // A press by button 1 inside the image returns 1 whether or not it hits a link.
    if (button != 1 || action != 1) return 0;
    if (const LinkRecord* link = iLayout.linkAt(px, py)) {
        iPressedLink = *link;
        const std::size_t at = link->target.find(kExternalScheme);
        if (at != std::string::npos)
            launchBrowser(link->target.c_str() + at, 1);
        else
            redrawPressedLink(*iPressedLink, kPressedColour, true);
    }
    return 1;
}

WebBrowserCore* openHelpViewer(const char* actionFile) {
    // The action file's "HTTP-Help" line names the page to open; with no file or no such line, no
    // viewer is created.
    const char* page = actionFile ? readKeyedLine(actionFile, "HTTP-Help") : nullptr;
    if (!page) {
        debugPrintfS("ERROR no HTTP-Help line in %s\n", actionFile ? actionFile : "(none)");
        return nullptr;
    }
    return new WebBrowserCore(page);
}
