// The OpenGL child window on the toolkit's Fl_Gl_Window.
#include "platform/ui/glwindow.h"

#include <FL/Fl_Gl_Window.H>
#include <FL/gl.h>
#include <FL/x.H>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/ui/fltk_detail.h"
#include "platform/ui/timer.h"

namespace platform::ui {

namespace {
class GlWindowFl;
}

struct GlWindow::Impl {
    // How often a held button is looked at while no event comes.
    static constexpr int kHeldCheckMs = 50;

    GlWindowFl* fl = nullptr;  // cleared when the toolkit window goes
    GlWindowListener* listener = nullptr;
    int paints = 0;
    // The toolkit's buttons whose press was reported and whose release not
    // yet (bit b - 1 for button b).
    unsigned held = 0;
    Timer heldCheck;
    // False once the window is gone: a listener call may delete it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ~Impl() { *alive = false; }

    // The listener's set-up for a new context or a new size, with the
    // context current.
    void prepare();

    // Every press reported is followed by one release of that button, even
    // when the toolkit hands the release to another window (a second
    // button's release ends the toolkit's pushed widget first), or never
    // delivers it (a pointer grab elsewhere, a hidden window): the button
    // is then seen up at the next event or check. A release without a
    // reported press is not passed on.
    void pressEvent();
    void releaseEvent();
    // Reports the release of every held button the display shows up; the
    // check timer runs while any is still held. False when the window went
    // with a listener call.
    bool releaseLifted();

private:
    // Reports the event; false when the window went with the call.
    bool report(const MouseEvent& e);
    void watchHeld();
};

namespace {

class GlWindowFl : public Fl_Gl_Window {
public:
    GlWindowFl(GlWindow::Impl* impl, int x, int y, int w, int h) : Fl_Gl_Window(x, y, w, h), impl_(impl) {
        impl_->fl = this;
    }
    ~GlWindowFl() override {
        if (impl_) impl_->fl = nullptr;
    }
    void forget() { impl_ = nullptr; }

    // The toolkit has made the context current; it swaps after the paint.
    void draw() override {
        if (!impl_) return;
        HandlerScope scope;
        impl_->prepare();
        if (impl_->listener) impl_->listener->onGlPaint();
        ++impl_->paints;
    }

    int handle(int event) override {
        switch (event) {
        case FL_PUSH:
            if (impl_) impl_->pressEvent();
            return 1;  // so that the release comes here too
        case FL_RELEASE:
            if (impl_) impl_->releaseEvent();
            return 1;
        case FL_ENTER:
        case FL_LEAVE:
        case FL_MOVE:
        case FL_DRAG:
            if (impl_) impl_->releaseLifted();
            return 1;
        default:
            // Focus, hiding and the like: a held button may be up by now.
            if (impl_ && !impl_->releaseLifted()) return 1;
            return Fl_Gl_Window::handle(event);
        }
    }

private:
    GlWindow::Impl* impl_;
};

}  // namespace

bool GlWindow::Impl::report(const MouseEvent& e) {
    if (!listener) return true;
    const std::shared_ptr<bool> stillAlive = alive;
    HandlerScope scope;
    listener->onGlMouse(e);
    return *stillAlive;
}

void GlWindow::Impl::pressEvent() {
    const int button = Fl::event_button();
    if (button < 1 || button > 5) return;
    const unsigned bit = 1u << (button - 1);
    if (held & bit) {
        // A second press of a held button: its release went astray.
        held &= ~bit;
        if (!report(currentMouseEvent(MouseEvent::Release))) return;
    }
    held |= bit;
    if (report(currentMouseEvent(MouseEvent::Press))) watchHeld();
}

void GlWindow::Impl::releaseEvent() {
    const int button = Fl::event_button();
    const unsigned bit = button >= 1 && button <= 5 ? 1u << (button - 1) : 0u;
    if (held & bit) {
        held &= ~bit;
        if (!report(currentMouseEvent(MouseEvent::Release))) return;
    }
    // The release of one button may come where another's did not.
    releaseLifted();
}

bool GlWindow::Impl::releaseLifted() {
    for (int button = 1; button <= 5 && held != 0; ++button) {
        const unsigned bit = 1u << (button - 1);
        if (!(held & bit)) continue;
        int sx = 0, sy = 0;
        if (toolkitButtonDown(button, &sx, &sy)) continue;
        held &= ~bit;
        MouseEvent e = currentMouseEvent(MouseEvent::Release);
        e.button = systemButtonFromToolkit(button);
        if (fl && fl->shown()) {
            e.x = sx - fl->x_root();
            e.y = sy - fl->y_root();
        }
        if (!report(e)) return false;
    }
    watchHeld();
    return true;
}

void GlWindow::Impl::watchHeld() {
    if (held == 0)
        heldCheck.stop();
    else if (!heldCheck.running())
        heldCheck.start(kHeldCheckMs, [this] { releaseLifted(); });
}

void GlWindow::Impl::prepare() {
    if (!fl) return;
    if (!fl->context_valid() && listener) listener->onGlContextCreated();
    if (!fl->valid() && listener) listener->onGlResize(fl->w(), fl->h());
    fl->context_valid(1);
    fl->valid(1);
}

GlWindow::GlWindow(Canvas* parent, const Rect& rect, const GlPixelFormat& format) : impl_(std::make_unique<Impl>()) {
    ensureToolkit();
    Fl_Group* saved = Fl_Group::current();
    Fl_Group::current(nullptr);
    auto* win = new GlWindowFl(impl_.get(), rect.x, rect.y, std::max(rect.w, 1), std::max(rect.h, 1));
    win->end();
    Fl_Group::current(saved);
    std::vector<int> attributes = glAttributes(format);
    if (format.available) win->mode(attributes.data());
    Fl_Double_Window* host = toolkitWindow(parent);
    if (host) {
        host->add(win);
        if (host->shown()) win->show();
    }
}

GlWindow::~GlWindow() {
    if (GlWindowFl* w = impl_->fl) {
        w->forget();
        impl_->fl = nullptr;
        delete w;  // leaves its parent's children
    }
}

void GlWindow::setListener(GlWindowListener* listener) { impl_->listener = listener; }

bool GlWindow::exists() const { return impl_->fl != nullptr; }
bool GlWindow::shown() const { return impl_->fl && impl_->fl->shown(); }
int GlWindow::width() const { return impl_->fl ? impl_->fl->w() : 0; }
int GlWindow::height() const { return impl_->fl ? impl_->fl->h() : 0; }

void GlWindow::place(int x, int y, int w, int h) {
    if (impl_->fl) impl_->fl->resize(x, y, std::max(w, 1), std::max(h, 1));
}

void GlWindow::show() {
    if (impl_->fl) impl_->fl->show();
}

void GlWindow::repaint() {
    if (impl_->fl) impl_->fl->redraw();
}

int GlWindow::paintCount() const { return impl_->paints; }

unsigned long GlWindow::nativeId() const { return shown() ? static_cast<unsigned long>(fl_xid(impl_->fl)) : 0UL; }

bool GlWindow::withContext(const std::function<void()>& task) {
    GlWindowFl* w = impl_->fl;
    if (!w || !w->shown()) return false;
    w->make_current();
    glDrawBuffer(GL_BACK);
    impl_->prepare();
    if (task) task();
    return true;
}

void GlWindow::swapBuffers() {
    if (impl_->fl && impl_->fl->shown()) impl_->fl->swap_buffers();
}

}  // namespace platform::ui
