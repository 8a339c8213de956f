// Controls on the toolkit. Lists keep their entries in a model of their own
// (the toolkit's browser base asks it for them), so entries can be added and
// read back without a display and are drawn literally.
#include "platform/ui/controls.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Browser_.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/ui/fltk_detail.h"

namespace platform::ui {

namespace {

class ToolkitMeasurer : public TextMeasurer {
public:
    // Measures with the toolkit's font when a display is open; without one it estimates half the
    // pixel size per character, so "héllo" (6 bytes, 5 characters) at pixel size 16 gives 5 * 16 /
    // 2 = 40.
    int textWidth(const char* text, const Font& font) override {
        if (!text || !*text) return 0;
        if (!displayAvailable()) {
            int characters = 0;
            // Counts characters, not bytes: every byte except a UTF-8 continuation byte (10xxxxxx)
            // starts one.
            for (const char* p = text; *p; ++p)
                if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++characters;
            return characters * font.pixelSize() / 2;
        }
        // The toolkit measures with the current font, so face and size are set first; the
        // fractional width is rounded to the nearest pixel.
        fl_font(toolkitFace(font), font.pixelSize());
        return static_cast<int>(fl_width(text) + 0.5);
    }
};

ToolkitMeasurer toolkitMeasurer;
// Set by setTextMeasurer and not owned here; while it is null, textMeasurer() answers with
// toolkitMeasurer.
TextMeasurer* installedMeasurer = nullptr;

Fl_Color toolkitColour(const Rgb& c) {
    // Each component is clamped before narrowing, so 300 becomes 255 and -5 becomes 0 rather than
    // wrapping around.
    auto clamp = [](int v) { return static_cast<uchar>(std::clamp(v, 0, 255)); };
    return fl_rgb_color(clamp(c.r), clamp(c.g), clamp(c.b));
}

}  // namespace

// A case-insensitive prefix test (rfind at position 0): "Courier New" gives FL_COURIER and "TIMES"
// gives FL_TIMES; any other face, the empty one included, falls back to FL_HELVETICA.
Fl_Font toolkitFace(const Font& font) {
    std::string face;
    for (char c : font.face) face += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (face.rfind("courier", 0) == 0) return FL_COURIER;
    if (face.rfind("times", 0) == 0) return FL_TIMES;
    return FL_HELVETICA;
}

// Points to pixels at 4/3, rounded: 9 points give (36 + 1) / 3 = 12 and 10 points give 41 / 3 =
// 13; zero or negative points still give 1.
int Font::pixelSize() const { return std::max(1, (points * 4 + 1) / 3); }

TextMeasurer& textMeasurer() { return installedMeasurer ? *installedMeasurer : toolkitMeasurer; }
void setTextMeasurer(TextMeasurer* measurer) { installedMeasurer = measurer; }

// The link between a toolkit widget and its Control. The widget outlives
// the Control when its deletion is deferred; it then reports to no one.
struct ControlTracker {
    // Points back at the Control's NativeControl; Control's destructor sets it to null so that the
    // Tracked destructor leaves the gone Control alone.
    NativeControl* native = nullptr;
    // Null once the Control is gone, so callbacks and handlers that hold the tracker raise
    // nothing.
    Control::Impl* impl = nullptr;
};

struct NativeControl {
    // Null once the widget has been deleted; exists() and every setter test it before they touch
    // the widget.
    Fl_Widget* fl = nullptr;
    ControlTracker* tracker = nullptr;
};

struct Control::Impl {
    Control* self = nullptr;
    ControlType type;
    int id = 0;
    ControlListener* listener = nullptr;
    // The widget seen as an ItemHolder (dynamic_cast in the constructor); null for every kind that
    // is not a list or a combo box.
    ItemHolder* items = nullptr;  // lists and combo boxes
    Rgb foreground{0, 0, 0};
    Rgb background{192, 192, 192};
    // Counts bytes; zero or less means no limit in insertWithinLimit.
    int maxLength = 0;
    // Scroll bars.
    int low = 0, high = 100, visible = 1;

    void raise(ControlEventKind kind) {
        if (!listener) return;
        // While the listener runs, deferred tasks wait, and a Control deleted by the listener
        // defers its widget's deletion, so the widget whose handler called this still exists when
        // the call returns.
        HandlerScope scope;
        listener->onControlEvent(*self, kind);  // may delete the control
    }
};

namespace {

// A toolkit widget that tells its Control when it goes. Labels never carry
// a shortcut, whatever '&' they hold.
template <class W>
class Tracked : public W, public ControlTracker {
public:
    template <class... Args>
    Tracked(NativeControl* n, Args&&... args) : W(std::forward<Args>(args)...) {
        // Registers the widget in the NativeControl before anything else can reach it; the Control
        // then links the tracker to its Impl.
        native = n;
        n->fl = this;
        n->tracker = this;
        this->clear_flag(Fl_Widget::SHORTCUT_LABEL);
    }
    // Only while still linked: Control's destructor unlinks first, so this matters when the
    // toolkit deletes the widget itself, e.g. with its window, and exists() then turns false.
    ~Tracked() override {
        if (native) {
            native->fl = nullptr;
            native->tracker = nullptr;
        }
    }
};

// How many of the n bytes of `text` fit into `room` bytes without cutting a
// UTF-8 sequence.
int fittingBytes(const char* text, int n, int room) {
    if (room <= 0) return 0;
    if (n <= room) return n;
    int cut = room;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

// An entry field whose limit counts bytes, as the system's own one-byte
// characters did: whatever characters are typed or pasted, the text fits
// every byte-bound place it goes to (a chat line its protocol message). Input
// that does not fit is refused; a paste is cut to fit at a character's start.
template <class W>
class LimitedEntry : public Tracked<W> {
public:
    using Tracked<W>::Tracked;
    // Enter without Ctrl, Alt or Meta is taken here and never reaches the toolkit's entry; nothing
    // touches this widget's Control after the listener has been told.
    int handle(int event) override {
        // Enter tells the listener (a field may send its line with it); the
        // control may be gone once it has been told.
        if (event == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) &&
            !(Fl::event_state() & (FL_CTRL | FL_ALT | FL_META))) {
            if (this->impl) this->impl->raise(ControlEventKind::Enter);
            return 1;
        }
        if (event == FL_PASTE && Fl::event_text()) {
            // The toolkit would keep a pasted line break or escape and show
            // it as "^J" or "^[": the field holds what it shows.
            std::string line = oneLineText(Fl::event_text(), static_cast<std::size_t>(std::max(0, Fl::event_length())));
            // The event's text is swapped for the cleaned line only for the call and restored
            // afterwards, so the toolkit's own paste data is left as it was.
            char* const text = Fl::e_text;
            const int length = Fl::e_length;
            Fl::e_text = line.data();
            Fl::e_length = static_cast<int>(line.size());
            // A paste that cleans down to nothing is taken (1) and inserts nothing.
            const int used = line.empty() ? 1 : insertWithinLimit(event);
            Fl::e_text = text;
            Fl::e_length = length;
            return used;
        }
        return insertWithinLimit(event);
    }

private:
    // Typed or pasted text, within the limit.
    int insertWithinLimit(int event) {
        // A Control already deleted leaves impl null, and the field then takes input without a
        // limit.
        const int limit = this->impl ? this->impl->maxLength : 0;
        if (limit <= 0 || !insertsText(event)) return Tracked<W>::handle(event);
        // The selected bytes will be replaced by what is inserted, so they count as free room.
        const int selected =
            this->position() > this->mark() ? this->position() - this->mark() : this->mark() - this->position();
        // With limit 10, 8 bytes held and 2 of them selected, room is 10 - (8 - 2) = 4; a 6-byte
        // paste is then cut to 4 bytes by fittingBytes.
        const int room = limit - (this->size() - selected);
        const int fits = fittingBytes(Fl::event_text(), Fl::event_length(), room);
        if (fits <= 0) return 1;  // full: the key or the paste is taken and dropped
        const int length = Fl::e_length;
        // The base handler inserts Fl::e_length bytes, so the length is shortened for the call and
        // restored after it.
        Fl::e_length = fits;
        int used = Tracked<W>::handle(event);
        Fl::e_length = length;
        return used;
    }

    // A key that types text (not a control key or a shortcut), or a paste.
    static bool insertsText(int event) {
        // Only an event that carries text can insert any; keys such as the arrows carry none and
        // pass through unlimited.
        if (Fl::event_length() <= 0 || !Fl::event_text()) return false;
        if (event == FL_PASTE) return true;
        if (event != FL_KEYBOARD) return false;
        if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return false;
        // Bytes from 0x80 up (UTF-8 lead bytes) count as typed text; C0 controls such as backspace
        // (0x08) and DEL (0x7F) do not, so the base handler deals with them without a limit check.
        return static_cast<unsigned char>(Fl::event_text()[0]) >= 0x20 && Fl::event_text()[0] != 0x7F;
    }
};

// The data is the ControlTracker that the Control constructor registered; each control kind maps
// to one event kind, and labels and group boxes raise nothing.
void widgetCallback(Fl_Widget* w, void* data) {
    auto* tracker = static_cast<ControlTracker*>(data);
    Control::Impl* impl = tracker ? tracker->impl : nullptr;
    // Once the Control is gone its tracker's impl is null and the callback is dropped.
    if (!impl) return;
    switch (impl->type) {
    case ControlType::PushButton: impl->raise(ControlEventKind::Command); break;
    case ControlType::Entry:
    case ControlType::SecretEntry: impl->raise(ControlEventKind::Edit); break;
    case ControlType::VerticalScrollBar:
    case ControlType::HorizontalScrollBar: impl->raise(ControlEventKind::Scroll); break;
    case ControlType::CheckBox:
    case ControlType::RadioButton:
    case ControlType::Choice:
    case ControlType::List:
    case ControlType::MultiList: impl->raise(ControlEventKind::Select); break;
    default: break;
    }
    (void)w;
}

// A frame with its title at the top left, interrupting the frame line.
class GroupBoxWidget : public Fl_Box {
public:
    using Fl_Box::Fl_Box;
    void draw() override {
        fl_font(labelfont(), labelsize());
        const int lineHeight = fl_height();
        // The frame starts half a line down, so the title's middle sits on the frame's top line.
        const int top = y() + lineHeight / 2;
        draw_box(FL_ENGRAVED_FRAME, x(), top, w(), std::max(0, h() - lineHeight / 2), color());
        const char* title = label();
        if (!title || !*title) return;
        const int n = static_cast<int>(std::strlen(title));
        const int width = static_cast<int>(fl_width(title, n));
        // The title's strip is filled with the parent's colour, which cuts the frame line behind
        // the title; the strip runs from x + 6 and is 6 pixels wider than the text, leaving 3
        // pixels each side of the text drawn at x + 9.
        Fl_Color backdrop = parent() ? parent()->color() : FL_BACKGROUND_COLOR;
        fl_color(backdrop);
        fl_rectf(x() + 6, y(), std::min(width + 6, std::max(0, w() - 12)), lineHeight);
        fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
        // Clipped to the frame's width less 6 pixels on each side, so a long title never runs past
        // the box.
        fl_push_clip(x() + 6, y(), std::max(0, w() - 12), lineHeight);
        fl_draw(title, n, x() + 9, y() + lineHeight - fl_descent());
        fl_pop_clip();
    }
};

}  // namespace

// What lists and combo boxes share: entries and their selection, by index
// (an index out of range changes nothing and reads as empty).
class ItemHolder {
public:
    virtual ~ItemHolder() = default;
    virtual int count() const = 0;
    virtual std::string entry(int i) const = 0;
    virtual int insertAt(int position, const char* text) = 0;
    virtual void removeAt(int i) = 0;
    virtual void setEntry(int i, const char* text) = 0;
    virtual void clearAll() = 0;
    virtual void setSelected(int i, bool on) = 0;
    virtual bool isSelected(int i) const = 0;
};

namespace {

// A list box whose entries live here. In one-selection mode the toolkit
// base keeps its own pointer to the selected entry, so every selection
// change goes through its select().
class ListWidget : public Fl_Browser_, public ItemHolder {
public:
    // index mirrors the item's place in items_ (kept by renumber), because the base walks the list
    // through item_next and item_prev, which go by index.
    struct Item {
        std::string text;
        bool selected = false;
        int index = 0;
    };

    ListWidget(int x, int y, int w, int h, bool multi) : Fl_Browser_(x, y, w, h) {
        // FL_HOLD_BROWSER for one selection, FL_MULTI_BROWSER for many; FL_WHEN_CHANGED runs the
        // callback on each change of selection.
        type(multi ? FL_MULTI_BROWSER : FL_HOLD_BROWSER);
        when(FL_WHEN_CHANGED);
        box(FL_DOWN_BOX);
        color(FL_BACKGROUND2_COLOR);
    }

    int count() const override { return static_cast<int>(items_.size()); }
    // Null out of range, which is also how the base learns that it has walked past either end.
    Item* at(int i) const { return (i >= 0 && i < count()) ? items_[static_cast<std::size_t>(i)].get() : nullptr; }
    std::string entry(int i) const override {
        Item* item = at(i);
        return item ? item->text : "";
    }
    bool isSelected(int i) const override {
        Item* item = at(i);
        return item && item->selected;
    }

    int insertAt(int position, const char* text) override {
        // An out-of-range position is clamped: -3 inserts at the front and 99 appends.
        position = std::clamp(position, 0, count());
        auto item = std::make_unique<Item>();
        item->text = text ? text : "";
        Item* added = item.get();
        Item* following = at(position);
        items_.insert(items_.begin() + position, std::move(item));
        // Renumbered before the base is told, since inserting() may walk from the new item through
        // item_next.
        renumber(position);
        // The base is told of the new item only when an item follows it.
        if (following) inserting(following, added);
        redraw_lines();
        return position;
    }

    void removeAt(int i) override {
        Item* item = at(i);
        if (!item) return;
        // Called before the erase because freeing the unique_ptr there destroys the item the base
        // still points at.
        deleting(item);  // while the item is still linked
        items_.erase(items_.begin() + i);
        renumber(i);
        redraw_lines();
    }

    void clearAll() override {
        // The base drops its pointers to the items before they are freed.
        new_list();
        items_.clear();
    }

    void setEntry(int i, const char* text) override {
        if (Item* item = at(i)) {
            item->text = text ? text : "";
            redraw_line(item);
        }
    }

    void setSelected(int i, bool on) override {
        // Third argument 0: select() changes the selection without running the widget's callback,
        // so a program's own selecting raises no Select event.
        if (Item* item = at(i)) select(item, on ? 1 : 0, 0);
    }

    void setFont(Fl_Font face, int size, const Font& measured) {
        textfont(face);
        textsize(static_cast<Fl_Fontsize>(size));
        // Kept for item_width, which measures through textMeasurer() and so works without a
        // display.
        measuredFont_ = measured;
    }

    // Set by createWidget to the Tracked wrapper itself: the ControlTracker base lives in that
    // subclass, which this class cannot reach by itself.
    ControlTracker* tracker = nullptr;

protected:
    void* item_first() const override { return at(0); }
    void* item_next(void* p) const override { return at(static_cast<Item*>(p)->index + 1); }
    void* item_prev(void* p) const override { return at(static_cast<Item*>(p)->index - 1); }
    void* item_last() const override { return at(count() - 1); }
    void* item_at(int index) const override { return at(index - 1); }  // the base counts from 1
    const char* item_text(void* p) const override { return static_cast<Item*>(p)->text.c_str(); }
    // Heights need no font, so a list without a display can be filled.
    int item_height(void*) const override { return textsize() + 4; }
    // The 6 added pixels leave room for the 3-pixel inset that item_draw uses on the left.
    int item_width(void* p) const override {
        return textMeasurer().textWidth(static_cast<Item*>(p)->text.c_str(), measuredFont_) + 6;
    }
    void item_select(void* p, int v) override { static_cast<Item*>(p)->selected = v != 0; }
    int item_selected(void* p) const override { return static_cast<Item*>(p)->selected ? 1 : 0; }
    void item_draw(void* p, int X, int Y, int W, int H) const override {
        const Item* item = static_cast<Item*>(p);
        fl_font(textfont(), textsize());
        Fl_Color c = textcolor();
        // Selected text takes a colour that contrasts with the selection colour; an inactive list
        // dims it.
        if (item->selected) c = fl_contrast(c, selection_color());
        if (!active_r()) c = fl_inactive(c);
        fl_color(c);
        fl_push_clip(X, Y, W, H);
        // The baseline sits 2 pixels above the descent, matching the 4 pixels item_height adds to
        // the text size.
        fl_draw(item->text.c_str(), static_cast<int>(item->text.size()), X + 3, Y + H - fl_descent() - 2);
        fl_pop_clip();
    }

    int handle(int event) override {
        // Copied before the base handler runs: that handler may run the callback, and the listener
        // may delete the Control; the widget survives, since its deletion is deferred during the
        // handler, and t->impl then reads null.
        ControlTracker* t = tracker;
        if (event == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
            raiseEnter(t);
            return 1;
        }
        // Decided before the base handles the click, while the point still lies on an item; the
        // base's handling may scroll or change the selection.
        const bool doubleClick = event == FL_PUSH && Fl::event_clicks() > 0 && find_item(Fl::event_y());
        int result = Fl_Browser_::handle(event);
        if (doubleClick) raiseEnter(t);  // the tracker tells whether anyone still listens
        return result;
    }

private:
    static void raiseEnter(ControlTracker* t) {
        if (t && t->impl) t->impl->raise(ControlEventKind::Enter);
    }
    // Items before `from` keep their index, so only the tail from the changed position is
    // renumbered.
    void renumber(int from) {
        for (int i = std::max(0, from); i < count(); ++i) items_[static_cast<std::size_t>(i)]->index = i;
    }

    // Held through unique_ptr, so an item's address stays the same as the vector grows or shifts;
    // the base keeps pointers to items.
    std::vector<std::unique_ptr<Item>> items_;
    Font measuredFont_;
};

// A drop-down combo box whose entries live here; the toolkit's menu items
// point into them and are rebuilt after every change.
class ChoiceWidget : public Fl_Choice, public ItemHolder {
public:
    // Starts with an empty, terminated menu and nothing selected.
    ChoiceWidget(int x, int y, int w, int h) : Fl_Choice(x, y, w, h) { rebuild(-1); }

    int count() const override { return static_cast<int>(entries_.size()); }
    std::string entry(int i) const override {
        return (i >= 0 && i < count()) ? entries_[static_cast<std::size_t>(i)] : "";
    }
    // The toolkit's index of the chosen item, -1 when none.
    int selected() const { return value(); }
    bool isSelected(int i) const override { return i >= 0 && selected() == i; }

    int insertAt(int position, const char* text) override {
        position = std::clamp(position, 0, count());
        int sel = selected();
        entries_.insert(entries_.begin() + position, text ? text : "");
        // An entry inserted at or before the selection pushes it down: with entry 2 selected,
        // inserting at 1 leaves entry 3 selected.
        if (sel >= position) ++sel;
        rebuild(sel);
        return position;
    }
    void removeAt(int i) override {
        if (i < 0 || i >= count()) return;
        int sel = selected();
        entries_.erase(entries_.begin() + i);
        // Removing the selected entry leaves nothing selected; removing one above it moves the
        // selection up, e.g. from 3 to 2 after removing 1.
        if (sel == i)
            sel = -1;
        else if (sel > i)
            --sel;
        rebuild(sel);
    }
    void setEntry(int i, const char* text) override {
        if (i < 0 || i >= count()) return;
        entries_[static_cast<std::size_t>(i)] = text ? text : "";
        // Even a changed text needs a rebuild, as the menu item keeps the old string's pointer.
        rebuild(selected());
    }
    void clearAll() override {
        entries_.clear();
        rebuild(-1);
    }
    void setSelected(int i, bool on) override {
        if (i < 0 || i >= count()) return;
        if (on)
            value(i);
        else if (selected() == i)
            value(static_cast<const Fl_Menu_Item*>(nullptr));
        redraw();
    }

private:
    // Menu item texts point into entries_, and inserting or erasing may move the strings (a short
    // string's characters move with it), so the whole menu is rebuilt after each change; the
    // all-zero item ends the menu.
    void rebuild(int sel) {
        std::vector<Fl_Menu_Item> items;
        for (const std::string& e : entries_) {
            Fl_Menu_Item it{};
            it.text = e.c_str();
            // Entries are drawn by the literal label type, so their text shows exactly as given.
            it.labeltype_ = literalLabelType();
            items.push_back(it);
        }
        items.push_back(Fl_Menu_Item{});
        items_.swap(items);
        // menu() gets the new array before the old one is freed at the end of this function; the
        // selection is set again afterwards because the new array carries none.
        menu(items_.data());
        if (sel >= 0 && sel < count())
            value(sel);
        else
            value(static_cast<const Fl_Menu_Item*>(nullptr));
        redraw();
    }

    std::vector<std::string> entries_;
    std::vector<Fl_Menu_Item> items_;
};

template <class W>
W* as(NativeControl* n) {
    // An unchecked cast: callers first check the control's type, and get null once the widget is
    // gone.
    return n && n->fl ? static_cast<W*>(n->fl) : nullptr;
}

bool isList(ControlType t) { return t == ControlType::List || t == ControlType::MultiList; }
bool isEntry(ControlType t) { return t == ControlType::Entry || t == ControlType::SecretEntry; }
bool isScrollBar(ControlType t) { return t == ControlType::VerticalScrollBar || t == ControlType::HorizontalScrollBar; }
bool isCheckable(ControlType t) { return t == ControlType::CheckBox || t == ControlType::RadioButton; }
// Kinds whose caption is the widget's label.
bool hasCaption(ControlType t) {
    return t == ControlType::PushButton || isCheckable(t) || t == ControlType::Label || t == ControlType::GroupBox;
}

Fl_Align toolkitAlign(TextAlign a) {
    switch (a) {
    // Every alignment keeps the text inside the widget and clipped to it; an unlisted value falls
    // back to left, inside.
    case TextAlign::Left: return FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP;
    case TextAlign::Right: return FL_ALIGN_RIGHT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP;
    case TextAlign::BottomLeft: return FL_ALIGN_BOTTOM | FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP;
    case TextAlign::BottomRight: return FL_ALIGN_BOTTOM | FL_ALIGN_RIGHT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP;
    case TextAlign::Center: return FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_CLIP;
    }
    return FL_ALIGN_LEFT | FL_ALIGN_INSIDE;
}

Fl_Widget* createWidget(NativeControl* n, ControlType type, const Rect& r) {
    // Negative sizes become 0 for the toolkit; each Tracked constructor registers its widget in n.
    const int x = r.x, y = r.y, w = std::max(0, r.w), h = std::max(0, r.h);
    switch (type) {
    case ControlType::PushButton: return new Tracked<Fl_Button>(n, x, y, w, h);
    case ControlType::CheckBox: return new Tracked<Fl_Check_Button>(n, x, y, w, h);
    case ControlType::RadioButton: {
        auto* b = new Tracked<Fl_Round_Button>(n, x, y, w, h);
        b->type(FL_RADIO_BUTTON);
        return b;
    }
    case ControlType::Entry: {
        auto* e = new LimitedEntry<Fl_Input>(n, x, y, w, h);
        // Entries run their callback on every change of text, which raises Edit.
        e->when(FL_WHEN_CHANGED);
        return e;
    }
    case ControlType::SecretEntry: {
        auto* e = new LimitedEntry<Fl_Secret_Input>(n, x, y, w, h);
        e->when(FL_WHEN_CHANGED);
        return e;
    }
    case ControlType::Label: {
        auto* b = new Tracked<Fl_Box>(n, x, y, w, h);
        b->box(FL_NO_BOX);
        b->align(toolkitAlign(TextAlign::Left));
        return b;
    }
    case ControlType::GroupBox: return new Tracked<GroupBoxWidget>(n, x, y, w, h);
    case ControlType::Choice: return new Tracked<ChoiceWidget>(n, x, y, w, h);
    case ControlType::List:
    case ControlType::MultiList: {
        auto* l = new Tracked<ListWidget>(n, x, y, w, h, type == ControlType::MultiList);
        l->tracker = l;
        return l;
    }
    case ControlType::VerticalScrollBar:
    case ControlType::HorizontalScrollBar: {
        auto* s = new Tracked<Fl_Scrollbar>(n, x, y, w, h);
        s->type(type == ControlType::VerticalScrollBar ? FL_VERTICAL : FL_HORIZONTAL);
        // A first step of 1; setScrollRange sets the real one.
        s->linesize(1);
        return s;
    }
    }
    // Reached only for a value outside the enumeration.
    return nullptr;
}

}  // namespace

// A Control owns its NativeControl and Impl; the widget is linked to both through the tracker and
// may outlive them when its deletion is deferred.
Control::Control(Canvas* parent, ControlType type, const Rect& rect, int id)
    : native_(std::make_unique<NativeControl>()), impl_(std::make_unique<Impl>()) {
    impl_->self = this;
    impl_->type = type;
    impl_->id = id;
    ensureToolkit();
    Fl_Group* saved = Fl_Group::current();
    // With no current group, the new widget does not add itself to whatever group happens to be
    // open; it is added to the parent's window below, or to nothing.
    Fl_Group::current(nullptr);
    Fl_Widget* w = createWidget(native_.get(), type, rect);
    Fl_Group::current(saved);
    // Linked only after the widget exists; until then a callback would find impl null and raise
    // nothing.
    native_->tracker->impl = impl_.get();
    impl_->items = dynamic_cast<ItemHolder*>(w);
    w->callback(widgetCallback, native_->tracker);
    // Captions start empty but with the literal label type, so later texts are drawn as given.
    if (hasCaption(type)) setLiteralLabel(w, "");
    // Scroll bars start at 0 to 100 with one unit visible, matching Impl's defaults.
    if (isScrollBar(type)) setScrollRange(0, 100, 1);
    if (Fl_Double_Window* window = toolkitWindow(parent)) {
        window->add(w);
        w->redraw();
    }
}

Control::~Control() {
    Fl_Widget* w = native_->fl;
    if (!w) return;
    // Both directions are unlinked before the widget goes, so neither the Tracked destructor nor a
    // later callback reaches this Control.
    native_->tracker->native = nullptr;
    native_->tracker->impl = nullptr;
    native_->fl = nullptr;
    native_->tracker = nullptr;
    if (Fl_Group* p = w->parent()) {
        p->remove(w);
        p->redraw();
    }
    // Hidden at once even when the deletion is deferred, so the widget can no longer be seen or
    // clicked.
    w->hide();
    // Inside a handler the widget may be the one whose callback runs.
    if (inHandler())
        defer([w] { delete w; });
    else
        delete w;
}

ControlType Control::type() const { return impl_->type; }
int Control::id() const { return impl_->id; }
bool Control::exists() const { return native_->fl != nullptr; }
void Control::setListener(ControlListener* listener) { impl_->listener = listener; }

// An empty Rect once the widget is gone.
Rect Control::rect() const {
    Fl_Widget* w = native_->fl;
    return w ? Rect{w->x(), w->y(), w->w(), w->h()} : Rect{};
}

void Control::place(int x, int y, int w, int h) {
    Fl_Widget* widget = native_->fl;
    if (!widget) return;
    // The parent is damaged too, so the area the widget leaves is repainted.
    if (Fl_Group* p = widget->parent()) p->damage(FL_DAMAGE_ALL);
    widget->resize(x, y, std::max(0, w), std::max(0, h));
    widget->redraw();
}

// Entries take the text as their value and captioned kinds as their label; lists, combo boxes and
// scroll bars ignore it but are still redrawn.
void Control::setText(const char* text) {
    Fl_Widget* w = native_->fl;
    if (!w) return;
    const ControlType t = impl_->type;
    if (isEntry(t))
        static_cast<Fl_Input_*>(w)->value(text ? text : "");
    else if (hasCaption(t))
        setLiteralLabel(w, text);
    w->redraw();
}

std::string Control::text() const {
    Fl_Widget* w = native_->fl;
    if (!w) return "";
    const ControlType t = impl_->type;
    if (isEntry(t)) {
        const char* v = static_cast<Fl_Input_*>(w)->value();
        return v ? v : "";
    }
    if (t == ControlType::Choice) {
        auto* c = static_cast<ChoiceWidget*>(w);
        // The selected entry's text, or "" when nothing is selected (entry(-1) is empty).
        return c->entry(c->selected());
    }
    if (hasCaption(t)) return w->label() ? w->label() : "";
    return "";
}

void Control::setAlignment(TextAlign align) {
    if (Fl_Widget* w = native_->fl) {
        // Only labels take an alignment; other kinds are just redrawn.
        if (impl_->type == ControlType::Label) w->align(toolkitAlign(align));
        w->redraw();
    }
}

void Control::setFont(const Font& font) {
    Fl_Widget* w = native_->fl;
    if (!w) return;
    const Fl_Font face = toolkitFace(font);
    const auto size = static_cast<Fl_Fontsize>(font.pixelSize());
    const ControlType t = impl_->type;
    if (isList(t)) {
        static_cast<ListWidget*>(w)->setFont(face, size, font);
    } else if (t == ControlType::Choice) {
        auto* c = static_cast<ChoiceWidget*>(w);
        c->textfont(face);
        c->textsize(size);
    } else if (isEntry(t)) {
        auto* e = static_cast<Fl_Input_*>(w);
        e->textfont(face);
        e->textsize(size);
    } else {
        w->labelfont(face);
        w->labelsize(size);
    }
    w->redraw();
}

void Control::setMaxLength(int characters) {
    // Stored for every kind but used only by entries; the toolkit's own limit is set as well,
    // 32767 when there is no limit.
    impl_->maxLength = characters;
    if (auto* e = isEntry(impl_->type) ? as<Fl_Input_>(native_.get()) : nullptr)
        e->maximum_size(characters > 0 ? characters : 32767);
}

int Control::maxLength() const { return impl_->maxLength; }

void Control::setChecked(bool checked) {
    if (!isCheckable(impl_->type)) return;
    if (auto* b = as<Fl_Button>(native_.get())) b->value(checked ? 1 : 0);
}

bool Control::checked() const {
    if (!isCheckable(impl_->type)) return false;
    auto* b = as<Fl_Button>(native_.get());
    return b && b->value() != 0;
}

// The colour is stored even when the widget is gone, so foreground() returns what was last set.
void Control::setForeground(const Rgb& colour) {
    impl_->foreground = colour;
    Fl_Widget* w = native_->fl;
    if (!w) return;
    const Fl_Color c = toolkitColour(colour);
    const ControlType t = impl_->type;
    if (isEntry(t))
        static_cast<Fl_Input_*>(w)->textcolor(c);
    else if (isList(t))
        static_cast<ListWidget*>(w)->textcolor(c);
    else if (t == ControlType::Choice)
        static_cast<ChoiceWidget*>(w)->textcolor(c);
    else
        w->labelcolor(c);
    w->redraw();
}

void Control::setBackground(const Rgb& colour) {
    impl_->background = colour;
    Fl_Widget* w = native_->fl;
    if (!w) return;
    // Texts and check marks have no box of their own: give them one.
    const ControlType t = impl_->type;
    // A flat box is needed for the colour to show behind a label or a check mark.
    if (t == ControlType::Label || isCheckable(t)) w->box(FL_FLAT_BOX);
    w->color(toolkitColour(colour));
    w->redraw();
}

Rgb Control::foreground() const { return impl_->foreground; }
Rgb Control::background() const { return impl_->background; }

void Control::setEnabled(bool enabled) {
    Fl_Widget* w = native_->fl;
    if (!w) return;
    if (enabled)
        w->activate();
    else
        w->deactivate();
    w->redraw();
}

bool Control::enabled() const {
    Fl_Widget* w = native_->fl;
    return w && w->active();
}

void Control::repaint(bool immediate) {
    Fl_Widget* w = native_->fl;
    if (!w) return;
    // Asked for while the control's canvas paints, the repaint is that
    // paint's own: it draws every control in the area it repaints, and
    // outside that area nothing has changed. A mark set now would outlive
    // the window's own (cleared when the paint ends), and a control left
    // marked asks for no redraw on its next change (a field being typed in
    // would stay blank).
    if (paintingToolkitWindow(w->window())) return;
    w->redraw();
    // Flushing draws at once, and only when the window is on screen; otherwise the redraw waits
    // for the loop.
    if (immediate && w->window() && w->window()->shown()) Fl::flush();
}

// ---------------------------------------------------------------- entries

ItemHolder* Control::items() const { return native_->fl ? impl_->items : nullptr; }

int Control::itemCount() const {
    ItemHolder* h = items();
    return h ? h->count() : 0;
}

std::string Control::itemText(int index) const {
    ItemHolder* h = items();
    return h ? h->entry(index) : "";
}

// Returns the position inserted at, or -1 when the control holds no entries.
int Control::addItem(const char* text, bool sorted) {
    ItemHolder* h = items();
    if (!h) return -1;
    const char* t = text ? text : "";
    int position = h->count();
    if (sorted) {
        int i = 0;
        while (i < position && std::strcmp(h->entry(i).c_str(), t) <= 0) ++i;
        position = i;
    }
    return h->insertAt(position, t);
}

void Control::setItemText(int index, const char* text) {
    if (ItemHolder* h = items()) h->setEntry(index, text);
}

void Control::removeItem(int index) {
    if (ItemHolder* h = items()) h->removeAt(index);
}

void Control::clearItems() {
    if (ItemHolder* h = items()) h->clearAll();
}

int Control::findItem(const char* text) const {
    // A null text matches nothing; otherwise the first entry with exactly equal text wins.
    if (!text) return -1;
    const int n = itemCount();
    for (int i = 0; i < n; ++i)
        if (itemText(i) == text) return i;
    return -1;
}

void Control::setItemSelected(int index, bool selected) {
    if (ItemHolder* h = items()) h->setSelected(index, selected);
}

bool Control::itemSelected(int index) const {
    ItemHolder* h = items();
    return h && h->isSelected(index);
}

void Control::selectAll(bool selected) {
    const int n = itemCount();
    for (int i = 0; i < n; ++i) setItemSelected(i, selected);
}

// The first selected entry, or -1 when none is selected.
int Control::selectedIndex() const {
    const int n = itemCount();
    for (int i = 0; i < n; ++i)
        if (itemSelected(i)) return i;
    return -1;
}

int Control::selectedCount() const {
    int count = 0;
    const int n = itemCount();
    for (int i = 0; i < n; ++i)
        if (itemSelected(i)) ++count;
    return count;
}

// ---------------------------------------------------------------- scroll bars

void Control::setScrollRange(int low, int high, int visible) {
    if (!isScrollBar(impl_->type)) return;
    impl_->low = low;
    // high is raised to at least low and visible to at least 1, so a range holds at least one
    // value.
    impl_->high = std::max(low, high);
    impl_->visible = std::max(1, visible);
    const int total = impl_->high - impl_->low + 1;
    // The step is one tenth of the visible window, at least 1: low 0, high 99, visible 25 give
    // total 100 and a step of 2.
    if (auto* s = as<Fl_Scrollbar>(native_.get())) s->linesize(std::max(1, std::min(impl_->visible, total) / 10));
    // The current position is set again so that it is clamped into the new range.
    setScrollPosition(scrollPosition());
}

void Control::setScrollPosition(int position) {
    if (!isScrollBar(impl_->type)) return;
    auto* s = as<Fl_Scrollbar>(native_.get());
    if (!s) return;
    const int total = impl_->high - impl_->low + 1;
    const int window = std::min(impl_->visible, total);
    // The last position shows the range's end: low 0, high 99, visible 25 give window 25 and last
    // 75, so 90 becomes 75; a window wider than the range gives last = low.
    const int last = impl_->low + total - window;
    s->value(std::clamp(position, impl_->low, last), window, impl_->low, total);
}

int Control::scrollPosition() const {
    auto* s = isScrollBar(impl_->type) ? as<Fl_Scrollbar>(native_.get()) : nullptr;
    // 0 for a control that is not a scroll bar or whose widget is gone.
    return s ? s->value() : 0;
}

void Control::raiseForTests(ControlEventKind kind) { impl_->raise(kind); }

Fl_Widget* toolkitWidget(const Control* control) { return control ? control->native()->fl : nullptr; }

int Control::scrollLow() const { return impl_->low; }
int Control::scrollHigh() const { return impl_->high; }
int Control::scrollVisible() const { return impl_->visible; }

// Reads exactly length bytes, not up to a NUL: CR LF becomes one space, every other line break,
// tab, vertical tab and form feed a space each, so "a\r\nb\tc" gives "a b c".
std::string oneLineText(const char* text, std::size_t length) {
    std::string line;
    if (!text) return line;
    line.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < length && text[i + 1] == '\n') continue;  // CR LF: one line break
        if (c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f') {
            line += ' ';
        } else if (c == 0xC2 && i + 1 < length && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // Both bytes of the two-byte UTF-8 form are dropped.
            ++i;  // U+0080 to U+009F, the second set of control characters
        } else if (c >= 0x20 && c != 0x7F) {
            line += static_cast<char>(c);
        }
    }
    return line;
}

}  // namespace platform::ui
