// Pens, brushes and fonts: created, looked up by handle, selected and deleted.
#include <map>

#include "platform/gdi/gdi_internal.h"
#include "platform/user/user_internal.h"

namespace {

// Map nodes stay put when others are added, so a pointer from FindObject lasts until its own
// handle is erased.
std::map<HGDIOBJ, GdiObject> objects;
HGDIOBJ nextObject = 0x4000;
// Handles by stock index; a slot that MakeStock does not fill stays 0.
HGDIOBJ stock[SYSTEM_FONT + 1];

// The next free handle from 0x4000 on; 0 (a failed creation) once every one is taken.
HGDIOBJ Add(GdiObject object) {
    // The counter may rest on a taken handle or, after a wrap, below 0x4000, so both are tested
    // before use. With 0x4000 and 0x4001 taken and the counter at 0x4000, two steps reach 0x4002.
    for (int tries = 0; objects.count(nextObject) || nextObject < 0x4000; tries++) {
        if (tries > 0x10000) return 0;
        nextObject = nextObject < 0x4000 ? 0x4000 : nextObject + 1;
    }
    HGDIOBJ handle = nextObject++;
    objects.emplace(handle, std::move(object));
    return handle;
}

void MakeStock() {
    // The first slot filled doubles as the "already made" flag. The creating functions call this
    // before Add, so the stock objects take the first handles.
    if (stock[WHITE_BRUSH]) return;
    auto object = [](GdiObject::Type type, COLORREF c, int16_t style) {
        GdiObject o;
        o.type = type;
        o.color = c;
        o.style = style;
        o.stock = true;
        return Add(o);
    };
    auto brush = [&](COLORREF c, int16_t style) { return object(GdiObject::Brush, c, style); };
    auto pen = [&](COLORREF c, int16_t style) { return object(GdiObject::Pen, c, style); };
    stock[WHITE_BRUSH] = brush(RGB(255, 255, 255), 0);
    stock[LTGRAY_BRUSH] = brush(RGB(192, 192, 192), 0);
    stock[GRAY_BRUSH] = brush(RGB(128, 128, 128), 0);
    stock[DKGRAY_BRUSH] = brush(RGB(64, 64, 64), 0);
    stock[BLACK_BRUSH] = brush(RGB(0, 0, 0), 0);
    // Color 0 is black too: style 1 is what tells this brush from BLACK_BRUSH.
    stock[NULL_BRUSH] = brush(0, 1);
    stock[WHITE_PEN] = pen(RGB(255, 255, 255), PS_SOLID);
    stock[BLACK_PEN] = pen(RGB(0, 0, 0), PS_SOLID);
    stock[NULL_PEN] = pen(0, PS_NULL);
    GdiObject system;
    system.type = GdiObject::Font;
    // No font of its own: the system font of the screen in use (see SelectedFont).
    system.stock = true;
    stock[SYSTEM_FONT] = Add(system);
    GdiObject var;
    var.type = GdiObject::Font;
    // Opened for a fixed 96 pixels per inch, where CreateFont asks the presenter for the figure.
    var.font = OpenFont(-11, FW_NORMAL, "MS Sans Serif", 96);
    var.stock = true;
    stock[ANSI_VAR_FONT] = Add(var);
}

}  // namespace

GdiObject* FindObject(HGDIOBJ handle) {
    MakeStock();
    auto it = objects.find(handle);
    return it == objects.end() ? nullptr : &it->second;
}

HGDIOBJ GetStockObject(int16_t index) {
    MakeStock();
    if (index < 0 || index > SYSTEM_FONT) return 0;
    return stock[index];
}

HBRUSH CreateSolidBrush(COLORREF color) {
    MakeStock();
    GdiObject o;
    o.type = GdiObject::Brush;
    // Only the three color bytes are kept: 0x02FF0000 is stored as 0xFF0000.
    o.color = color & 0xFFFFFF;
    return Add(o);
}

HPEN CreatePen(int16_t style, int16_t width, COLORREF color) {
    MakeStock();
    GdiObject o;
    o.type = GdiObject::Pen;
    o.color = color & 0xFFFFFF;
    o.style = style;
    // A width of 0 or less becomes 1, so a stored pen is at least one unit wide.
    o.width = width < 1 ? 1 : width;
    return Add(o);
}

// Only height, weight and face have an effect; the unnamed parameters are accepted and ignored. A
// font that does not open gives 0 and uses up no handle.
HFONT CreateFont(int16_t height, int16_t, int16_t, int16_t, int16_t weight, BYTE, BYTE, BYTE, BYTE,
                 BYTE, BYTE, BYTE, BYTE, const char* face) {
    MakeStock();
    GdiObject o;
    o.type = GdiObject::Font;
    o.font = OpenFont(height, weight, face, CurrentPresenter().PixelsPerInch());
    if (!o.font) return 0;
    return Add(o);
}

BOOL DeleteObject(HGDIOBJ object) {
    auto it = objects.find(object);
    if (it == objects.end()) return FALSE;
    // Deleting a stock object reports success but leaves it in place, since its handle in the
    // stock table must stay valid.
    if (it->second.stock) return TRUE;
    objects.erase(it);  // a context that still holds it falls back to its default
    return TRUE;
}

int LiveGdiObjectCount() {
    int n = 0;
    for (auto& [h, o] : objects)
        if (!o.stock) n++;
    return n;
}
